#include "shell/dialog_wiring.h"

#include "shell/custom_games_wiring.h"
#include "ui/gallery_dlg.h"

namespace kv {

// Each subsystem that owns dialogs adds its registration call here, one line each.
void WireDialogs() {
  RegisterKitDialogs();
  WireCustomGamesDialogs();
}

}  // namespace kv
