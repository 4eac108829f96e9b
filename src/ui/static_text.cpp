/*
 * Draws a text label, filling its rectangle first unless it is transparent. The setters store the
 * look and invalidate, and Paint applies it.
 */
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

void CODStatic::SetCentred(bool on) {
  // Centring drops the right-align flag, as the two conflict; turning it off does not bring that
  // flag back.
  flags_ = on ? (flags_ & ~unsigned(kTextRight)) | kTextCenter : flags_ & ~unsigned(kTextCenter);
  Invalidate();
}

void CODStatic::SetTransparent(bool on, Color background) {
  transparent_ = on;
  background_ = background;
  Invalidate();
}

void CODStatic::Paint(Canvas& dc) {
  const Rect& r = rect();
  // The dialog has painted its picture under a transparent label already.
  if (!transparent_) dc.Fill(r, background_);
  // The offset moves the left and top edges while right and bottom stay, so the text area shrinks
  // by it.
  Rect text{r.x + dx_, r.y + dy_, r.w - dx_, r.h - dy_};
  dc.DrawText(*font_, this->text(), text, color_, flags_);
}

}  // namespace kv
