/*
 * Draws a two-state box with its caption and turns mouse and Space input into a toggle that sends
 * the control's command. A press takes the capture, moves keep the pressed look in step with the
 * cursor, and the release decides. Both input paths flip the state before the command goes out, so
 * its handler reads the new value; SetChecked sends no command.
 */
#include "ui/check_box.h"

#include "platform/font.h"
#include "ui/ui_hooks.h"

namespace kv {

CODBlendCheckBox::CODBlendCheckBox(CDialog* parent, int id, const Rect& rect, std::string caption)
    : CODBlendBtn(parent, id, rect, std::move(caption)) {
  // Entries must follow the order of Image, which indexes images_ in Paint.
  static const char* const kNames[kImages] = {"cb_empty", "cb_checked", "cb_over", "cb_down", "cb_disabled"};
  for (int i = 0; i < kImages; ++i) images_[i] = LoadSkinBitmap(kNames[i], kSkinIconBound);
  CODBlendCheckBox::SetFont(12, kWeightNormal);
}

void CODBlendCheckBox::SetFont(int size, int weight) {
  (void)size;
  font_ = Font::Get("Arial", 12, weight);
  bold_ = Font::Get("Arial", 11, weight);
  Invalidate();
}

void CODBlendCheckBox::SetChecked(bool on) {
  checked_ = on;
  Invalidate();
}

void CODBlendCheckBox::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (background_brush()) dc.Fill(r, *background_brush());
  // The first true test wins, so the hover image appears only on an unchecked box.
  Image which = !enabled() ? kDisabled : pressed_ ? kDown : checked_ ? kChecked : CursorInside() ? kOver : kEmpty;
  int box_w = 0;
  if (const SkinBitmap& img = images_[which]) {
    box_w = img->width();
    dc.Draw(*img, img->bounds(), r.x, r.y + (r.h - img->height()) / 2);
  } else {
    // Without the skin the box is drawn plainly so the state stays visible.
    box_w = 13;
    Rect box{r.x, r.y + (r.h - 13) / 2, 13, 13};
    dc.Frame(box, enabled() ? Rgb(192, 192, 192) : Rgb(56, 56, 56));
    if (checked_) dc.Fill(box.Inset(3, 3, 3, 3), enabled() ? text_focused_ : Rgb(56, 56, 56));
  }
  Color c = enabled() ? (HasFocus() ? text_focused_ : text_normal_) : Rgb(56, 56, 56);
  unsigned flags = word_wrap_ ? kTextWordWrap | kTextVCenter : kTextVCenter;
  dc.DrawText(*font_, text(), {r.x + box_w + 5, r.y, r.w - box_w - 5, r.h}, c, flags);
}

void CODBlendCheckBox::OnMouseDown(int, int) {
  if (!enabled()) return;
  pressed_ = true;
  SetCapture(true);
  Invalidate();
}

void CODBlendCheckBox::OnMouseMove(int x, int y) {
  if (HasCapture()) pressed_ = rect().Contains(x, y);
  Invalidate();
}

void CODBlendCheckBox::OnMouseUp(int x, int y) {
  // Without the capture no press began here, so a release that merely ends over the box is
  // ignored. One dragged off plays the sound but keeps the state.
  if (!HasCapture()) return;
  SetCapture(false);
  pressed_ = false;
  PlayInterfaceSound(4);
  Invalidate();
  if (enabled() && rect().Contains(x, y)) {
    checked_ = !checked_;
    SendCommand();
  }
}

bool CODBlendCheckBox::OnKeyDown(int key, int) {
  if (key != kKeySpace || !enabled()) return false;
  checked_ = !checked_;
  PlayInterfaceSound(4);
  Invalidate();
  SendCommand();
  return true;
}

}  // namespace kv
