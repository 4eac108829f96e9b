/*
 * Shows a fixed-size popup with a message, a count of elapsed seconds and a Cancel button.
 * OnInitDialog records the start time, IdleHook asks for a repaint when the whole second changes,
 * and PaintExtras draws the count and remembers it.
 */
#include "ui/wait_dlg.h"

#include <memory>

#include "content/skin.h"
#include "content/text_table.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "ui/blend_button.h"

namespace kv {

namespace {
constexpr int kWidth = 300, kHeight = 140;
}  // namespace

CWaitDlg::CWaitDlg(std::string text, CDialog* parent) : CDlgPopupBase(0, parent), text_(std::move(text)) {}

bool CWaitDlg::OnInitDialog() {
  PlacePopup(kWidth, kHeight);
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  auto* cancel = Add<CODBlendBtn>(kIdCancel, Rect{(kWidth - bw) / 2, kHeight - 16 - bh, bw, bh}, TextByNumber(251));
  if (const SkinBitmap& strip = MainButtonStrip().bitmap()) cancel->SetStripImage(bw, bh, 14, strip);
  SetFocus(cancel);
  opened_ = MonotonicSeconds();
  return true;
}

// Only PaintExtras updates shown_seconds_, so the requests go on until the new second is painted.
// The cast drops fractions: 1.9 seconds still counts as 1.
void CWaitDlg::IdleHook() {
  const int seconds = static_cast<int>(MonotonicSeconds() - opened_);
  if (seconds != shown_seconds_) Invalidate();
}

void CWaitDlg::PaintExtras(Canvas& mem, const Rect&) {
  shown_seconds_ = static_cast<int>(MonotonicSeconds() - opened_);
  auto font = Font::Get("Arial", 14, kWeightBold);
  const Color colour = ColorFromTable(ColourByName("PROMPT_TEXT_COLOR"));
  mem.DrawText(*font, text_, {12, 14, kWidth - 24, 48}, colour, kTextCenter | kTextWordWrap | kTextVCenter);
  mem.DrawText(*font, FormatText(2109, {static_cast<long long>(shown_seconds_)}), {12, 62, kWidth - 24, 20}, colour,
               kTextCenter | kTextVCenter);
}

}  // namespace kv
