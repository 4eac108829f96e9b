// The chat rooms on a dialog of their own: the chat panel under the
// "head_room" heading with a done button. "-opendialog chat" opens it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "ui/dlg_base.h"

namespace kv {

class CKVChatPane;
class ServerLists;

class CChatDlg : public CDlgBase {
 public:
  CChatDlg(CDialog* parent, ServerLists& lists, std::function<std::string()> player_name);
  ~CChatDlg() override;
  CKVChatPane* pane() const { return pane_.get(); }

  static constexpr int kIdDone = 4750;

 protected:
  bool OnInitDialog() override;
  void ModalBegin() override;
  int StepHook() override;
  void IdleHook() override;
  void OnCommand(int id, Control* from) override;

 private:
  ServerLists& lists_;
  std::function<std::string()> player_name_;
  std::unique_ptr<CKVChatPane> pane_;
};

// Registers "chat" for "-opendialog"; `player_name` gives the name the
// player chats under.
void RegisterChatDialogs(std::function<std::string()> player_name);

}  // namespace kv
