// What the browser's logic needs from the dialogs and the engine around it.
// The launcher's dialogs implement it; headless callers keep the defaults.
#pragma once
#include <string>

namespace kv {

class CRefreshDlg;
class CServerInfo;

class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  // The internet games dialog is open (its list can be redrawn).
  virtual bool DialogOpen() const { return false; }
  virtual void RedrawList() {}
  // The document is about to free or replace the records of its list: a
  // list control showing them must let go of them first.
  virtual void ForgetRecords() {}
  // A refresh run is done with one record (it answered or gave up): the
  // list can show its new values without being filled again.
  virtual void ServerChanged(CServerInfo& s) { (void)s; }
  // The refresh that follows a new master list has ended.
  virtual void UpdateRefreshed() {}
  virtual void SetStatusText(const std::string& text) { (void)text; }
  virtual void RunEngineFrame() {}
  virtual void QueryClientStatus() {}
  // Runs the refresh popup modally until it ends. The default pumps the
  // sockets and ticks it without a display.
  virtual void RunRefreshModal(CRefreshDlg& dlg);
};

// The host used when none is given.
BrowserHost& HeadlessHost();

}  // namespace kv
