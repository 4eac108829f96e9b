// The pictures of the fly transition: closing flies the sub-dialog's heading
// back over the opener, not over what the sub-dialog last showed.
#include <vector>

#include "base/launcher.h"
#include "platform/canvas.h"
#include "platform/window.h"
#include "ui/blend_button.h"
#include "ui/dlg_base.h"
#include "ui/ui_hooks.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

// A full dialog whose lower right corner shows one colour (a sub-dialog's
// Done button, or the opener's own picture there).
struct CornerDialog : CDlgBase {
  CornerDialog(CDialog* parent, const char* heading, Color corner) : CDlgBase(0, parent), corner_(corner) {
    SetHeading(heading);
  }
  void PaintExtras(Canvas& mem, const Rect& client) override { mem.Fill(Corner(client), corner_); }
  static Rect Corner(const Rect& client) { return {client.w - 100, client.h - 60, 90, 50}; }
  Color corner_;
};

using FlyTest = UiTest;

TEST_F(FlyTest, ClosingFlightIsDrawnOverTheOpener) {
  const Color opener_corner = Rgb(0, 0, 200), sub_corner = Rgb(200, 0, 0);
  PutSkin("head_opener", 120, 30, Rgb(0, 160, 0));
  PutSkin("head_sub", 160, 30, Rgb(160, 160, 0));
  CornerDialog opener(nullptr, "head_opener", opener_corner);
  opener.set_transition_window(true);
  auto* button = opener.Add<CODBlendBtn>(7, Rect{40, 300, 120, 30}, "Open");
  std::vector<Canvas> frames;
  Canvas after;
  OnOpen([&](CDialog& d) {
    if (&d != &opener) {
      PostKey(kKeyEscape);
      return;
    }
    SetFlyEnabled(true);
    CornerDialog sub(&opener, "head_sub", sub_corner);
    opener.FlyOpen(&sub, button);
    sub.DoModal();
    SetPresentObserver([&](const Canvas& c) {
      Canvas copy(c.width(), c.height());
      copy.Draw(c, c.bounds(), 0, 0);
      frames.push_back(std::move(copy));
    });
    opener.FlyClose();
    SetPresentObserver(nullptr);
    SetFlyEnabled(false);
    CDialog::ComposeStack();
    const Canvas& screen = CDialog::Screen();
    after = Canvas(screen.width(), screen.height());
    after.Draw(screen, screen.bounds(), 0, 0);
    opener.EndDialog(kIdOk);
  });
  opener.DoModal();
  OnOpen(nullptr);
  ASSERT_GT(frames.size(), 2u);
  const Rect corner = CornerDialog::Corner(opener.client());
  const int cx = corner.x + corner.w / 2, cy = corner.y + corner.h / 2;
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].Pixel(cx, cy), opener_corner) << "frame " << i << " still shows the closed sub-dialog";
  // The last picture has the opener's own heading back in its place.
  const Rect own = opener.heading_rect();
  EXPECT_EQ(frames.back().Pixel(own.x + 2, own.y + 2), after.Pixel(own.x + 2, own.y + 2));
  EXPECT_EQ(frames.back().Pixel(own.right() - 3, own.y + 2), after.Pixel(own.right() - 3, own.y + 2));
}

}  // namespace
}  // namespace kv::test
