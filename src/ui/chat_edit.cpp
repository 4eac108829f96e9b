/*
 * Keeps chat messages as laid-out display lines and paints those that fit the pane. The scroll
 * bar's position is the shared view state: it names the first line wanted, while a position equal
 * to the line count means the view follows the end. AddMessage reads that state before it changes
 * the lines and restores it afterwards; wheel and keys move it, and first_visible turns it into
 * the row where painting starts.
 */
#include "ui/chat_edit.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "ui/dialog.h"
#include "ui/scroll_bar.h"

namespace kv {

CODChatEdit::CODChatEdit(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 11);
  lines_.reserve(kMaxLines);
  bar_ = AddChild<CODScrollBar>(0, Rect{}, kRowHeight);
  bar_->Show(false);
  // Needs the scroll bar, which it dereferences, so the bar is created first.
  OnRectChanged();
  Clear();
}

void CODChatEdit::OnRectChanged() {
  const Rect& r = rect();
  bar_->SetRect({r.x + r.w - 19, r.y + 3, 16, std::max(0, r.h - 6)});
  UpdateScrollBar();
}

void CODChatEdit::SetPrivateTarget(std::string name) {
  // Holds for the next message only; AddMessage drops the private mark once that message is laid
  // out.
  private_target_ = std::move(name);
  private_ = true;
}

void CODChatEdit::Clear() {
  lines_.clear();
  bar_->SetRange(0, 100);
  bar_->SetPos(0);
  UpdateScrollBar();
  Invalidate();
}

int CODChatEdit::visible_rows() const {
  // Rounds to the nearest row, so a last row at least half visible counts as shown; a tiny pane
  // still has one.
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(rect().h - 6) / kRowHeight)));
}

int CODChatEdit::first_visible() const { return std::min(std::max(count() - visible_rows(), 0), bar_->pos()); }

void CODChatEdit::UpdateScrollBar() { bar_->Show(scroll_bar_shown()); }

void CODChatEdit::AddMessage(const char* sender, std::string_view text) {
  const bool at_end = lines_.empty() || bar_->pos() == count();
  const MeasureText measure = [this](std::string_view s) { return font_->TextWidth(s); };
  std::vector<ChatDisplayLine> added = LayoutChatMessage(
      sender, text, private_ ? private_target_.c_str() : nullptr, own_name_, rect().w, measure, colours_);
  private_ = false;
  // A message longer than the whole pane keeps its last lines.
  if (added.size() > static_cast<size_t>(kMaxLines))
    added.erase(added.begin(), added.end() - kMaxLines);
  // When room runs out the old lines all go at once. The first test also keeps kMaxLines - count()
  // at 2 or more, so the cast in the second never sees a negative number.
  if (count() > kMaxLines - 2 || added.size() > static_cast<size_t>(kMaxLines - count())) {
    lines_.clear();
    bar_->SetPos(0);
  }
  for (ChatDisplayLine& l : added) lines_.push_back(std::move(l));
  bar_->SetRange(0, count());
  if (at_end) bar_->SetPos(count());
  UpdateScrollBar();
  Invalidate();
}

void CODChatEdit::AddMessageFormatted(const char* sender, std::string_view format,
                                      std::initializer_list<TextArg> args) {
  std::string text = FormatChecked(format, args);
  // Cut after formatting, so the arguments count towards the limit as well.
  if (text.size() > kChatMessageMax) text = ToUtf8Prefix(text, kChatMessageMax);
  AddMessage(sender, text);
}

bool CODChatEdit::OnKeyDown(int key, int) {
  switch (key) {
    case kKeyTab:
      if (parent()) parent()->FocusNext();
      return true;
    case kKeyPageUp:
    case kKeyUp:
      if (first_visible() != 0) {
        bar_->SetPos(0);
        Invalidate();
      }
      return true;
    case kKeyPageDown:
    case kKeyDown: return true;
    default: return false;
  }
}

void CODChatEdit::OnWheel(int delta) {
  if (delta == 0 || !scroll_bar_shown()) return;
  const int last = std::max(0, count() - visible_rows());
  // Three lines per call: with 50 lines and 10 rows, going down from 38 gives 41, clamped to 40,
  // and the position is stored as 50.
  const int to = std::clamp(first_visible() + (delta > 0 ? -3 : 3), 0, last);
  // Back at the end, the view follows new lines again.
  bar_->SetPos(to == last ? count() : to);
  Invalidate();
}

void CODChatEdit::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  const Color frame = HasFocus() ? Rgb(128, 128, 128) : Rgb(56, 56, 56);
  dc.Fill(r, Rgb(0, 0, 0));
  for (int i = 0; i < 3; ++i) dc.Frame(r.Inset(i, i, i, i), frame);
  Rect area = r.Inset(3, 3, 3, 3);
  // Leaves the scroll bar's 16 pixels free.
  if (scroll_bar_shown()) area.w -= 16;
  if (area.empty()) return;
  // Rows go into their own bitmap so that nothing spills over the frame.
  Canvas rows(area.w, area.h);
  if (!rows.valid()) return;
  rows.Fill(Rgb(0, 0, 0));
  for (int i = first_visible(), y = 0; i < count() && y < area.h; ++i, y += kRowHeight) {
    const ChatDisplayLine& l = lines_[static_cast<size_t>(i)];
    int text_x = 2;
    if (l.has_label) {
      rows.DrawText(*font_, l.label, {2, y, std::max(0, l.label_width - 2), kRowHeight}, l.label_color, kTextVCenter);
      text_x = l.label_width + 2;
    }
    rows.DrawText(*font_, l.text, {text_x, y, std::max(0, area.w - text_x), kRowHeight}, l.text_color, kTextVCenter);
  }
  dc.Draw(rows, rows.bounds(), area.x, area.y);
}

}  // namespace kv
