#include "shell/hosting_wiring.h"

#include "browser/browser_ui.h"
#include "browser/net_game_dlg.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "config/profile.h"
#include "config/set_info_runner.h"
#include "content/text_table.h"
#include "hosting/create_server_dlg.h"
#include "hosting/user_info_access.h"
#include "ui/named_dialogs.h"

namespace kv {

namespace {

void RunCreateServer(CDlgBase& parent, bool lan) {
  CreateServerContext context;
  context.lan = lan;
  context.player_name = Profile() ? Profile()->config.name : PlayerName();
  // The internet games dialog's work goes on behind the hosting dialogs:
  // its master fetch, and the chat room it may hold.
  if (auto* net = dynamic_cast<CNetGameDlg*>(&parent)) {
    context.owner_tick = [net] {
      if (net->doc()) net->doc()->TickMasterFetch();
      if (ChatRoomPane* chat = net->chat_rooms()) chat->Idle();
    };
  }
  RunCreateServerDialog(parent, context);
}

// 0 when user.scr cannot be read (said on screen), else the dialog's result.
int RunUserInfo(CDlgBase& parent, Control* button, bool write_record) {
  const UserInfoAccess access = ProfileUserInfoAccess(write_record);
  CInfoDescription description;
  if (!LoadUserInfoScript(description, access)) {
    ShowText(0, 1501);
    return 0;
  }
  return RunUserInfoDialog(parent, button, description, access) ? kIdOk : kIdCancel;
}

}  // namespace

void WireHostingDialogs() {
  SetCreateServerRunner(RunCreateServer);
  // The profile dialog keeps the record and writes it on its own OK.
  SetSetInfoRunner([](CDlgBase& parent, Control* button) { return RunUserInfo(parent, button, false); });
  RegisterNamedDialog("createserver", [](CDlgBase& parent) { RunCreateServer(parent, false); });
  RegisterNamedDialog("createserverlan", [](CDlgBase& parent) { RunCreateServer(parent, true); });
  RegisterNamedDialog("advanced", [](CDlgBase& parent) { RunAdvancedServerOptions(parent); });
  // Opened on its own, nothing else would write the sensitivity.
  RegisterNamedDialog("userinfo", [](CDlgBase& parent) { RunUserInfo(parent, nullptr, true); });
}

}  // namespace kv
