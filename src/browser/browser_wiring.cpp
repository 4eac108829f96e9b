#include "browser/browser_wiring.h"

#include "base/launcher.h"
#include "browser/browser_ui.h"
#include "browser/multi_select_dlg.h"
#include "ui/named_dialogs.h"

namespace kv {

namespace {

// A dialog opened by name runs as the multiplayer button would run it:
// with the browser marked open.
template <class Run>
NamedDialogOpener BrowserOpener(Run run) {
  return [run](CDlgBase& parent) {
    const bool was_open = Launcher().browser_open;
    Launcher().browser_open = true;
    run(parent);
    Launcher().browser_open = was_open;
  };
}

}  // namespace

void WireBrowserDialogs() {
  InstallBrowserPrompts();
  RegisterNamedDialog("multiplayer", BrowserOpener([](CDlgBase& parent) { RunMultiplayerDialog(parent, nullptr); }));
}

}  // namespace kv
