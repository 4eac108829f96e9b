// CODBlendCheckBox: a box image ("cb_empty", "cb_checked", "cb_over",
// "cb_down", "cb_disabled") with its caption beside it.
#pragma once
#include "ui/blend_button.h"

namespace kv {

// The pressed state, fonts and text colours it paints with come from CODBlendBtn.
class CODBlendCheckBox : public CODBlendBtn {
 public:
  CODBlendCheckBox(CDialog* parent, int id, const Rect& rect, std::string caption = {});

  bool checked() const { return checked_; }
  // Sets the state without sending a command, unlike a click or Space.
  void SetChecked(bool on);
  void set_word_wrap(bool on) { word_wrap_ = on; Invalidate(); }
  void SetFont(int size, int weight) override;

  void Paint(Canvas& dc) override;
  void OnMouseDown(int x, int y) override;
  void OnMouseUp(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseLeave() override { Invalidate(); }
  bool OnKeyDown(int key, int mods) override;

 private:
  // kImages comes last and so equals the number of images; a new state needs a bitmap name at the
  // same place in the constructor's list.
  enum Image { kEmpty, kChecked, kOver, kDown, kDisabled, kImages };
  SkinBitmap images_[kImages];
  bool checked_ = false;
  bool word_wrap_ = false;
};

}  // namespace kv
