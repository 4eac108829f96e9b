// One place where start-up hands every subsystem the chance to register its
// dialogs with the main menu (SetMenuDialog) and by name (RegisterNamedDialog).
#pragma once

namespace kv {

void WireDialogs();

}  // namespace kv
