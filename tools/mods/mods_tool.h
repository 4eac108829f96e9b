// korvane-mods: lists the custom games catalogue with server and player
// counts, installs and removes a mod, and lists the installed ones, with the launcher's
// own code (the same sockets, merge, download and registry as the dialog).
#pragma once
#include <ostream>

namespace kv {

enum ModsToolExit {
  kModsOk = 0,
  kModsInstallFailed = 1,
  kModsUsage = 2,
  kModsNoCatalogue = 3,  // no mod server answered
  kModsUnknown = 4,      // no mod of that name in the catalogue (remove: none installed)
  kModsRefused = 5,      // remove: the base game, the edition or a folder of the launcher
};

int RunModsTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kv
