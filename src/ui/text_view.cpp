#include "ui/text_view.h"

#include <algorithm>

namespace kv {

CODEdit::CODEdit(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 12);
}

void CODEdit::SetText(std::string text) {
  Control::SetText(std::move(text));
  wrapped_ = false;
  first_ = 0;
}

void CODEdit::SetFont(std::string_view face, int size, int weight) {
  font_ = Font::Get(face, size, weight);
  wrapped_ = false;
  Invalidate();
}

void CODEdit::Rewrap() {
  if (wrapped_) return;
  lines_ = font_->WrapLines(text(), TextArea().w);
  wrapped_ = true;
}

int CODEdit::line_count() {
  Rewrap();
  return int(lines_.size());
}

int CODEdit::visible_lines() const { return std::max(1, TextArea().h / std::max(1, font_->LineHeight())); }

void CODEdit::ScrollTo(int line) {
  int last = std::max(0, line_count() - visible_lines());
  first_ = std::clamp(line, 0, last);
  Invalidate();
}

bool CODEdit::OnKeyDown(int key, int) {
  switch (key) {
    case kKeyUp: ScrollTo(first_ - 1); return true;
    case kKeyDown: ScrollTo(first_ + 1); return true;
    case kKeyPageUp: ScrollTo(first_ - visible_lines()); return true;
    case kKeyPageDown: ScrollTo(first_ + visible_lines()); return true;
    case kKeyHome: ScrollTo(0); return true;
    case kKeyEnd: ScrollTo(line_count()); return true;
    default: return false;
  }
}

void CODEdit::Paint(Canvas& dc) {
  Rewrap();
  const Rect& r = rect();
  dc.Fill(r.Inset(2, 2, 2, 2), Rgb(0, 0, 0));
  dc.Frame(r, HasFocus() ? Rgb(255, 180, 24) : frame_color_, 2);
  Rect area = TextArea();
  int lh = std::max(1, font_->LineHeight());
  int y = area.y;
  for (size_t i = size_t(first_); i < lines_.size() && y + lh <= area.bottom(); ++i, y += lh)
    dc.DrawText(*font_, lines_[i], {area.x, y, area.w, lh}, text_color_);
  // A thin position mark on the right shows where in the text the view is.
  int total = int(lines_.size()), shown = visible_lines();
  if (total > shown) {
    int track = r.h - 8;
    int h = std::max(10, track * shown / total);
    int top = r.y + 4 + (track - h) * first_ / std::max(1, total - shown);
    dc.Fill({r.right() - 6, top, 3, h}, frame_color_);
  }
}

}  // namespace kv
