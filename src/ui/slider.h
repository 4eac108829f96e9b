// CODSlider: a horizontal track with the "slider" thumb. It tells its
// parent about moves with scroll codes 5 (dragging) and 8 (move ended).
#pragma once
#include "content/skin.h"
#include "ui/control.h"

namespace kv {


class CODSlider : public Control {
 public:
  CODSlider(CDialog* parent, int id, const Rect& rect);

  // A minimum not below the maximum makes the maximum minimum + 1.
  void SetRange(int minimum, int maximum);
  // Positions outside the range are ignored.
  void SetPos(int position);
  int pos() const { return pos_; }
  int minimum() const { return min_; }
  int maximum() const { return max_; }

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnMouseDown(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseUp(int x, int y) override;
  bool OnKeyDown(int key, int mods) override;

  Rect ThumbRect() const;

 private:
  int PosFromX(int x) const;
  void Notify(int code);

  SkinBitmap thumb_;
  int min_ = 0, max_ = 100, pos_ = 50;
  bool dragging_ = false;
  int grab_dx_ = 0;
};

}  // namespace kv
