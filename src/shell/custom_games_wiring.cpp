#include "shell/custom_games_wiring.h"

#include "browser/join.h"
#include "mods/custom_games_dlg.h"
#include "ui/dialog.h"
#include "shell/main_menu.h"
#include "ui/named_dialogs.h"

namespace kv {

void WireCustomGamesDialogs() {
  SetMenuDialog(MenuDialog::kCustomGame, [](CDlgBase& menu, Control* button) { RunCustomGamesDialog(menu, button); });
  // Joining a server of a custom game that is not installed fetches it first.
  SetJoinInstallHook([](const std::string& dir) {
    return InstallCustomGameFromCatalogue(CDialog::Stack().empty() ? nullptr : CDialog::Stack().back(), dir);
  });
  RegisterNamedDialog("customgames", [](CDlgBase& parent) { RunCustomGamesDialog(parent, nullptr); });
}

}  // namespace kv
