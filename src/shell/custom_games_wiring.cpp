/*
 * Gives the custom games dialog two ways in through one runner: the menu button passes itself
 * along, the named route passes null.
 */
#include "shell/custom_games_wiring.h"

#include "mods/custom_games_dlg.h"
#include "shell/main_menu.h"
#include "ui/named_dialogs.h"

namespace kv {

void WireCustomGamesDialogs() {
  SetMenuDialog(MenuDialog::kCustomGame, [](CDlgBase& menu, Control* button) { RunCustomGamesDialog(menu, button); });
  RegisterNamedDialog("customgames", [](CDlgBase& parent) { RunCustomGamesDialog(parent, nullptr); });
}

}  // namespace kv
