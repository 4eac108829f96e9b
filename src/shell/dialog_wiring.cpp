#include "shell/dialog_wiring.h"

#include "browser/browser_wiring.h"
#include "browser/multi_select_dlg.h"
#include "browser/player_config.h"
#include "shell/chat_wiring.h"
#include "shell/custom_games_wiring.h"
#include "shell/hosting_wiring.h"
#include "shell/main_menu.h"
#include "ui/gallery_dlg.h"
#include "config/config_dialogs.h"

namespace kv {

// Each subsystem that owns dialogs adds its registration call here, one line each.
void WireDialogs() {
  RegisterKitDialogs();
  WireCustomGamesDialogs();
  WireBrowserDialogs();  // the multiplayer button runs RunMultiplayerDialog
  SetMenuDialog(MenuDialog::kMultiplayer, RunMultiplayerDialog);
  WireConfigDialogs();
  SetMenuDialog(MenuDialog::kConfigure, [](CDlgBase& menu, Control* button) { RunConfigureDlg(menu, button); });
  WireChatDialogs();
  WireHostingDialogs();
}

}  // namespace kv
