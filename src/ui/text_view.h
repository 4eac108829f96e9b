// CODEdit: a read-only, word-wrapped text view in a skinned frame,
// scrolled with the wheel and the arrow and page keys.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODEdit : public Control {
 public:
  CODEdit(CDialog* parent, int id, const Rect& rect);
  void SetText(std::string text) override;
  void SetFont(std::string_view face, int size, int weight = kWeightNormal);
  void SetColors(Color text, Color frame) { text_color_ = text; frame_color_ = frame; Invalidate(); }
  int first_line() const { return first_; }
  int line_count();
  int visible_lines() const;
  void ScrollTo(int line);

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnWheel(int delta) override { ScrollTo(first_ - delta * 3); }
  bool OnKeyDown(int key, int mods) override;

 private:
  void Rewrap();
  Rect TextArea() const { return rect().Inset(8, 6, 8, 6); }

  std::shared_ptr<Font> font_;
  std::vector<std::string> lines_;
  bool wrapped_ = false;
  int first_ = 0;
  Color text_color_ = Rgb(220, 220, 220), frame_color_ = Rgb(127, 127, 127);
};

}  // namespace kv
