#include "ui/borderless_edit.h"

#include <algorithm>

#include "base/utf8.h"

#include "ui/dialog.h"

namespace kv {

CBorderLessEdit::CBorderLessEdit(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 12);
}

void CBorderLessEdit::SetText(std::string text) {
  all_selected_ = false;
  text = ToUtf8(text);
  text.resize(Utf8Fit(text, limit_));
  caret_ = text.size();
  Control::SetText(std::move(text));
}

std::string CBorderLessEdit::DisplayText() const {
  return hidden_ ? std::string(Utf8Length(text()), '*') : text();
}

void CBorderLessEdit::Paint(Canvas& dc) {
  const Rect& r = rect();
  dc.Fill(r, background_);
  std::string shown = DisplayText();
  // The caret as a byte offset of what is shown (stars are one byte each).
  const size_t caret = hidden_ ? Utf8Length(std::string_view(text()).substr(0, caret_)) : caret_;
  Rect inner = r.Inset(3, 0, 3, 0);
  // Keep the caret in view: drop leading characters of a long line.
  size_t first = 0;
  while (first < caret && font_->TextWidth(std::string_view(shown).substr(first, caret - first)) > inner.w - 2)
    first = Utf8Next(shown, first);
  std::string_view visible = std::string_view(shown).substr(first);
  Color color = text_color_;
  if (all_selected_) {
    // Marked text: inverted colours behind and in the text.
    dc.Fill({inner.x, r.y + 2, std::min(inner.w, font_->TextWidth(visible) + 1), r.h - 4}, text_color_);
    color = background_;
  }
  dc.DrawText(*font_, visible, inner, color, kTextVCenter);
  if (HasFocus()) {
    int cx = inner.x + font_->TextWidth(visible.substr(0, caret - first));
    dc.VLine(cx, r.y + 4, r.bottom() - 5, text_color_);
  }
}

bool CBorderLessEdit::OnText(const std::string& typed) {
  std::string t = all_selected_ ? std::string() : text();
  if (all_selected_) caret_ = 0;
  all_selected_ = false;
  // Whole characters only: one that would pass the byte limit is not typed.
  const std::string chars = ToUtf8(typed);
  for (size_t i = 0; i < chars.size();) {
    const size_t next = Utf8Next(chars, i);
    const std::string_view ch = std::string_view(chars).substr(i, next - i);
    i = next;
    if (static_cast<unsigned char>(ch[0]) < 32 || ch[0] == 127 || t.size() + ch.size() > limit_) continue;
    t.insert(caret_, ch);
    caret_ += ch.size();
  }
  size_t caret = caret_;
  Control::SetText(std::move(t));
  caret_ = caret;
  return true;
}

bool CBorderLessEdit::OnKeyDown(int key, int mods) {
  if ((mods & kModCtrl) && (key == 'a' || key == 'A')) {
    SelectAll();
    return true;
  }
  // Shift, Ctrl and the other keys that type nothing and move nothing keep
  // the selection, so a capital typed over a marked text replaces it.
  if (key == kKeyOther) return false;
  std::string t = text();
  if (all_selected_ && (key == kKeyBackspace || key == kKeyDelete)) {
    t.clear();
    caret_ = 0;
    key = kKeyNone;
  }
  if (key != kKeyNone && !(key >= 32 && key < 127)) all_selected_ = false;
  switch (key) {
    case kKeyNone: break;
    case kKeyBackspace:
      if (caret_ > 0) {
        const size_t start = Utf8Prev(t, caret_);
        t.erase(start, caret_ - start);
        caret_ = start;
      }
      break;
    case kKeyDelete:
      if (caret_ < t.size()) t.erase(caret_, Utf8Next(t, caret_) - caret_);
      break;
    case kKeyLeft: caret_ = Utf8Prev(t, caret_); break;
    case kKeyRight: caret_ = Utf8Next(t, caret_); break;
    case kKeyHome: caret_ = 0; break;
    case kKeyEnd: caret_ = t.size(); break;
    default: return key >= 32 && key < 127;  // typed characters arrive as text
  }
  size_t caret = caret_;
  Control::SetText(std::move(t));
  caret_ = caret;
  return true;
}

bool CInputEdit::OnKeyDown(int key, int mods) {
  if (key == kKeyEnter) {
    if (parent()) parent()->OnCommand(kIdOk, nullptr);
    return true;
  }
  return CBorderLessEdit::OnKeyDown(key, mods);
}

}  // namespace kv
