/*
 * Tries an engine frame on each pass and remembers that one ran, so the launcher window is
 * restored once, not repeatedly.
 */
#include "hosting/hosting_idle.h"

#include "engine/engine.h"
#include "platform/window.h"
#include "ui/dialog.h"

namespace kv {

int HostingIdle::Step() {
  if (RunEngineFrame(0) != 0 && !HostFlags().hidden) {
    engine_ran_ = true;
    return 1;
  }
  if (engine_ran_ && HostFlags().app_active) {
    engine_ran_ = false;
    MainWindow().Show();
    MainWindow().Raise();
    CDialog::RedrawAll();
  }
  return 0;
}

}  // namespace kv
