/*
 * Asks for one line of text under a message drawn straight onto the dialog. The message, the
 * starting text and the hidden flag must be set before the dialog opens, since OnInitDialog copies
 * the last two into the edit control; OnOK copies the typed text back.
 */
#include "ui/input_dlg.h"

#include "content/text_table.h"
#include "platform/font.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/ui_hooks.h"

namespace kv {

CInputDlg::CInputDlg(CDialog* parent) : CDlgPopupBase(0, parent) {}

bool CInputDlg::OnInitDialog() {
  PlacePopup(400, 190);
  edit_ = Add<CInputEdit>(1001, Rect{10, 128, 370, 25});
  edit_->set_hidden(hidden_);
  edit_->SetText(text_);
  edit_->SetColors(ColorFromTable(ColourByName("INPUT_TEXT_COLOR")), Rgb(0, 0, 0));
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const SkinBitmap& strip = MainButtonStrip().bitmap();
  int y = 158;
  // The buttons stand 10 pixels either side of the middle, 200. Their height is capped at 190 -
  // 158 - 2 = 30, which keeps them inside the popup.
  auto* ok = Add<CODBlendBtn>(kIdOk, Rect{200 - 10 - bw, y, bw, std::min(bh, 190 - y - 2)}, TextByNumber(280));
  auto* cancel = Add<CODBlendBtn>(kIdCancel, Rect{210, y, bw, std::min(bh, 190 - y - 2)}, TextByNumber(251));
  for (CODBlendBtn* b : {ok, cancel}) b->SetFont(12, kWeightHeavy);
  if (strip) {
    ok->SetStripImage(bw, bh, 22, strip);
    cancel->SetStripImage(bw, bh, 14, strip);
  }
  SetFocus(edit_);
  return true;
}

void CInputDlg::PaintExtras(Canvas& mem, const Rect&) {
  Rect box{10, 10, 370, 118};
  mem.Fill(box, ColorFromTable(ColourByName("INPUT_BG_COLOR")));
  auto font = Font::Get("Arial", 18, kWeightHeavy);
  mem.DrawText(*font, message_, box, ColorFromTable(ColourByName("INPUT_TEXT_COLOR")),
               kTextCenter | kTextVCenter | kTextWordWrap);
}

int CInputDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

void CInputDlg::OnOK() {
  if (edit_) text_ = edit_->text();
  EndDialog(kIdOk);
}

}  // namespace kv
