// Stand-in until the main menu lands: start-up ends cleanly straight away.
#include "shell/main_menu.h"

namespace kv {
int RunMainMenu() { return 0; }
}  // namespace kv
