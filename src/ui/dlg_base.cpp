#include "ui/dlg_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/clock.h"
#include "platform/window.h"
#include "base/launcher.h"
#include "base/param_text.h"
#include "ui/blend_button.h"
#include "ui/ui_hooks.h"

namespace kv {

void PlaceLauncherWindow() {
  const LauncherValues& l = Launcher();
  // Full screen fills the screen: the menus are scaled to it rather than
  // shown as a small window in a corner.
  if (!l.video.windowed) {
    MainWindow().PlaceFullScreen(l.launcher_width, l.launcher_height);
    return;
  }
  MainWindow().Place(l.launcher_width, l.launcher_height, FindSwitch("-tl") != nullptr, l.window_width, l.window_height);
}

CDlgBase::CDlgBase(int template_id, CDialog* parent) : CDialog(template_id, parent) {}

CDlgBase::~CDlgBase() = default;

void CDlgBase::SetHeading(std::string_view name, const Rect* rect) {
  heading_.reset();
  heading_ = LoadNamedSkin(name, rect, &heading_rect_);
  Invalidate();
}

void CDlgBase::PlaceDialog() {
  SetRect({0, 0, Launcher().launcher_width, Launcher().launcher_height});
  PlaceLauncherWindow();
}

bool CDlgBase::OnInitDialog() {
  PlaceDialog();
  return true;
}

void CDlgBase::DrawHeading(Canvas& mem) {
  if (heading_) DrawBlended(mem, *heading_, {0, 0, heading_rect_.w, heading_rect_.h}, heading_rect_.x, heading_rect_.y);
}

// The order matters: the heading is blended onto the background, and the extras of derived dialogs
// come on top of both.
void CDlgBase::PaintClient(Canvas& mem) {
  DrawBackground(mem, rect(), 0, 0);
  if (!no_heading_) DrawHeading(mem);
  PaintExtras(mem, client());
}

void CDlgBase::FlyOpen(CDlgBase* sub, Control* button) {
  // Cleared before the checks, so when no opening flight takes place, the later FlyClose does
  // nothing either.
  target_kept_ = false;
  if (!FlyEnabled() || !transition_window_ || !sub || !button) return;
  t_ = Transition{};
  t_.opener = button;
  // Control rectangles are relative to the dialog, while the flight is drawn in window
  // coordinates.
  t_.button = button->rect().Offset(rect().x, rect().y);
  t_.target = sub->heading_rect();
  t_.target_heading = sub->heading();
  target_kept_ = true;
  Prepare(true);
  Animate(true);
  Finish(false);
}

void CDlgBase::FlyClose() {
  if (!target_kept_ || !FlyEnabled() || !transition_window_) return;
  target_kept_ = false;
  Prepare(false);
  Animate(false);
  Finish(true);
}

void CDlgBase::Prepare(bool open) {
  Canvas& screen = Screen();
  // The closed sub-dialog's last picture is still on the screen: the flight
  // back starts from this dialog as it stands again.
  if (!open) ComposeStack();
  t_.u = t_.button.Union(t_.target);
  t_.own_heading = heading_;
  t_.own_rect = heading_rect_;
  t_.background = Canvas(t_.u.w, t_.u.h);
  if (!t_.background.valid()) return;
  t_.background.Draw(screen, t_.u, 0, 0);
  DrawBackground(t_.background, t_.target, t_.target.x - t_.u.x, t_.target.y - t_.u.y);
  if (open && t_.own_heading) {
    DrawBlended(screen, *t_.own_heading, {0, 0, t_.own_rect.w, t_.own_rect.h}, t_.own_rect.x, t_.own_rect.y);
  } else if (!open && t_.target_heading) {
    DrawBlended(screen, *t_.target_heading, {0, 0, t_.target.w, t_.target.h}, t_.target.x, t_.target.y);
  }
}

void CDlgBase::Animate(bool open) {
  Canvas& screen = Screen();
  if (!t_.background.valid() || t_.button.empty()) return;
  Rect b = t_.button.Offset(-t_.u.x, -t_.u.y), tr = t_.target.Offset(-t_.u.x, -t_.u.y);
  // Each edge has its own distance to travel, so the face changes size as well as place on the
  // way.
  int dl = tr.x - b.x, dt = tr.y - b.y, dr = tr.right() - b.right(), db = tr.bottom() - b.bottom();
  Canvas face(b.w, b.h);
  if (!face.valid()) return;
  face.Fill(0);
  if (auto* btn = dynamic_cast<CODBlendBtn*>(t_.opener)) btn->PaintFace(face, face.bounds(), true, true, true);
  float ease[20];
  // The steps shrink towards the end: index 0 gives 1 - 361/400 = 0.0975, index 10 gives 0.7975
  // and index 19 exactly 1, which lands the face on the target.
  for (int i = 0; i < 20; ++i) ease[i] = 1.0f - float((19 - i) * (19 - i)) / 400.0f;
  int start = open ? 0 : 19, end = open ? 20 : -1;
  PlayInterfaceSound(open ? 2 : 3);
  Canvas work(t_.u.w, t_.u.h);
  if (!work.valid()) return;
  work.Draw(t_.background, t_.background.bounds(), 0, 0);
  double t0 = MonotonicSeconds();
  Rect prev;
  bool first = true;
  last_fly_ = FlyRecord{};
  // Driven by the clock alone: whatever a round costs, the face reaches its
  // last easing step as the 0.2 seconds run out. A slow round that overshoots
  // still draws that step once, so the flight never stops short.
  const int final_index = open ? 19 : 0;
  for (;;) {
    double elapsed = MonotonicSeconds() - t0;
    const bool last = elapsed >= 0.2;
    if (last && !first && last_fly_.last_index == final_index) break;
    // Elapsed time times 5 is the share of the flight done. After 0.1 seconds, opening gives 0 +
    // 10 = index 10 and closing gives 19 - 10 = index 9.
    int index = last ? final_index : std::clamp(start + int((end - start) * elapsed * 5), 0, 19);
    float e = ease[index];
    Rect r = RectFromEdges(b.x + int(dl * e), b.y + int(dt * e), b.right() + int(dr * e), b.bottom() + int(db * e));
    if (first) prev = r, first = false;
    // Covers the previous and the new place of the face, so redrawing this one area both erases
    // the old face and shows the new one.
    Rect a = r.Union(prev);
    work.Draw(t_.background, a, 0, 0);
    // The face was painted over a zero fill, and OR with zero leaves the background as it is, so
    // unpainted parts of the face stay see-through.
    work.Stretch(face, face.bounds(), r.Offset(-a.x, -a.y), BlendMode::kOr);
    screen.Draw(work, {0, 0, a.w, a.h}, a.x + t_.u.x, a.y + t_.u.y);
    MainWindow().Present(screen);
    prev = r;
    ++last_fly_.rounds;
    last_fly_.last_index = index;
    if (last) break;
    // A few milliseconds between rounds: the screen cannot show more, and
    // the machine's other work goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  last_fly_.seconds = MonotonicSeconds() - t0;
  // Paints over the target area in the stored background, so copying it to the screen removes the
  // last face drawn there.
  DrawBackground(t_.background, t_.target, t_.target.x - t_.u.x, t_.target.y - t_.u.y);
  if (t_.own_heading && t_.target_heading)
    DrawBlended(t_.background, *t_.target_heading, {0, 0, t_.target.w, t_.target.h}, t_.target.x - t_.u.x,
                t_.target.y - t_.u.y);
  screen.Draw(t_.background, t_.background.bounds(), t_.u.x, t_.u.y);
  MainWindow().Present(screen);
}

void CDlgBase::Finish(bool restore) {
  Canvas& screen = Screen();
  t_.background = Canvas();
  // Only the closing flight restores this dialog's own heading; after opening, the sub-dialog's
  // picture is to stay on the screen.
  if (restore) {
    DrawBackground(screen, t_.own_rect);
    if (t_.target_heading && t_.own_heading)
      DrawBlended(screen, *t_.own_heading, {0, 0, t_.own_rect.w, t_.own_rect.h}, t_.own_rect.x, t_.own_rect.y);
    MainWindow().Present(screen);
  }
  // The opener takes up its hover state again: a move onto its own corner
  // starts its glow, which fades once the cursor is found elsewhere.
  if (t_.opener) t_.opener->OnMouseMove(t_.opener->rect().x, t_.opener->rect().y);
  Invalidate();
}

void CDlgPopupBase::PlacePopup(int width, int height) {
  const LauncherValues& l = Launcher();
  // Half of the space left over goes on each side: a box 300 wide in a launcher 800 wide starts at
  // x 250.
  SetRect({(l.launcher_width - width) / 2, (l.launcher_height - height) / 2, width, height});
}

void CDlgPopupBase::PaintClient(Canvas& mem) {
  mem.Fill(Rgb(56, 56, 56));
  PaintExtras(mem, client());
}

}  // namespace kv
