/*
 * Turns presses, drags and wheel steps into a position inside a range and reports it. Geometry()
 * derives the arrows, track and thumb from the current state, and both hit testing and painting
 * use it, so what is drawn is what can be clicked. A press starts one of three modes, arrow
 * repeat, paging or drag, which lasts until the button is released; the release stops the timers
 * and sends the closing code.
 */
#include "ui/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/timers.h"
#include "ui/dialog.h"

namespace kv {
namespace {

constexpr int kRepeatTimer = 1, kPageTimer = 3;
constexpr int kRepeatMs = 50, kPageMs = 100;
// How far the cursor may stray from the bar while the thumb still follows it.
constexpr int kDragSlack = 20;

constexpr Color kGrey = Rgb(80, 80, 80);
constexpr Color kAmber = Rgb(255, 180, 24);

}  // namespace

CODScrollBar::CODScrollBar(CDialog* parent, int id, const Rect& rect, int line_height)
    : Control(parent, id, rect), line_height_(std::max(1, line_height)) {
  const char* states[] = {"d", "f", "p"};
  for (int i = 0; i < 3; ++i) {
    up_[i] = LoadSkinBitmap(std::string("uparrow") + states[i], kSkinIconBound);
    down_[i] = LoadSkinBitmap(std::string("dnarrow") + states[i], kSkinIconBound);
  }
  // A virtual call made while the base is being constructed can't reach this override, so the
  // first page size is worked out here.
  OnRectChanged();
}

void CODScrollBar::OnRectChanged() {
  page_ = std::max(1, int(std::lround(double(rect().h) / line_height_)));
}

void CODScrollBar::SetLineHeight(int pixels) {
  line_height_ = std::max(1, pixels);
  OnRectChanged();
  Invalidate();
}

void CODScrollBar::SetRange(int minimum, int maximum) {
  if (minimum >= maximum) maximum = minimum + 1;
  min_ = minimum;
  max_ = maximum;
  pos_ = std::clamp(pos_, min_, max_);
  Invalidate();
}

// Like SetRange, this redraws but does not notify the owner; only user input does that.
void CODScrollBar::SetPos(int position) {
  pos_ = std::clamp(position, min_, max_);
  Invalidate();
}

// The thumb takes page / range of the track, but at least the bar's width, and the whole track
// when the range is no larger than the page. For a 16 by 200 bar with page 13, range 0 to 100 and
// position 50, t is 168, m is 21 and top is 16 + 147 * 50 / 100 = 89. At position 100 top is 163,
// so the thumb ends at 184, where the lower arrow starts.
CODScrollBar::Parts CODScrollBar::Geometry() const {
  const Rect& r = rect();
  int w = r.w, t = r.h - 2 * w;
  long long range = std::max(1, max_ - min_);
  int m = int(std::max<long long>(w, (long long)t * page_ / std::max<long long>(range, page_)));
  int top = w + int((long long)(t - m) * (pos_ - min_) / range);
  Parts p;
  p.up = {r.x, r.y, w, w};
  p.down = {r.x, r.bottom() - w, w, w};
  p.track = {r.x, r.y + w, w, std::max(0, t)};
  p.thumb = Rect{r.x, r.y + top, w, m}.Intersect(p.track);
  return p;
}

void CODScrollBar::NotifyOwner(int code) {
  if (owner()) owner()->OnScroll(this, code, pos_);
  else if (parent()) parent()->OnScroll(this, code, pos_);
}

// The code is sent even when the position is already at the end of the range and does not change.
void CODScrollBar::Step(int delta, int code) {
  int p = std::clamp(pos_ + delta, min_, max_);
  if (p != pos_) {
    pos_ = p;
    Invalidate();
  }
  NotifyOwner(code);
}

void CODScrollBar::StopRepeats() {
  Timers().Kill(this, kRepeatTimer);
  Timers().Kill(this, kPageTimer);
  dragging_ = repeating_ = paging_ = false;
  arrow_dir_ = 0;
}

void CODScrollBar::OnMouseDown(int x, int y) {
  // The bar never keeps the focus for itself.
  if (owner() && owner()->focusable() && owner()->enabled() && parent()) parent()->SetFocus(owner());
  if (!rect().Contains(x, y) || dragging_ || repeating_ || paging_) return;
  Parts p = Geometry();
  if (p.thumb.Contains(x, y)) {
    dragging_ = true;
    drag_y_ = y;
    drag_pos_ = pos_;
  } else if (p.down.Contains(x, y) || p.up.Contains(x, y)) {
    bool down = p.down.Contains(x, y);
    // This sign only tells Paint which arrow is pressed; it is the opposite of the change in
    // position.
    arrow_dir_ = down ? -1 : 1;
    repeating_ = true;
    int code = down ? kScrollLineDown : kScrollLineUp;
    Step(down ? 1 : -1, code);
    Timers().Set(this, kRepeatTimer, kRepeatMs, [this, down, code](int) { Step(down ? 1 : -1, code); });
  } else {
    paging_ = true;
    page_up_ = y < p.thumb.y;
    int code = page_up_ ? kScrollPageUp : kScrollPageDown;
    Step(page_up_ ? -page_ : page_, code);
    Timers().Set(this, kPageTimer, kPageMs, [this, code](int) { Step(page_up_ ? -page_ : page_, code); });
  }
  SetCapture(true);
  Invalidate();
}

void CODScrollBar::OnMouseMove(int x, int y) {
  Invalidate();  // hover look of the part under the cursor
  if (!dragging_) return;
  const Rect& r = rect();
  if (x < r.x - kDragSlack || x >= r.right() + kDragSlack || y < r.y - kDragSlack || y >= r.bottom() + kDragSlack)
    return;
  Parts p = Geometry();
  int free = p.track.h - p.thumb.h;
  int range = max_ - min_;
  if (free <= 0 || range == 0) return;
  // Measured from where the drag began, not from the last move, so rounding errors don't add up.
  // With range 100 and 147 free pixels, 10 pixels down from position 50 adds 6.8, giving 57.
  int v = drag_pos_ + int(double(range) / free * (y - drag_y_) + 0.5);
  v = std::clamp(v, min_, max_);
  if (v == pos_) return;
  pos_ = v;
  Invalidate();
  NotifyOwner(kScrollDrag);
}

void CODScrollBar::OnMouseUp(int, int) {
  // StopRepeats clears these flags, so they are read first.
  bool moving = dragging_ || repeating_ || paging_;
  SetCapture(false);
  StopRepeats();
  Invalidate();
  if (moving) NotifyOwner(kScrollEnd);
}

void CODScrollBar::OnWheel(int delta) {
  if (owner()) {
    owner()->OnWheel(delta);
    return;
  }
  if (delta != 0) Step(delta > 0 ? -1 : 1, delta > 0 ? kScrollLineUp : kScrollLineDown);
}

void CODScrollBar::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  Parts p = Geometry();
  int cx, cy;
  CursorPos(&cx, &cy);
  bool held = HasCapture();
  bool busy = dragging_ || paging_;
  dc.Fill(p.track, busy ? Rgb(0, 0, 0) : kGrey);
  auto arrow = [&](const SkinBitmap* pics, const Rect& square, int dir) {
    int state = held && repeating_ && arrow_dir_ == dir ? 2 : (!held && square.Contains(cx, cy)) ? 1 : 0;
    dc.Fill(square, Rgb(0, 0, 0));
    if (const SkinBitmap& pic = pics[state]) dc.Draw(*pic, {0, 0, square.w, square.h}, square.x, square.y);
  };
  arrow(up_, p.up, 1);
  arrow(down_, p.down, -1);
  if (p.thumb.empty()) return;
  bool over = !held && p.thumb.Contains(cx, cy);
  Color outer = busy ? Rgb(0, 0, 0) : kGrey;
  Color inner = (busy || over || repeating_) ? kAmber : Rgb(0, 0, 0);
  dc.Fill(p.thumb, outer);
  dc.Fill(p.thumb.Inset(4, 4, 4, 4), inner);
}

}  // namespace kv
