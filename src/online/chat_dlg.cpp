/*
 * Hosts the chat panel on a dialog as large as the launcher window and drives it from the dialog's
 * own loop. OnInitDialog builds the pane, ModalBegin opens it and IdleHook passes ticks on to it;
 * the last two use pane_ unchecked, so it must be built first. Only the done button is handled as
 * a command here.
 */
#include "online/chat_dlg.h"

#include "base/launcher.h"
#include "content/text_table.h"
#include "platform/font.h"
#include "online/chat_pane.h"
#include "online/server_lists.h"
#include "ui/blend_button.h"
#include "ui/named_dialogs.h"
#include "ui/ui_hooks.h"

namespace kv {

CChatDlg::CChatDlg(CDialog* parent, ServerLists& lists, std::function<std::string()> player_name)
    : CDlgBase(0, parent), lists_(lists), player_name_(std::move(player_name)) {
  set_no_wait(1);  // the chat connection is polled on every pass
}

CChatDlg::~CChatDlg() = default;

bool CChatDlg::OnInitDialog() {
  if (!CDlgBase::OnInitDialog()) return false;
  SetHeading("head_room");
  const int w = Launcher().launcher_width, h = Launcher().launcher_height;
  // With h = 600 the pane covers y 105 to 540, clear of the done button, which starts at 555.
  pane_ = std::make_unique<CKVChatPane>(*this, Rect{20, 105, w - 40, h - 105 - 60}, lists_, player_name_);
  auto* done = Add<CODBlendBtn>(kIdDone, Rect{w - 20 - 110, h - 45, 110, 28}, TextByNumber(247));
  done->SetFont(12, kWeightBold);
  done->SetFrame(true);
  return true;
}

void CChatDlg::ModalBegin() { pane_->Open(); }

int CChatDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

void CChatDlg::IdleHook() { pane_->Idle(); }

void CChatDlg::OnCommand(int id, Control* from) {
  if (id == kIdDone) {
    EndDialog(kIdOk);
    return;
  }
  CDlgBase::OnCommand(id, from);
}

void RegisterChatDialogs(std::function<std::string()> player_name) {
  RegisterNamedDialog("chat", [player_name](CDlgBase& parent) {
    CChatDlg dlg(&parent, TheServerLists(), player_name);
    dlg.DoModal();
  });
}

}  // namespace kv
