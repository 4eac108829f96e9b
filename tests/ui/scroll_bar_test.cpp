/*
 * Drives CODScrollBar with mouse, wheel and timer input and checks its position, geometry, painted
 * pixels and the notifications gathered in host_.scrolls. Most tests start from MakeBar, whose
 * fixed rectangle and line height give the page of 12 and the 68 free track pixels behind the
 * expected numbers. Repeats of a held button are not waited for: Hold tells the timers that a
 * later moment has come. A press starts the stepping, paging or dragging, and the release ends it
 * with a kScrollEnd notification.
 */
#include "platform/clock.h"
#include "platform/timers.h"
#include "ui/scroll_bar.h"
#include "kit_fixture.h"

namespace kv::test {
namespace {

class ScrollBarTest : public KitTest {
 protected:
  // 16 wide, 116 high: two 16-pixel arrows around an 84-pixel track; 10-pixel lines.
  CODScrollBar* MakeBar() {
    auto* bar = host_.Add<CODScrollBar>(40, Rect{100, 50, 16, 116}, 10);
    bar->SetRange(0, 100);
    bar->SetPos(0);
    // Cleared last, so that host_.scrolls holds only what a test's own input causes.
    host_.scrolls.clear();
    return bar;
  }
  // Fires the bar's repeat timers as if `ms` had passed.
  static void Hold(int ms) { Timers().FireDue(MonotonicSeconds() + ms / 1000.0); }
};

TEST_F(ScrollBarTest, RangeAndPositionRules) {
  auto* bar = host_.Add<CODScrollBar>(40, Rect{0, 0, 16, 100});
  EXPECT_EQ(bar->pos(), 50);
  // A range without extent is widened by one, so 5..5 becomes 5..6 and the old position 50 is
  // pulled down to 6.
  bar->SetRange(5, 5);
  EXPECT_EQ(bar->minimum(), 5);
  EXPECT_EQ(bar->maximum(), 6);
  EXPECT_EQ(bar->pos(), 6) << "moved to the nearest end of the new range";
  bar->SetRange(0, 10);
  bar->SetPos(-4);
  EXPECT_EQ(bar->pos(), 0);
  bar->SetPos(40);
  EXPECT_EQ(bar->pos(), 10);
  bar->SetLineHeight(15);
  EXPECT_EQ(bar->page(), 7) << "round(100 / 15)";
}

TEST_F(ScrollBarTest, ThumbSizeAndPlaceFollowRangePageAndPosition) {
  CODScrollBar* bar = MakeBar();  // page = round(116 / 10) = 12
  struct Case {
    int min, max, pos;
    int top, height;  // thumb, relative to the bar
  } cases[] = {
      {0, 100, 0, 16, 16},    // 84 * 12 / 100 = 10, at least the bar's width
      {0, 100, 100, 84, 16},  // at the end: 16 + (84 - 16)
      {0, 100, 50, 50, 16},
      {0, 24, 0, 16, 42},     // half the lines fit: half the track
      {0, 24, 24, 58, 42},
      {0, 6, 3, 16, 84},      // everything fits: the whole track
  };
  for (const Case& c : cases) {
    // The range goes in first because SetPos clamps to the range in force. For 0..24 the thumb is
    // 84 * 12 / 24 = 42 high; for 0..6 the same sum gives 168, which is cut to the 84 of the
    // track.
    bar->SetRange(c.min, c.max);
    bar->SetPos(c.pos);
    CODScrollBar::Parts p = bar->Geometry();
    EXPECT_EQ(p.thumb.y - 50, c.top) << c.max << "/" << c.pos;
    EXPECT_EQ(p.thumb.h, c.height) << c.max << "/" << c.pos;
  }
  CODScrollBar::Parts p = bar->Geometry();
  EXPECT_EQ(p.up, (Rect{100, 50, 16, 16}));
  EXPECT_EQ(p.down, (Rect{100, 150, 16, 16}));
  EXPECT_EQ(p.track, (Rect{100, 66, 16, 84}));
}

TEST_F(ScrollBarTest, ArrowsStepAndRepeatWhileHeld) {
  CODScrollBar* bar = MakeBar();
  Mouse(InputType::kMouseMove, 108, 160);
  Mouse(InputType::kMouseDown, 108, 160);
  EXPECT_EQ(bar->pos(), 1);
  // Hold counts from the present clock and the two times do not add up, so the second must be
  // longer than the first to pass the next 50 ms step.
  Hold(60);
  Hold(120);
  EXPECT_EQ(bar->pos(), 3) << "the bottom arrow repeats every 50 ms";
  Mouse(InputType::kMouseUp, 108, 160);
  Hold(500);
  EXPECT_EQ(bar->pos(), 3) << "released: no more steps";
  Mouse(InputType::kMouseDown, 108, 55);
  Mouse(InputType::kMouseUp, 108, 55);
  EXPECT_EQ(bar->pos(), 2);
  // Each step reports the position it reached, and each release adds a kScrollEnd that repeats the
  // last one.
  EXPECT_EQ(host_.scrolls,
            (std::vector<std::pair<int, int>>{{kScrollLineDown, 1}, {kScrollLineDown, 2}, {kScrollLineDown, 3},
                                              {kScrollEnd, 3}, {kScrollLineUp, 2}, {kScrollEnd, 2}}));
  bar->SetPos(0);
  Mouse(InputType::kMouseDown, 108, 55);
  Mouse(InputType::kMouseUp, 108, 55);
  EXPECT_EQ(bar->pos(), 0) << "not below the minimum";
}

TEST_F(ScrollBarTest, TrackPagesTowardThePress) {
  CODScrollBar* bar = MakeBar();
  Mouse(InputType::kMouseMove, 108, 140);
  Mouse(InputType::kMouseDown, 108, 140);  // below the thumb
  EXPECT_EQ(bar->pos(), 12);
  Hold(110);
  EXPECT_EQ(bar->pos(), 24) << "repeats every 100 ms while held";
  Mouse(InputType::kMouseUp, 108, 140);
  int top = bar->Geometry().thumb.y;
  Mouse(InputType::kMouseDown, 108, top - 2);  // above it
  Mouse(InputType::kMouseUp, 108, top - 2);
  EXPECT_EQ(bar->pos(), 12);
  EXPECT_EQ(host_.scrolls.front().first, kScrollPageDown);
  // Entry 3 follows two page-downs and the kScrollEnd of the first release.
  EXPECT_EQ(host_.scrolls[3].first, kScrollPageUp);
}

TEST_F(ScrollBarTest, ThumbFollowsTheMouseOnlyWithinTwentyPixels) {
  CODScrollBar* bar = MakeBar();
  CODScrollBar::Parts p = bar->Geometry();  // thumb 66..82, 68 pixels of free track for 100 positions
  int y0 = p.thumb.y + 4;
  Mouse(InputType::kMouseMove, 108, y0);
  Mouse(InputType::kMouseDown, 108, y0);
  EXPECT_TRUE(bar->dragging());
  // The position follows the distance from the press point: 34 of 68 free pixels is half of the
  // 100 positions, and 51 of 68 gives 75.
  Mouse(InputType::kMouseMove, 108, y0 + 34);
  EXPECT_EQ(bar->pos(), 50);
  Mouse(InputType::kMouseMove, 115 + 21, y0 + 51);  // 21 pixels to the side: ignored
  EXPECT_EQ(bar->pos(), 50);
  Mouse(InputType::kMouseMove, 115 + 20, y0 + 51);  // back within 20
  EXPECT_EQ(bar->pos(), 75);
  // This is 30 pixels above the press point, which would be a negative position.
  Mouse(InputType::kMouseMove, 108, y0 - 300 + 270);
  EXPECT_EQ(bar->pos(), 0) << "clamped to the range";
  Mouse(InputType::kMouseUp, 108, y0);
  EXPECT_FALSE(bar->dragging());
  // The move that strayed too far to the side leaves no entry here.
  EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{
                               {kScrollDrag, 50}, {kScrollDrag, 75}, {kScrollDrag, 0}, {kScrollEnd, 0}}));
}

TEST_F(ScrollBarTest, WheelStepsALoneBar) {
  CODScrollBar* bar = MakeBar();
  bar->SetPos(5);
  // A negative turn goes down the range, one position a notch: 5, 6, 7, then back to 6.
  Wheel(108, 100, -1);
  Wheel(108, 100, -1);
  Wheel(108, 100, 1);
  EXPECT_EQ(bar->pos(), 6);
}

TEST_F(ScrollBarTest, PaintsArrowPicturesAndTheThumb) {
  PutSkin("uparrowd", 16, 16, Rgb(1, 2, 3));
  PutSkin("dnarrowd", 16, 16, Rgb(4, 5, 6));
  PutSkin("dnarrowp", 16, 16, Rgb(7, 8, 9));
  CODScrollBar* bar = MakeBar();
  Canvas dc(640, 480);
  bar->Paint(dc);
  EXPECT_EQ(dc.Pixel(105, 55), Rgb(1, 2, 3));
  EXPECT_EQ(dc.Pixel(105, 155), Rgb(4, 5, 6));
  Rect thumb = bar->Geometry().thumb;
  EXPECT_EQ(dc.Pixel(thumb.x + 1, thumb.y + 1), Rgb(80, 80, 80)) << "grey around";
  EXPECT_EQ(dc.Pixel(thumb.x + 8, thumb.y + 8), Rgb(0, 0, 0)) << "black inside";
  EXPECT_EQ(dc.Pixel(thumb.x + 8, thumb.bottom() + 20), Rgb(80, 80, 80)) << "the track";
  // The press also steps the bar to position 1, but that shifts the thumb by less than a pixel (68
  // / 100), so the sample points taken from the earlier geometry still lie inside it.
  Mouse(InputType::kMouseMove, 108, 160);
  Mouse(InputType::kMouseDown, 108, 160);
  bar->Paint(dc);
  EXPECT_EQ(dc.Pixel(105, 155), Rgb(7, 8, 9)) << "pressed picture while held";
  EXPECT_EQ(dc.Pixel(thumb.x + 8, thumb.y + 8), Rgb(255, 180, 24)) << "lit while the arrow repeats";
  Mouse(InputType::kMouseUp, 108, 160);
}

}  // namespace
}  // namespace kv::test
