/*
 * Checks pixel blending and clipping on bare canvases, then drives sliders, buttons, check boxes
 * and edit fields inside a small host dialog. A test adds a control to the host, feeds it input
 * through Dispatch or by calling a handler directly, and compares the control's state with the
 * codes and ids the host recorded. The glow tests replace the UI clock with a local variable and
 * fire timers by hand, so a fade advances in exact steps without waiting. Painting is judged by
 * comparing pixels with a known flat colour.
 */
#include "platform/canvas.h"
#include "platform/event_loop.h"
#include "platform/timers.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/slider.h"
#include "ui/ui_hooks.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

// One pixel can take different branches, because each channel is decided alone. In the disabled
// row red keeps 200 since the face has only 100, green becomes 200 / 4 = 50 and blue 60 / 4 = 15.
TEST(Canvas, BlendModesCombinePerChannel) {
  struct Case {
    BlendMode mode;
    Color dst, src, out;
  } cases[] = {
      {BlendMode::kCopy, Rgb(1, 2, 3), Rgb(9, 9, 9), Rgb(9, 9, 9)},
      {BlendMode::kOr, Rgb(0x10, 0x01, 0), Rgb(0x01, 0x10, 0x80), Rgb(0x11, 0x11, 0x80)},
      {BlendMode::kLighten, Rgb(200, 10, 50), Rgb(100, 20, 50), Rgb(200, 20, 50)},
      // Disabled: keep the background where the face is darker, else a quarter of the face.
      {BlendMode::kDisabled, Rgb(200, 10, 50), Rgb(100, 200, 60), Rgb(200, 50, 15)},
  };
  for (const Case& c : cases) EXPECT_EQ(BlendPixel(c.dst, c.src, c.mode), c.out);
}

TEST(Canvas, DrawClipsOnBothSides) {
  Canvas src(4, 4), dst(3, 3);
  src.Fill(Rgb(1, 1, 1));
  // The rectangle is the part read from the source, and the last two numbers are where its corner
  // lands. Source column 0 lies two pixels into the rectangle, so it lands at -1 + 2 = 1. Row 0
  // and column 0 of the target therefore stay at 0, and whatever overhangs either canvas is cut
  // off.
  dst.Draw(src, {-2, -2, 10, 10}, -1, -1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Pixel(x, y), x >= 1 && y >= 1 ? Rgb(1, 1, 1) : 0u) << x << "," << y;
}

class ControlTest : public UiTest {
 protected:
  // Records notifications in the order they arrive. OnScroll stops at the recording, while
  // OnCommand passes the id on so that the dialog's own handling still runs.
  struct Host : CDialog {
    Host() : CDialog(0, nullptr) {}
    std::vector<std::pair<int, int>> scrolls;
    std::vector<int> commands;
    void OnScroll(Control*, int code, int pos) override { scrolls.push_back({code, pos}); }
    void OnCommand(int id, Control* c) override {
      commands.push_back(id);
      CDialog::OnCommand(id, c);
    }
  };
  // Dispatches the event at once instead of posting it to the queue, so its effect can be checked
  // on the next line.
  void Mouse(InputType t, int x, int y) {
    InputEvent e;
    e.type = t;
    e.x = x;
    e.y = y;
    host_.Dispatch(e);
  }
  Host host_;
};

TEST_F(ControlTest, SliderRangeAndPositionRules) {
  auto* s = host_.Add<CODSlider>(10, Rect{0, 0, 110, 20});
  EXPECT_EQ(s->pos(), 50);
  // An empty range is widened: the maximum becomes the minimum plus one, here 6, so the span is
  // not zero.
  s->SetRange(5, 5);
  EXPECT_EQ(s->maximum(), 6);
  s->SetRange(0, 100);
  s->SetPos(50);
  s->SetPos(101);
  s->SetPos(-1);
  EXPECT_EQ(s->pos(), 50) << "positions outside the range are ignored";
  host_.SetFocus(s);
  InputEvent k;
  k.type = InputType::kKeyDown;
  // Left and Page Up each lower the position by one and Right raises it: 50, 49, 48, 49. Each key
  // reports code 8 with the new position. The SetPos calls above report nothing, or the recorded
  // list would be longer.
  for (int key : {kKeyLeft, kKeyPageUp, kKeyRight}) {
    k.key = key;
    host_.Dispatch(k);
  }
  EXPECT_EQ(s->pos(), 49);
  EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{8, 49}, {8, 48}, {8, 49}}));
}

TEST_F(ControlTest, SliderDragSendsMovesThenEnd) {
  auto* s = host_.Add<CODSlider>(10, Rect{0, 0, 108, 20});  // no skin: 8-pixel thumb, 100-pixel span
  s->SetPos(0);
  Rect t = s->ThumbRect();
  // The press lands one pixel inside the thumb and the drag keeps that offset, so moving 50 pixels
  // over the 100-pixel span gives position 50. The press itself reports nothing, the accepted move
  // sends code 5, and the release sends code 8 with the last accepted position even though it
  // happens off the track.
  Mouse(InputType::kMouseDown, t.x + 1, 10);
  Mouse(InputType::kMouseMove, t.x + 51, 10);
  Mouse(InputType::kMouseMove, t.x + 51, 60);  // too far from the track: ignored
  Mouse(InputType::kMouseUp, t.x + 51, 60);
  EXPECT_EQ(s->pos(), 50);
  EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{5, 50}, {8, 50}}));
}

TEST_F(ControlTest, BlendButtonClicksOnlyWhenReleasedInsideAndEnabled) {
  int sounds = 0;
  SetInterfaceSoundHook([&](int id) { sounds += id == 1; });
  auto* b = host_.Add<CODBlendBtn>(77, Rect{10, 10, 50, 20}, "Go");
  Mouse(InputType::kMouseDown, 20, 20);
  Mouse(InputType::kMouseUp, 20, 20);
  // This press is dragged away before the release, so it gives no command. The disabled pair below
  // gives neither command nor sound, which leaves one command and two sounds, matching the two
  // presses on the enabled button.
  Mouse(InputType::kMouseDown, 20, 20);
  Mouse(InputType::kMouseMove, 200, 200);
  Mouse(InputType::kMouseUp, 200, 200);
  b->SetDisabled(true);
  Mouse(InputType::kMouseDown, 20, 20);
  Mouse(InputType::kMouseUp, 20, 20);
  EXPECT_EQ(host_.commands, std::vector<int>{77});
  EXPECT_EQ(sounds, 2);
  // The hook refers to the local counter, so it has to be removed before the counter goes out of
  // scope.
  SetInterfaceSoundHook(nullptr);
}

TEST_F(ControlTest, GlowFadesFromFullToNoneOverTheFadeTime) {
  double now = 100.0;
  SetUiClock([&] { return now; });
  auto* b = host_.Add<CODBlendBtn>(1, Rect{0, 0, 50, 20});
  EXPECT_EQ(b->GlowLevel(now), -1) << "no glow without hover";
  b->OnMouseEnter();
  // Level 0 is the full glow and 31 the faintest. The numbers fit a hold of 0.1 s followed by 32
  // steps over 0.4 s: at 0.3 s, (0.3 - 0.1) / 0.4 * 32 = 16. Past the end the level stays at 31.
  struct Case {
    double elapsed;
    int level;
  } cases[] = {{0.0, 0}, {0.09, 0}, {0.1, 0}, {0.3, 16}, {0.45, 28}, {0.6, 31}};
  for (const Case& c : cases) EXPECT_EQ(b->GlowLevel(100.0 + c.elapsed), c.level) << c.elapsed;
  // With the shorter timing 0.3 s already lies past the end of the fade, giving 31 where the
  // default gave 16.
  b->SetGlowTiming(0.2, 0.2);
  EXPECT_EQ(b->GlowLevel(100.3), 31);
  b->SetDisabled(true);
  EXPECT_EQ(b->GlowLevel(100.0), -1);
}

TEST_F(ControlTest, GlowFadesAfterASubDialogWhereTheCursorLeftTheButton) {
  double now = 100.0;
  SetUiClock([&] { return now; });
  auto* b = host_.Add<CODBlendBtn>(1, Rect{10, 10, 50, 20});
  Mouse(InputType::kMouseMove, 20, 20);
  ASSERT_TRUE(Timers().Running(b, 1));
  // A sub-dialog opens over the button; the cursor moves away while it runs.
  OnOpen([](CDialog&) {
    // Both events wait in the queue until the sub-dialog's loop reads them: first the move, then
    // Escape, which closes it.
    InputEvent move;
    move.type = InputType::kMouseMove;
    move.x = 500;
    move.y = 400;
    PostInputEvent(move);
    PostKey(kKeyEscape);
  });
  CDialog sub(0, &host_);
  sub.set_no_wait(1);
  sub.DoModal();
  OnOpen(nullptr);
  // Coming back, the opener takes up its hover state, then fades: the
  // cursor is no longer over it.
  b->OnMouseMove(b->rect().x, b->rect().y);
  // Two times are at work. The glow reads now, which covers 0.6 s in steps of 0.05 s, while
  // FireDue gets its own steadily rising time so that the timer can come due on each pass.
  for (int i = 1; i <= 12; ++i) {
    now = 100.0 + i * 0.05;
    Timers().FireDue(1e9 + i);
  }
  EXPECT_FALSE(Timers().Running(b, 1));
  EXPECT_EQ(b->GlowLevel(now), -1);
  int x, y;
  // The cursor position is shared between dialogs: the host reports the move that the sub-dialog
  // received, and the direct OnMouseMove call above did not overwrite it.
  host_.CursorPos(&x, &y);
  EXPECT_EQ(x, 500);
}

TEST_F(ControlTest, ALongCaptionStopsShortOfTheButtonsEndCaps) {
  const Color face = Rgb(40, 40, 40);
  auto strip = std::make_shared<Canvas>(80, 3 * 20);
  // With one flat colour on the strip, a pixel of another colour must be caption ink.
  strip->Fill(face);
  auto* b = host_.Add<CODBlendBtn>(1, Rect{0, 0, 80, 20}, "A caption far too long for this little button");
  b->SetStripImage(80, 20, 0, strip);
  Canvas dc(80, 20);
  b->PaintFace(dc, {0, 0, 80, 20}, false, false, false);
  // inked guards the other check, since a caption that was not drawn at all would also leave the
  // caps untouched.
  bool inked = false, on_caps = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      if (dc.Pixel(x, y) == face) continue;
      inked = true;
      if (x < 10 || x >= 70) on_caps = true;
    }
  EXPECT_TRUE(inked) << "the caption is drawn";
  EXPECT_FALSE(on_caps) << "the caption ran over the end caps";
}

TEST_F(ControlTest, GlowRepaintsOnlyWhileItsLevelChanges) {
  double now = 100.0;
  SetUiClock([&] { return now; });
  host_.SetRect({0, 0, 200, 100});
  Canvas screen(200, 100);
  auto* b = host_.Add<CODBlendBtn>(1, Rect{10, 10, 50, 20});
  Mouse(InputType::kMouseMove, 20, 20);
  // Painting comes first so that dirty() afterwards reports only what the timer caused at the new
  // time.
  auto tick = [&](double at) {
    host_.PaintTo(screen);
    now = at;
    Timers().FireDue(1e9 + at);
    return host_.dirty();
  };
  tick(100.05);
  // Held under the cursor the glow stays full: nothing to repaint.
  for (int i = 2; i <= 6; ++i) EXPECT_FALSE(tick(100.0 + i * 0.05)) << i;
  Mouse(InputType::kMouseMove, 150, 80);
  // At 0.05 s a tick, a fade of 0.4 s gives about eight changes of level. The 14 ticks cover 0.7
  // s, which leaves time for the timer to stop as well.
  int repaints = 0;
  for (int i = 1; i <= 14; ++i) repaints += tick(100.3 + i * 0.05) ? 1 : 0;
  EXPECT_FALSE(Timers().Running(b, 1));
  EXPECT_GE(repaints, 8) << "the fade is drawn step by step";
  EXPECT_FALSE(tick(102.0));
}

// A dialog the size of the screen paints straight into it, over every pixel
// (what a closed pop-up left there is gone); a smaller one only its own box.
TEST_F(ControlTest, DialogsPaintTheirWholeBoxIntoTheScreenAndNothingElse) {
  // This must be a colour the dialog does not paint itself, because a pixel that still holds it
  // counts as untouched.
  const Color left_over = Rgb(200, 0, 200);
  host_.Add<CODBlendBtn>(1, Rect{10, 10, 50, 20});
  Canvas screen(200, 100), fresh(200, 100);
  struct Case {
    Rect box;
  } cases[] = {{{0, 0, 200, 100}}, {{20, 10, 100, 50}}};
  for (const Case& c : cases) {
    host_.SetRect(c.box);
    screen.Fill(left_over);
    // Starting from the same colour makes the pixels outside the box match too, so the later
    // comparison can cover the whole canvas.
    fresh.Fill(left_over);
    host_.PaintTo(screen);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool inside = c.box.Contains(x, y);
        ASSERT_EQ(screen.Pixel(x, y) == left_over, !inside) << c.box.w << ": " << x << "," << y;
      }
    // Painted again over a clean canvas: the same picture.
    host_.PaintTo(fresh);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) ASSERT_EQ(screen.Pixel(x, y), fresh.Pixel(x, y)) << x << "," << y;
  }
}

TEST_F(ControlTest, CheckBoxTogglesOnReleaseInside) {
  auto* c = host_.Add<CODBlendCheckBox>(5, Rect{0, 0, 100, 18}, "Box");
  Mouse(InputType::kMouseDown, 5, 5);
  Mouse(InputType::kMouseUp, 5, 5);
  EXPECT_TRUE(c->checked());
  Mouse(InputType::kMouseDown, 5, 5);
  Mouse(InputType::kMouseUp, 500, 5);
  EXPECT_TRUE(c->checked()) << "released outside: unchanged";
  c->SetDisabled(true);
  Mouse(InputType::kMouseDown, 5, 5);
  Mouse(InputType::kMouseUp, 5, 5);
  EXPECT_TRUE(c->checked());
  EXPECT_EQ(host_.commands, std::vector<int>{5});
}

TEST_F(ControlTest, EditTypesDeletesAndHides) {
  auto* e = host_.Add<CBorderLessEdit>(3, Rect{0, 0, 100, 20});
  host_.SetFocus(e);
  // The control byte is dropped, leaving "abcz". Left puts the caret before the z, so Backspace
  // removes the c.
  e->OnText("abc\x01z");
  e->OnKeyDown(kKeyLeft, 0);
  e->OnKeyDown(kKeyBackspace, 0);
  EXPECT_EQ(e->text(), "abz");
  e->set_limit(4);
  // Three characters are held and the limit is 4, so only the x goes in, at the caret; the y and z
  // are dropped.
  e->OnText("xyz");
  EXPECT_EQ(e->text(), "abxz");
  e->set_hidden(true);
  EXPECT_EQ(e->DisplayText(), "****");
}

TEST_F(ControlTest, EditSelectionSurvivesShiftAndIsReplacedByTyping) {
  auto* e = host_.Add<CBorderLessEdit>(3, Rect{0, 0, 100, 20});
  host_.SetFocus(e);
  e->SetText("Kestrel");
  e->SelectAll();
  e->OnKeyDown(kKeyOther, kModShift);  // the Shift key itself
  EXPECT_TRUE(e->all_selected());
  e->OnText("N");
  EXPECT_EQ(e->text(), "N");
  e->OnText("ew");
  e->OnKeyDown('a', kModCtrl);
  EXPECT_TRUE(e->all_selected());
  e->OnKeyDown(kKeyHome, 0);
  EXPECT_FALSE(e->all_selected()) << "a caret move ends the selection";
  e->OnText("x");
  EXPECT_EQ(e->text(), "xNew");
}

TEST_F(ControlTest, EditGoesByWholeCharactersOfAnyLength) {
  // "ü" (2 bytes), "東" (3), "🎮" (4), and a Latin-1 "é" that is set.
  const std::string u = "\xc3\xbc", east = "\xe6\x9d\xb1", pad = "\xf0\x9f\x8e\xae";
  auto* e = host_.Add<CBorderLessEdit>(3, Rect{0, 0, 100, 20});
  host_.SetFocus(e);
  e->OnText("a" + u + east + pad);
  e->OnKeyDown(kKeyLeft, 0);       // before the pad
  e->OnKeyDown(kKeyBackspace, 0);  // takes "東" whole
  EXPECT_EQ(e->text(), "a" + u + pad);
  e->OnKeyDown(kKeyDelete, 0);  // takes the pad whole
  EXPECT_EQ(e->text(), "a" + u);
  e->OnKeyDown(kKeyLeft, 0);
  e->OnText("x");
  EXPECT_EQ(e->text(), "ax" + u);
  e->OnKeyDown(kKeyRight, 0);
  e->OnKeyDown(kKeyRight, 0);  // at the end already
  e->OnText("y");
  EXPECT_EQ(e->text(), "ax" + u + "y");
  e->set_hidden(true);
  EXPECT_EQ(e->DisplayText(), "****");
  e->set_hidden(false);
  // The limit counts bytes and never takes part of a character.
  e->set_limit(7);
  // The text holds 5 bytes. The 3-byte character would make 8 and is skipped whole, but the z
  // after it still fits, so a character that is too long does not end the insertion.
  e->OnText(east + "z");
  EXPECT_EQ(e->text(), "ax" + u + "yz");
  e->SetText("Caf\xe9\xe9\xe9");  // Latin-1 from an old file: 9 bytes as UTF-8
  EXPECT_EQ(e->text(), "Caf\xc3\xa9\xc3\xa9");
  e->SelectAll();
  // The selection is removed before the limit is applied: one 4-byte character fits, a second
  // would make 8.
  e->OnText(pad + pad);
  EXPECT_EQ(e->text(), pad);
}

}  // namespace
}  // namespace kv::test
