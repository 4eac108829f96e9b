// CODEdit: the kit's read-only text view (the readme, server details): text
// in a 3-pixel frame, word-wrapped to the view, with the kit's scroll bar
// when it does not fit. Scrolled with the bar, the wheel under the cursor,
// and Up, Down, Page Up, Page Down, Home and End once it has the focus.
//
// Plain text keeps its shape: leading blanks indent a line (and the lines
// it wraps onto), and a run of two or more blanks moves the next word to the
// character column it stands at, so option tables line up in the
// proportional face.
//
//   auto* view = Add<CODEdit>(kIdText, Rect{200, 140, 400, 290});
//   view->SetText(text);
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "ui/text_layout.h"
#include "ui/control.h"

namespace kv {

class CODScrollBar;

class CODEdit : public Control {
 public:
  CODEdit(CDialog* parent, int id, const Rect& rect);
  // The view starts again at its first line.
  void SetText(std::string text) override;
  void SetFont(std::string_view face, int size, int weight = kWeightNormal);
  void SetTextColor(Color c) { text_color_ = c; Invalidate(); }

  int first_line() const { return first_; }
  int line_count();
  // Whole lines that fit in the frame.
  int visible_lines() const;
  void ScrollTo(int line);
  int line_height() const;
  bool scroll_bar_shown();
  CODScrollBar* scroll_bar() const { return bar_; }
  const std::vector<TextLine>& lines();

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnWheel(int delta) override;
  bool OnKeyDown(int key, int mods) override;
  void OnFocus(bool) override { Invalidate(); }
  void OnScroll(Control* bar, int code, int position) override;

 protected:
  void OnRectChanged() override;

 private:
  void Relayout();
  Rect TextArea(bool with_bar) const;

  std::shared_ptr<Font> font_;
  std::vector<TextLine> lines_;
  bool laid_out_ = false;
  bool bar_needed_ = false;
  int first_ = 0;
  Color text_color_ = Rgb(240, 127, 24);
  CODScrollBar* bar_ = nullptr;
  Canvas buffer_;
};

}  // namespace kv
