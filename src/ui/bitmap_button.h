// CODBitmapButton: a button drawn from three bitmaps (normal, pressed,
// hover), such as the main window's close and minimise buttons.
#pragma once
#include <string_view>

#include "content/skin.h"
#include "ui/control.h"

namespace kv {

class CODBitmapButton : public Control {
 public:
  CODBitmapButton(CDialog* parent, int id, const Rect& rect);
  void LoadBitmaps(std::string_view normal, std::string_view pressed, std::string_view hover);

  void Paint(Canvas& dc) override;
  bool is_button() const override { return true; }
  void OnMouseDown(int x, int y) override;
  void OnMouseUp(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

 private:
  SkinBitmap normal_, pressed_img_, hover_img_;
  bool pressed_ = false;
  bool hover_ = false;
};

}  // namespace kv
