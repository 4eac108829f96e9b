// CODStatic: a text label drawn over the dialog's background picture (or on
// a colour of its own), word-wrapped and vertically centred in its rectangle.
//
//   auto* label = Add<CODStatic>(kIdHelp, Rect{200, 180, 300, 26}, TextByNumber(193));
//   label->SetColor(ColorFromTable(ColourByName("HELP_COLOR")));
//   label->SetCentred(true);
#pragma once
#include <memory>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODStatic : public Control {
 public:
  CODStatic(CDialog* parent, int id, const Rect& rect, std::string text = {});
  // Arial of that pixel size and weight (11, normal at first).
  void SetFont(int size, int weight = kWeightNormal);
  void SetColor(Color c) { color_ = c; Invalidate(); }
  Color color() const { return color_; }
  // Added to the left and top of the text's rectangle.
  void SetOffset(int x, int y) { dx_ = x; dy_ = y; Invalidate(); }
  void SetCentred(bool on);
  // Transparent labels show the dialog's picture under them; others fill
  // their rectangle with the background colour.
  void SetTransparent(bool on, Color background = Rgb(0, 0, 0));
  bool transparent() const { return transparent_; }
  // Text layout flags (TextFlags); word wrap and vertical centring at first.
  void SetFormat(unsigned flags) { flags_ = flags; Invalidate(); }
  unsigned format() const { return flags_; }
  void Paint(Canvas& dc) override;

 private:
  std::shared_ptr<Font> font_;
  Color color_ = Rgb(255, 255, 255);
  Color background_ = Rgb(0, 0, 0);
  bool transparent_ = true;
  int dx_ = 0, dy_ = 0;
  unsigned flags_ = kTextWordWrap | kTextVCenter;
};

}  // namespace kv
