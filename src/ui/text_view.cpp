/*
 * Shows wrapped text from a movable first line. Layout is lazy: a new text, font or size clears
 * laid_out_, and code that needs the lines calls Relayout first, which also sets up the scroll bar
 * and pulls first_ back into range. Keys and wheel go through ScrollTo, which moves the bar as
 * well; the bar reports its own moves to OnScroll, which does not write them back.
 */
#include "ui/text_view.h"

#include <algorithm>

#include "ui/dialog.h"
#include "ui/scroll_bar.h"

namespace kv {
namespace {

constexpr int kFrame = 3;
constexpr int kBar = 16;

}  // namespace

CODEdit::CODEdit(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 11);
  bar_ = AddChild<CODScrollBar>(0, Rect{}, line_height());
  bar_->Show(false);
  // Called by hand, since the base constructor cannot reach this override. It places bar_, so the
  // bar has to exist by now.
  OnRectChanged();
}

int CODEdit::line_height() const { return std::max(1, font_->LineHeight()); }

void CODEdit::OnRectChanged() {
  const Rect& r = rect();
  // 19 is the bar's 16 plus the 3 of the frame: in a view that ends at x 600 the bar covers 581 to
  // 597.
  bar_->SetRect({r.right() - 19, r.y + kFrame, kBar, std::max(0, r.h - 2 * kFrame)});
  laid_out_ = false;
}

void CODEdit::SetText(std::string text) {
  Control::SetText(std::move(text));
  laid_out_ = false;
  first_ = 0;
  Relayout();
}

void CODEdit::SetFont(std::string_view face, int size, int weight) {
  font_ = Font::Get(face, size, weight);
  bar_->SetLineHeight(line_height());
  laid_out_ = false;
  Invalidate();
}

Rect CODEdit::TextArea(bool with_bar) const {
  Rect a = rect().Inset(kFrame, kFrame, kFrame, kFrame);
  if (with_bar) a.w -= kBar;
  return a;
}

int CODEdit::visible_lines() const { return std::max(1, TextArea(false).h / line_height()); }

void CODEdit::Relayout() {
  if (laid_out_) return;
  // Set before the bar is touched, so that a nested call returns at once.
  laid_out_ = true;
  // The full width is tried first. Only when that gives too many lines is the text wrapped again,
  // 16 pixels narrower, to make room for the bar.
  lines_ = LayoutPlainText(*font_, text(), TextArea(false).w);
  bar_needed_ = int(lines_.size()) > visible_lines();
  if (bar_needed_) lines_ = LayoutPlainText(*font_, text(), TextArea(true).w);
  int count = int(lines_.size());
  bar_->SetLineHeight(line_height());
  bar_->SetRange(0, std::max(1, count));
  // 50 lines with 20 visible allow a first line from 0 to 30; a layout that became shorter pulls
  // it back.
  first_ = std::clamp(first_, 0, std::max(0, count - visible_lines()));
  bar_->SetPos(first_);
  bar_->Show(bar_needed_);
  Invalidate();
}

const std::vector<TextLine>& CODEdit::lines() {
  Relayout();
  return lines_;
}

int CODEdit::line_count() {
  Relayout();
  return int(lines_.size());
}

bool CODEdit::scroll_bar_shown() {
  Relayout();
  return bar_needed_;
}

void CODEdit::ScrollTo(int line) {
  Relayout();
  int last = std::max(0, int(lines_.size()) - visible_lines());
  first_ = std::clamp(line, 0, last);
  // At the end the thumb sits at the bottom of its track.
  bar_->SetPos(first_ > 0 && first_ == last ? int(lines_.size()) : first_);
  Invalidate();
}

void CODEdit::OnScroll(Control*, int, int position) {
  Relayout();
  // The bar's range goes up to the line count, past the last possible first line, so the position
  // is clamped.
  first_ = std::clamp(position, 0, std::max(0, int(lines_.size()) - visible_lines()));
  Invalidate();
}

void CODEdit::OnWheel(int delta) { ScrollTo(first_ - delta * 3); }

bool CODEdit::OnKeyDown(int key, int) {
  switch (key) {
    case kKeyUp: ScrollTo(first_ - 1); return true;
    case kKeyDown: ScrollTo(first_ + 1); return true;
    case kKeyPageUp: ScrollTo(first_ - visible_lines()); return true;
    case kKeyPageDown: ScrollTo(first_ + visible_lines()); return true;
    case kKeyHome: ScrollTo(0); return true;
    // The line count lies past the end; ScrollTo clamps it to the last full view.
    case kKeyEnd: ScrollTo(line_count()); return true;
    case kKeyTab:
      if (parent()) parent()->FocusNext();
      return true;
    default: return false;
  }
}

void CODEdit::Paint(Canvas& dc) {
  Relayout();
  const Rect& r = rect();
  if (r.empty()) return;
  Color frame = HasFocus() ? Rgb(128, 128, 128) : Rgb(56, 56, 56);
  for (int i = 0; i < kFrame; ++i) dc.Frame(r.Inset(i, i, i, i), frame);
  Rect area = TextArea(bar_needed_);
  if (area.w <= 4 || area.h <= 4) return;
  buffer_.EnsureSize(area.w, area.h);
  if (!buffer_.valid()) return;
  Rect local{0, 0, area.w, area.h};
  buffer_.Fill(local, Rgb(0, 0, 0));
  int lh = line_height();
  // A line cut by the bottom edge is drawn too, so this can be one more than visible_lines().
  for (size_t i = size_t(first_), y = 0; i < lines_.size() && int(y) < area.h; ++i, y += size_t(lh))
    for (const TextRun& run : lines_[i].runs)
      buffer_.DrawText(*font_, run.text, {run.x, int(y), area.w - run.x, lh}, text_color_);
  dc.Draw(buffer_, local, area.x, area.y);
}

}  // namespace kv
