/*
 * Builds, lays out and paints a modal message box whose type number picks the buttons and extras.
 * The setters only store values, and OnInitDialog turns them into controls, so size, check box
 * text and check box state must be set before the dialog runs. Painting then measures from the
 * placed controls. The static Show wraps the whole cycle for the prompt hook and maps the dialog
 * result to a prompt answer.
 */
#include "ui/prompt_dlg.h"

#include <cstdio>

#include "content/messages.h"
#include "content/text_table.h"
#include "platform/font.h"
#include "ui/blend_button.h"
#include "ui/check_box.h"
#include "ui/ui_hooks.h"

namespace kv {
namespace {

constexpr int kIdCheck = 1000;
constexpr size_t kMessageMax = 4095;
constexpr size_t kLineMax = 511;
constexpr int kTextYes = 2403;
constexpr int kTextNo = 2404;

}  // namespace

CPromptDlg::CPromptDlg(int type, CDialog* parent) : CDlgPopupBase(0, parent), type_(type) {
  // Only a default height: SetSize replaces it, table adjustment included.
  height_ = 160 + TextNumber(488, 0);
}

void CPromptDlg::SetMessage(std::string text) {
  if (text.size() > kMessageMax) text.resize(kMessageMax);
  message_ = std::move(text);
  Invalidate();
}

void CPromptDlg::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void CPromptDlg::SetTitle(std::string title) {
  if (title.size() > kLineMax) title.resize(kLineMax);
  title_ = std::move(title);
}

void CPromptDlg::SetCheckboxText(std::string text) {
  if (text.size() > kLineMax) text.resize(kLineMax);
  check_text_ = std::move(text);
}

bool CPromptDlg::OnInitDialog() {
  PlacePopup(width_, height_);
  int cell_w, bh;
  ButtonStrip::ButtonSize(&cell_w, &bh);
  // Layout entry 494 widens the buttons; their cells stretch with them.
  int bw = TextNumber(494, 0) != 0 ? cell_w + 30 : cell_w;
  const SkinBitmap& strip = MainButtonStrip().bitmap();
  // The button row is centred 30 pixels above the bottom edge.
  int mid = width_ / 2, y = height_ - 30 - bh / 2;
  bool yes_no = type_ == kPromptKindYesNo;
  ok_ = Add<CODBlendBtn>(kIdOk, Rect{0, y, bw, bh}, TextByNumber(yes_no ? kTextYes : 280));
  cancel_ = Add<CODBlendBtn>(kIdCancel, Rect{mid + 10, y, bw + TextNumber(488, 1), bh},
                             TextByNumber(yes_no ? kTextNo : 251));
  if (strip) {
    // The strip is cut by cell_w, not bw, because the bitmap's cells keep their size when the
    // buttons are widened.
    ok_->SetStripImage(cell_w, bh, 22, strip);
    cancel_->SetStripImage(cell_w, bh, 14, strip);
  }
  // With width 320 and bw 100, a lone OK spans 110 to 210; in a pair OK spans 40 to 140 and the
  // other button starts at 170.
  if (type_ & 1) {
    ok_->SetRect({mid - bw / 2, y, bw, bh});
    cancel_->Show(false);
  } else {
    ok_->SetRect({mid - 20 - bw, y, bw, bh});
  }
  check_ = Add<CODBlendCheckBox>(kIdCheck, Rect{15, height_ - 50 - 18, width_ - 30, 18}, check_text_);
  check_->SetBackgroundBrush(ColorFromTable(ColourByName("PROMPT_BG_COLOR")));
  check_->SetChecked(check_state_ != 0);
  check_->Show(type_ < 0);
  SetFocus(ok_);
  return true;
}

void CPromptDlg::PaintExtras(Canvas& mem, const Rect& client) {
  bool titled = type_ < 0 && !title_.empty();
  if (titled) {
    auto title_font = Font::Get("Arial", 18, kWeightHeavy);
    mem.DrawText(*title_font, title_, {15, 0, client.w - 30, 40}, ColorFromTable(ColourByName("PROMPT_TITLE_COLOR")),
                 kTextCenter | kTextVCenter);
  }
  auto font = Font::Get("Arial", message_points_, kWeightHeavy);
  int top = titled ? 55 : 15;
  // The text ends above the buttons (and the check box when it is shown):
  // a long message's last whole line never runs into them.
  int bottom = ok_ ? ok_->rect().y - 6 : client.h - 40;
  // At height 160 the check box starts at 92, so the text ends at 88 or higher; under a title it
  // gets at most 33 pixels.
  if (check_ && check_->visible()) bottom = std::min(bottom, check_->rect().y - 4);
  Rect box{15, top, client.w - 30, std::max(0, bottom - top)};
  // Word-wrapped and clipped to the box; a long message is not scrolled.
  mem.DrawText(*font, message_, box, ColorFromTable(ColourByName("PROMPT_TEXT_COLOR")),
               (text_format_ & (kTextCenter | kTextRight)) | kTextWordWrap | kTextVCenter);
}

// The engine gets one frame per pass; the prompt's own input is never starved.
int CPromptDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

void CPromptDlg::OnCommand(int id, Control* from) {
  if (id == kIdCheck) {
    // Copied at each click, so checkbox_state() reads the member and needs no control.
    check_state_ = check_->checked() ? 1 : 0;
    return;
  }
  CDlgPopupBase::OnCommand(id, from);
}

int CPromptDlg::Show(int kind, const std::string& text) {
  CPromptDlg dlg(kind);
  dlg.SetMessage(text);
  int result = dlg.DoModal();
  // A negative result counts as no answer: the text goes to stderr instead, and the caller gets
  // the refusing reply, even for an OK-only kind.
  if (result < 0) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return kind == kPromptKindYesNo ? kPromptNo : kPromptCancel;
  }
  if (kind == kPromptKindYesNo) return result == kIdOk ? kPromptYes : kPromptNo;
  return result == kIdOk ? kPromptOk : kPromptCancel;
}

void InstallPromptHook() { SetPromptHook(&CPromptDlg::Show); }

}  // namespace kv
