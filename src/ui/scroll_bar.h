// CODScrollBar: the kit's vertical scroll bar. Skinned arrows at both ends
// ("uparrow*", "dnarrow*": d normal, f under the mouse, p pressed) and a
// thumb drawn in colours. It is moved with the arrows (held: repeats every
// 50 ms), by paging on the track (held: every 100 ms) and by dragging the
// thumb; every move is reported with OnScroll:
//   - to its owning control when it is a child (list.AddChild<CODScrollBar>),
//   - else to the dialog (CDialog::OnScroll).
// Codes: kScrollLineUp/Down (arrows), kScrollPageUp/Down (track), kScrollDrag
// (thumb), and kScrollEnd when the button is released. Owners read pos().
//
//   bar_ = AddChild<CODScrollBar>(kIdBar, Rect{x, y, 16, h}, row_height);
//   bar_->SetRange(0, rows);   // then pos() is the first visible row
#pragma once
#include "content/skin.h"
#include "ui/control.h"

namespace kv {

class CODScrollBar : public Control {
 public:
  CODScrollBar(CDialog* parent, int id, const Rect& rect, int line_height = 15);

  // A minimum not below the maximum makes the maximum minimum + 1; the
  // position is moved into the new range.
  void SetRange(int minimum, int maximum);
  // Clamped to the range.
  void SetPos(int position);
  int pos() const { return pos_; }
  int minimum() const { return min_; }
  int maximum() const { return max_; }
  // Pixels per line of the owner; the page is round(height / line height) lines.
  void SetLineHeight(int pixels);
  int line_height() const { return line_height_; }
  int page() const { return page_; }

  // The parts in dialog client coordinates.
  struct Parts {
    Rect up, down, track, thumb;
  };
  Parts Geometry() const;
  bool dragging() const { return dragging_; }

  void Paint(Canvas& dc) override;
  void OnMouseDown(int x, int y) override;
  void OnMouseUp(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseLeave() override { Invalidate(); }
  void OnWheel(int delta) override;

 protected:
  void OnRectChanged() override;

 private:
  void Step(int delta, int code);
  void NotifyOwner(int code);
  void StopRepeats();

  SkinBitmap up_[3], down_[3];  // normal, hover, pressed
  int line_height_;
  int page_ = 1;
  int min_ = 0, max_ = 100, pos_ = 50;
  bool dragging_ = false, repeating_ = false, paging_ = false;
  int arrow_dir_ = 0;   // +1 top arrow, -1 bottom arrow
  bool page_up_ = false;
  int drag_y_ = 0, drag_pos_ = 0;
};

}  // namespace kv
