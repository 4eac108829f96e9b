/*
 * Draws a button from three skin pictures and sends a command when a press is released inside it.
 * Mouse capture marks the press in progress: it is taken on mouse down, and a release without it
 * is ignored. While it is held, moves switch the pressed look as the cursor leaves and returns.
 */
#include "ui/bitmap_button.h"

#include "platform/timers.h"
#include "ui/ui_hooks.h"

namespace kv {

CODBitmapButton::CODBitmapButton(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {}

void CODBitmapButton::LoadBitmaps(std::string_view normal, std::string_view pressed, std::string_view hover) {
  normal_ = LoadSkinBitmap(normal, kSkinIconBound);
  pressed_img_ = LoadSkinBitmap(pressed, kSkinIconBound);
  hover_img_ = LoadSkinBitmap(hover, kSkinIconBound);
  Invalidate();
}

void CODBitmapButton::Paint(Canvas& dc) {
  // Pressed wins over hover, and a pressed or hover picture that did not load falls back to the
  // normal one.
  const SkinBitmap& img = pressed_ ? pressed_img_ : hover_ ? hover_img_ : normal_;
  const SkinBitmap& shown = img ? img : normal_;
  if (shown) dc.Draw(*shown, {0, 0, rect().w, rect().h}, rect().x, rect().y);
}

void CODBitmapButton::OnMouseDown(int, int) {
  pressed_ = true;
  SetCapture(true);
  Invalidate();
}

void CODBitmapButton::OnMouseMove(int x, int y) {
  if (HasCapture()) pressed_ = rect().Contains(x, y);
  OnMouseEnter();
}

void CODBitmapButton::OnMouseEnter() {
  hover_ = true;
  // Hover ends when the cursor has left, checked on a timer as the cursor
  // may leave the window without a move over the dialog.
  if (!Timers().Running(this, 1))
    Timers().Set(this, 1, 50, [this](int) {
      if (!CursorInside()) OnMouseLeave();
    });
  Invalidate();
}

void CODBitmapButton::OnMouseLeave() {
  hover_ = false;
  Timers().Kill(this, 1);
  Invalidate();
}

void CODBitmapButton::OnMouseUp(int x, int y) {
  if (!HasCapture()) return;
  SetCapture(false);
  bool click = pressed_ && rect().Contains(x, y) && enabled();
  pressed_ = false;
  Invalidate();
  // The command goes out last, so no member is touched after it.
  if (click) {
    PlayInterfaceSound(1);
    SendCommand();
  }
}

}  // namespace kv
