// The create-server dialog (CCreateServerDlg): server name, maximum players,
// join password, map and whether the server is dedicated, with the advanced
// server options behind its Advanced button; and what its OK starts: a
// listen server inside the launcher's engine, or the dedicated server kvds
// as a process of its own, after which the launcher ends.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "hosting/hosting_idle.h"
#include "hosting/server_setup.h"
#include "ui/dlg_base.h"

namespace kv {

class CBorderLessEdit;
class CODBlendCheckBox;
class CODListBox;

struct CreateServerContext {
  bool lan = false;
  // The name the server-name box starts with (the player's name).
  std::string player_name;
  // The owner's idle tick (the browser document's master fetch), run while
  // the dialogs are open.
  std::function<void()> owner_tick;
};

class CCreateServerDlg : public CDlgBase {
 public:
  enum Id : int {
    kIdName = 1200,
    kIdMaxPlayers = 1201,
    kIdPassword = 1202,
    kIdMaps = 1203,
    kIdDedicated = 1204,
    kIdAdvanced = 1205,
    kIdRememberPassword = 1206,
    kIdNameLabel = 1210,
    kIdMaxPlayersLabel = 1211,
    kIdPasswordLabel = 1212,
    kIdMapLabel = 1213,
  };

  CCreateServerDlg(CreateServerContext context, CDialog* parent);

  // Filled when the dialog closes with OK.
  const ServerChoices& choices() const { return choices_; }
  // The maps offered, in list order.
  const std::vector<std::string>& map_list() const { return map_list_; }

  CBorderLessEdit* name_box() const { return name_; }
  CBorderLessEdit* max_players_box() const { return max_players_; }
  CBorderLessEdit* password_box() const { return password_; }
  CODListBox* maps() const { return maps_; }
  CODBlendCheckBox* dedicated_box() const { return dedicated_; }
  // The list text of the selected map ("" with none).
  std::string SelectedMapText() const;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnOK() override;
  int StepHook() override;

 private:
  void FillMaps();

  CreateServerContext context_;
  ServerChoices choices_;
  std::vector<std::string> map_list_;
  CBorderLessEdit* name_ = nullptr;
  CBorderLessEdit* max_players_ = nullptr;
  CBorderLessEdit* password_ = nullptr;
  CODListBox* maps_ = nullptr;
  CODBlendCheckBox* dedicated_ = nullptr;
  CODBlendCheckBox* remember_password_ = nullptr;
  HostingIdle idle_;
};

// The engine's part of a listen server: the console text is sent, one
// forced frame runs, and the engine is started or resumed in front (through
// the main menu's activation, else as the menu's pending engine command)
// and given the text again. False when the engine could not be started: it
// is unloaded and the launcher shown again.
bool StartListenServer(const ServerChoices& choices, bool lan);

// The dedicated server: the engine is shut down and unloaded, kvds started
// (a failure is said on screen), and the launcher asked to quit either way,
// as there is no engine left to go back to. True when kvds runs.
bool StartDedicatedFromLauncher(const ServerChoices& choices, bool lan);

// At start-up: a dedicated server a launcher started and that still runs
// (the record names it with its start time) is offered to be stopped.
void OfferToStopDedicatedServer();

// The whole of Create server: "disconnect" to the engine, the dialog over
// `owner`, then the server it asks for. True when a server was started.
bool RunCreateServerDialog(CDlgBase& owner, const CreateServerContext& context);

}  // namespace kv
