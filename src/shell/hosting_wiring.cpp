#include "shell/hosting_wiring.h"

#include <cstdio>
#include <cstdlib>

#include "browser/browser_ui.h"
#include "browser/net_game_dlg.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "config/config_file.h"
#include "content/text_table.h"
#include "hosting/create_server_dlg.h"
#include "ui/named_dialogs.h"

namespace kv {

namespace {

void RunCreateServer(CDlgBase& parent, bool lan) {
  CreateServerContext context;
  context.lan = lan;
  context.player_name = PlayerName();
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

void RunUserInfo(CDlgBase& parent) {
  const UserInfoAccess access = LauncherUserInfoAccess();
  CInfoDescription description;
  if (!LoadUserInfoScript(description, access)) {
    ShowText(0, 1501);
    return;
  }
  RunUserInfoDialog(parent, nullptr, description, access);
}

}  // namespace

UserInfoAccess LauncherUserInfoAccess() {
  UserInfoAccess a;
  a.get_variable = [](const std::string& name) {
    return GetConfigVariable(CurrentConfigFile(), KeyNames{}, name);
  };
  a.set_variable = [](const std::string& name, const std::string& value, bool setinfo) {
    return SetConfigVariable(CurrentConfigFile(), ConfigKeyNames(), name, value, setinfo);
  };
  a.sensitivity = [] {
    auto value = GetConfigVariable(CurrentConfigFile(), KeyNames{}, "sensitivity");
    return value ? static_cast<float>(std::atof(value->c_str())) : 3.0f;
  };
  a.set_sensitivity = [](float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    SetConfigVariable(CurrentConfigFile(), ConfigKeyNames(), "sensitivity", text, false);
  };
  return a;
}

void WireHostingDialogs() {
  SetCreateServerRunner(RunCreateServer);
  RegisterNamedDialog("createserver", [](CDlgBase& parent) { RunCreateServer(parent, false); });
  RegisterNamedDialog("advanced", [](CDlgBase& parent) { RunAdvancedServerOptions(parent); });
  RegisterNamedDialog("userinfo", RunUserInfo);
}

}  // namespace kv
