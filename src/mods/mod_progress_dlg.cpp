/*
 * Shows the popup windows for refreshing the mod list or its counts and for downloading a mod,
 * plus the notice put up before a download. Neither popup uses a worker thread: the dialog loop
 * calls IdleHook, which advances the run or transfer by one Tick and closes the window when that
 * reports the end. The download window draws its heading and status from a view object shared with
 * its creator, and holds the download itself by reference, so the download must outlive the
 * window.
 */
#include "mods/mod_progress_dlg.h"

#include <algorithm>

#include "content/file_system.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/settings_store.h"
#include "ui/blend_button.h"
#include "ui/prompt_dlg.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

constexpr int kWidth = 300, kHeight = 200;

CODBlendBtn* AddCancel(CDialog* dlg) {
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  auto* b = dlg->Add<CODBlendBtn>(kIdCancel, Rect{(kWidth - bw) / 2, kHeight - 20 - bh, bw, bh}, TextByNumber(251));
  // The strip is applied only when the skin supplies a bitmap.
  if (const SkinBitmap& strip = MainButtonStrip().bitmap()) b->SetStripImage(bw, bh, 14, strip);
  return b;
}

void DrawLine(Canvas& mem, const std::string& text, int y, int h, int size, Color color) {
  if (text.empty()) return;
  auto font = Font::Get("Arial", size, kWeightBold);
  mem.DrawText(*font, text, {12, y, kWidth - 24, h}, color, kTextCenter | kTextWordWrap | kTextVCenter);
}

}  // namespace

// --- refresh window ----------------------------------------------------------

CModRefreshDlg::CModRefreshDlg(Mode mode, ServerLists& lists, ModRecord** list, CDialog* parent)
    : CDlgPopupBase(0, parent), mode_(mode), lists_(lists), list_(list) {}

bool CModRefreshDlg::OnInitDialog() {
  PlacePopup(kWidth, kHeight);
  SetFocus(AddCancel(this));
  // Nothing will answer: the window goes before the reason is said, rather
  // than waiting under it to be cancelled.
  if (mode_ == kList ? !list_run_.Begin(lists_) : !count_run_.Begin(lists_, list_)) {
    // close_ marks a run that never began, so IdleHook neither ticks it nor adds a second message
    // about a cut.
    close_ = true;
    EndDialog(kIdOk);
    ShowMessage(0, mode_ == kList ? list_run_.message() : count_run_.message());
  }
  return true;
}

int CModRefreshDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

// Tick returns false when the run is over. The window is ended before a cut is reported, so the
// message does not appear on top of it, and the ended() test keeps later idle calls from reporting
// again.
void CModRefreshDlg::IdleHook() {
  if (ended()) return;
  bool going = !close_ && (mode_ == kList ? list_run_.Tick() : count_run_.Tick());
  if (going) return;
  EndDialog(kIdOk);
  if (!close_) {
    std::string cut = ModCutMessage(mode_ == kList, mode_ == kList ? list_run_.cut() : count_run_.cut());
    if (!cut.empty()) ShowMessage(0, cut);
  }
}

void CModRefreshDlg::PaintExtras(Canvas& mem, const Rect&) {
  DrawLine(mem, TextByNumber(541), 20, 90, 16, ColorFromTable(ColourByName("PROMPT_TEXT_COLOR")));
}

// --- download window ---------------------------------------------------------

CModDownloadDlg::CModDownloadDlg(ModDownload& download, std::shared_ptr<ModDownloadView> view, CDialog* parent)
    : CDlgPopupBase(0, parent), download_(download), view_(std::move(view)) {}

bool CModDownloadDlg::OnInitDialog() {
  PlacePopup(kWidth, kHeight);
  cancel_ = AddCancel(this);
  SetFocus(cancel_);
  opened_ = MonotonicSeconds();
  // The transfer waits on the network itself; the loop must not sleep too.
  set_no_wait(1);
  return true;
}

int CModDownloadDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

void CModDownloadDlg::IdleHook() {
  if (ended()) return;
  const bool going = download_.Tick(10);
  const double seconds = MonotonicSeconds() - opened_;
  std::string elapsed = seconds >= 1 ? FormatText(518, {seconds}) : std::string();
  // Bytes, total, speed and time left while the transfer runs.
  const double got = static_cast<double>(download_.received()), total = static_cast<double>(download_.expected());
  // The speed is the average since the window opened, not the current rate. With 30 of 90 MiB
  // after 10 seconds it is 3072 KiB/s, leaving 20 seconds. Requiring some bytes and a full second
  // keeps both divisions away from zero.
  if (!download_.transfer_finished() && got > 0 && seconds >= 1) {
    const double speed = got / seconds;
    // A total of 0 means the size is not known, so the other text leaves out total and time left.
    // The max holds the time at 0 when more arrives than was announced.
    elapsed = total > 0 ? FormatText(2334, {got / 1048576.0, total / 1048576.0, speed / 1024.0,
                                            std::max(0.0, (total - got) / speed)})
                        : FormatText(2335, {got / 1048576.0, speed / 1024.0});
  }
  // Repainting only when the text differs avoids redrawing the window on every idle call.
  if (elapsed != elapsed_) {
    elapsed_ = elapsed;
    Invalidate();
  }
  // Any ending other than an installed mod closes with kIdCancel, so callers needing the reason
  // must ask the download for its outcome.
  if (!going) {
    EndDialog(download_.outcome() == ModDownload::Outcome::kInstalled ? kIdOk : kIdCancel);
    return;
  }
  // shown_ is the copy last drawn; comparing against it catches status changes made through the
  // shared view.
  if (view_->status != shown_) {
    shown_ = view_->status;
    Invalidate();
  }
}

void CModDownloadDlg::OnCommand(int id, Control* from) {
  if (id == kIdCancel) return OnCancel();
  CDlgPopupBase::OnCommand(id, from);
}

// The download is stopped and its written files removed before the window closes, so nothing is
// left running behind it.
void CModDownloadDlg::OnCancel() {
  download_.Cancel();
  EndDialog(kIdCancel);
}

void CModDownloadDlg::PaintExtras(Canvas& mem, const Rect&) {
  const Color text = ColorFromTable(ColourByName("PROMPT_TEXT_COLOR"));
  DrawLine(mem, view_->heading, 12, 30, 16, ColorFromTable(ColourByName("PROMPT_TITLE_COLOR")));
  DrawLine(mem, view_->status, 44, 76, 11, text);
  DrawLine(mem, elapsed_, 122, 18, 11, text);
}

// --- download notice ---------------------------------------------------------

bool ShowDownloadNotice(CDialog* parent, const std::string& game) {
  int prompt = ReadSettingInt("Settings", "Download Prompt", 1);
  // Writing the value straight back puts the default into the settings when none was stored.
  WriteSettingInt("Settings", "Download Prompt", prompt);
  // Any stored value but 1 skips the notice and lets the download go ahead.
  if (prompt != 1) return true;
  auto text = LoadFile("download.txt");
  // Without the notice text the answer is no, which stops the install instead of going on
  // unannounced.
  if (!text) return false;
  CPromptDlg dlg(-2, parent);
  dlg.SetMessage(*text);
  dlg.SetSize(500, 450);
  dlg.SetTextFormat(0);
  dlg.SetMessageFontSize(11);
  dlg.SetTitle(game.empty() ? TextByNumber(543) : FormatText(2322, {game}));
  dlg.SetCheckboxText(TextByNumber(546));
  dlg.SetCheckboxState(0);
  if (dlg.DoModal() != kIdOk) return false;
  // The checkbox counts only together with OK; refusing the notice leaves it on for next time.
  if (dlg.checkbox_state()) WriteSettingInt("Settings", "Download Prompt", 0);
  return true;
}

}  // namespace kv
