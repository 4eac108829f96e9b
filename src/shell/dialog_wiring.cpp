#include "shell/dialog_wiring.h"

namespace kv {

// Each subsystem that owns dialogs adds its registration call here, one line each.
void WireDialogs() {
}

}  // namespace kv
