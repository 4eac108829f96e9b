// CODStatic: text drawn transparently over the dialog's background.
#pragma once
#include <memory>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODStatic : public Control {
 public:
  CODStatic(CDialog* parent, int id, const Rect& rect, std::string text = {});
  void SetFont(int size, int weight = kWeightNormal);
  void SetColor(Color c) { color_ = c; Invalidate(); }
  Color color() const { return color_; }
  void SetFormat(unsigned flags) { flags_ = flags; Invalidate(); }
  void Paint(Canvas& dc) override;

 private:
  std::shared_ptr<Font> font_;
  Color color_ = Rgb(192, 192, 192);
  unsigned flags_ = kTextWordWrap;
};

}  // namespace kv
