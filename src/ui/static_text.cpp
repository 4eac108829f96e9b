#include "ui/static_text.h"

namespace kv {

CODStatic::CODStatic(CDialog* parent, int id, const Rect& rect, std::string text) : Control(parent, id, rect) {
  SetText(std::move(text));
  SetFont(11);
}

void CODStatic::SetFont(int size, int weight) {
  font_ = Font::Get("Arial", size, weight);
  Invalidate();
}

void CODStatic::Paint(Canvas& dc) { dc.DrawText(*font_, text(), rect(), color_, flags_); }

}  // namespace kv
