// CMultiSelectDlg: the multiplayer selection dialog the main menu opens:
// internet, spectator, chat and LAN games, quick join, the player's
// profile and controls, the running game, the web page.
#pragma once
#include "browser/browser_ui.h"

namespace kv {

class CMultiSelectDlg : public CBrowserDlgBase {
 public:
  enum Id : int {
    kIdBrowse = 1100,
    kIdSpectate,
    kIdChat,
    kIdLan,
    kIdQuick,
    kIdCustomise,
    kIdControls,
    kIdResume,
    kIdDisconnect,
    kIdWebPage,
    kIdDone = kIdOk,
  };

  explicit CMultiSelectDlg(CDialog* parent);

  // The web page button: opens text 417 when it is an http or https
  // address; anything else shows text 90.
  static bool OpenWebPage();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnCancel() override { Done(kIdCancel); }
  void IdleHook() override;

 private:
  // Leaves for the main menu (asking first when a game is in progress),
  // ending the dialog with `result`.
  void Done(int result = kIdOk);
  void RunSub(CBrowserDlgBase& sub, Control* button);
};

// The main menu's multiplayer button runs this.
void RunMultiplayerDialog(CDlgBase& menu, Control* button);

}  // namespace kv
