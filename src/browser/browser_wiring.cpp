#include "browser/browser_wiring.h"

#include "base/launcher.h"
#include "browser/browser_ui.h"
#include "browser/filter_dlg.h"
#include "browser/lan_dlg.h"
#include "browser/multi_select_dlg.h"
#include "browser/net_game_doc.h"
#include "browser/net_game_dlg.h"
#include "browser/player_info_dlg.h"
#include "browser/watch_service.h"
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
  StartWatchService();
  RegisterNamedDialog("multiplayer", BrowserOpener([](CDlgBase& parent) { RunMultiplayerDialog(parent, nullptr); }));
  RegisterNamedDialog("internet", BrowserOpener([](CDlgBase& parent) { CNetGameDlg(&parent).DoModal(); }));
  RegisterNamedDialog("spectator", BrowserOpener([](CDlgBase& parent) { CSpecGameDlg(&parent).DoModal(); }));
  RegisterNamedDialog("lan", BrowserOpener([](CDlgBase& parent) { CLan(&parent).DoModal(); }));
  RegisterNamedDialog("filter", BrowserOpener([](CDlgBase& parent) { CFilterDialog(&parent, "Settings").DoModal(); }));
  // The first server of the saved list, asked for its players and rules.
  RegisterNamedDialog("details", BrowserOpener([](CDlgBase& parent) {
    DocOptions options;
    CNetGameDoc doc(options);
    if (doc.servers) doc.RefreshOne(doc.servers);
    CPlayerInfoDlg(&parent, doc.servers).DoModal();
  }));
}

}  // namespace kv
