#include "ui/borderless_edit.h"

#include <algorithm>

#include "ui/dialog.h"

namespace kv {

CBorderLessEdit::CBorderLessEdit(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 12);
}

void CBorderLessEdit::SetText(std::string text) {
  all_selected_ = false;
  if (text.size() > limit_) text.resize(limit_);
  caret_ = text.size();
  Control::SetText(std::move(text));
}

std::string CBorderLessEdit::DisplayText() const { return hidden_ ? std::string(text().size(), '*') : text(); }

void CBorderLessEdit::Paint(Canvas& dc) {
  const Rect& r = rect();
  dc.Fill(r, background_);
  std::string shown = DisplayText();
  Rect inner = r.Inset(3, 0, 3, 0);
  // Keep the caret in view: drop leading characters of a long line.
  size_t first = 0;
  while (first < caret_ && font_->TextWidth(std::string_view(shown).substr(first, caret_ - first)) > inner.w - 2) ++first;
  std::string_view visible = std::string_view(shown).substr(first);
  Color color = text_color_;
  if (all_selected_) {
    // Marked text: inverted colours behind and in the text.
    dc.Fill({inner.x, r.y + 2, std::min(inner.w, font_->TextWidth(visible) + 1), r.h - 4}, text_color_);
    color = background_;
  }
  dc.DrawText(*font_, visible, inner, color, kTextVCenter);
  if (HasFocus()) {
    int cx = inner.x + font_->TextWidth(visible.substr(0, caret_ - first));
    dc.VLine(cx, r.y + 4, r.bottom() - 5, text_color_);
  }
}

bool CBorderLessEdit::OnText(const std::string& typed) {
  std::string t = all_selected_ ? std::string() : text();
  if (all_selected_) caret_ = 0;
  all_selected_ = false;
  for (char ch : typed) {
    if (static_cast<unsigned char>(ch) < 32 || t.size() >= limit_) continue;
    t.insert(t.begin() + long(caret_), ch);
    ++caret_;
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
      if (caret_ > 0) t.erase(--caret_, 1);
      break;
    case kKeyDelete:
      if (caret_ < t.size()) t.erase(caret_, 1);
      break;
    case kKeyLeft: caret_ = caret_ > 0 ? caret_ - 1 : 0; break;
    case kKeyRight: caret_ = std::min(t.size(), caret_ + 1); break;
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
