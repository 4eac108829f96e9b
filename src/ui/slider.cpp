/*
 * Maps a position in a range to a thumb offset and back, so that mouse and keys can move the
 * thumb. ThumbRect() and PosFromX() are the two directions and must agree on the free width, the
 * track less the thumb. User moves redraw and notify the parent; SetRange and SetPos only redraw.
 */
#include "ui/slider.h"

#include <algorithm>

#include "ui/dialog.h"

namespace kv {

CODSlider::CODSlider(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  thumb_ = LoadSkinBitmap("slider", kSkinIconBound);
}

void CODSlider::SetRange(int minimum, int maximum) {
  if (minimum >= maximum) maximum = minimum + 1;
  min_ = minimum;
  max_ = maximum;
  pos_ = std::clamp(pos_, min_, max_);
  Invalidate();
}

void CODSlider::SetPos(int position) {
  if (position < min_ || position > max_) return;
  pos_ = position;
  Invalidate();
}

Rect CODSlider::ThumbRect() const {
  const Rect& r = rect();
  int tw = thumb_ ? thumb_->width() : 8, th = thumb_ ? thumb_->height() : r.h;
  int span = std::max(0, r.w - tw);
  // The divisor is never zero, as SetRange keeps the maximum above the minimum.
  int x = r.x + int((long long)(pos_ - min_) * span / (max_ - min_));
  return {x, r.y + (r.h - th) / 2, tw, th};
}

// Takes the wanted left edge of the thumb and rounds to the nearest position by adding half the
// span. With a 200 pixel track, an 8 pixel thumb and range 0 to 100, 97 pixels from the left gives
// (9700 + 96) / 192 = 51.
int CODSlider::PosFromX(int x) const {
  Rect t = ThumbRect();
  int span = std::max(1, rect().w - t.w);
  long long v = min_ + ((long long)(x - rect().x) * (max_ - min_) + span / 2) / span;
  return int(std::clamp<long long>(v, min_, max_));
}

void CODSlider::Notify(int code) {
  if (parent()) parent()->OnScroll(this, code, pos_);
}

void CODSlider::Paint(Canvas& dc) {
  const Rect& r = rect();
  dc.Fill({r.x, r.y + r.h / 2 - 1, r.w, 3}, Rgb(90, 90, 90));
  Rect t = ThumbRect();
  if (thumb_) dc.Draw(*thumb_, thumb_->bounds(), t.x, t.y);
  else dc.Fill(t, HasFocus() ? Rgb(255, 180, 24) : Rgb(192, 192, 192));
}

void CODSlider::OnMouseDown(int x, int y) {
  Rect t = ThumbRect();
  if (t.Contains(x, y)) {
    dragging_ = true;
    grab_dx_ = x - t.x;
    SetCapture(true);
    return;
  }
  // A press beside the thumb centres it on the cursor as one finished move. No drag starts, so
  // OnMouseUp sends no second end code.
  int p = PosFromX(x - t.w / 2);
  pos_ = p;
  Invalidate();
  Notify(kScrollEnd);
}

void CODSlider::OnMouseMove(int x, int y) {
  if (!dragging_) return;
  const Rect& r = rect();
  // The thumb follows only while the mouse stays near the track.
  if (x < r.x - 20 || x > r.right() + 20 || y < r.y - 20 || y > r.bottom() + 20) return;
  int p = PosFromX(x - grab_dx_);
  if (p == pos_) return;
  pos_ = p;
  Invalidate();
  Notify(kScrollDrag);
}

void CODSlider::OnMouseUp(int, int) {
  if (!dragging_) return;
  dragging_ = false;
  SetCapture(false);
  Notify(kScrollEnd);
}

bool CODSlider::OnKeyDown(int key, int) {
  int step = 0;
  if (key == kKeyPageUp || key == kKeyLeft || key == kKeyDown) step = -1;
  else if (key == kKeyPageDown || key == kKeyUp || key == kKeyRight) step = 1;
  else if (key == kKeyTab) {
    if (parent()) parent()->FocusNext();
    return true;
  } else {
    return false;
  }
  // At either end of the range the key is still consumed, but nothing is reported.
  int p = std::clamp(pos_ + step, min_, max_);
  if (p != pos_) {
    pos_ = p;
    Invalidate();
    Notify(kScrollEnd);
  }
  return true;
}

}  // namespace kv
