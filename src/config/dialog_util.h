// Small builders the configuration dialogs share.
#pragma once
#include <string>

#include "content/skin.h"
#include "content/text_table.h"
#include "platform/font.h"
#include "ui/blend_button.h"
#include "ui/check_box.h"
#include "ui/dlg_base.h"
#include "ui/slider.h"
#include "ui/static_text.h"

namespace kv::cfg {

inline CODBlendBtn* Button(CDialog* d, int id, const Rect& r, const std::string& caption) {
  auto* b = d->Add<CODBlendBtn>(id, r, caption);
  b->SetFont(12, kWeightBold);
  return b;
}
// Help text wraps within its rectangle and takes its colour from the entry named HELP_COLOR; Label
// below is white and has no wrap flag.
inline CODStatic* Help(CDialog* d, int id, const Rect& r, const std::string& text) {
  auto* h = d->Add<CODStatic>(id, r, text);
  h->SetFont(12);
  h->SetColor(ColorFromTable(ColourByName("HELP_COLOR")));
  h->SetFormat(kTextWordWrap | kTextVCenter);
  return h;
}
inline CODStatic* Label(CDialog* d, int id, const Rect& r, const std::string& text, bool bold = false) {
  auto* h = d->Add<CODStatic>(id, r, text);
  h->SetFont(13, bold ? kWeightBold : kWeightNormal);
  h->SetColor(Rgb(255, 255, 255));
  h->SetFormat(kTextVCenter);
  return h;
}
inline CODBlendCheckBox* Check(CDialog* d, int id, const Rect& r, const std::string& caption, bool on) {
  auto* c = d->Add<CODBlendCheckBox>(id, r, caption);
  c->SetChecked(on);
  return c;
}
inline CODSlider* Slider(CDialog* d, int id, const Rect& r, int lo, int hi, int pos) {
  auto* s = d->Add<CODSlider>(id, r);
  // The range goes in first, so that pos is set with lo and hi already in force.
  s->SetRange(lo, hi);
  s->SetPos(pos);
  return s;
}
inline int ButtonWidth() {
  // ButtonSize fills both values through its pointers, so the unused height needs a variable too.
  int w, h;
  ButtonStrip::ButtonSize(&w, &h);
  return w;
}
inline int ButtonHeight() {
  int w, h;
  ButtonStrip::ButtonSize(&w, &h);
  return h;
}

// Runs a sub-dialog modally with the fly transition from its button.
template <class D>
int RunFrom(CDlgBase& parent, Control* button, D& dlg) {
  // A null button means no transition. FlyOpen comes before the modal loop and FlyClose after it,
  // under the same test, so the two calls stay paired. The caller keeps ownership of dlg.
  if (button) parent.FlyOpen(&dlg, button);
  int result = dlg.DoModal();
  if (button) parent.FlyClose();
  return result;
}

}  // namespace kv::cfg
