// CPlayerInfoDlg: one server's name, address and round trip, its players
// and its rules.
#pragma once
#include "ui/dlg_base.h"

namespace kv {

class CServerInfo;
class CODListCtrl;

class CPlayerInfoDlg : public CDlgBase {
 public:
  enum Id : int { kIdName = 1500, kIdAddress, kIdPing, kIdPlayers, kIdRules, kIdLabels = 1510 };

  CPlayerInfoDlg(CDialog* parent, const CServerInfo* record);

  CODListCtrl* players() const { return players_; }
  CODListCtrl* rules() const { return rules_; }

  // "%ih %02i:%02i" from one hour up, else "%02i:%02i".
  static std::string TimeText(int seconds);

 protected:
  bool OnInitDialog() override;
  int StepHook() override;
  // A right click on a player offers to watch them.
  void OnNotify(int id, int code, Control* from) override;

 private:
  const CServerInfo* record_;
  CODListCtrl* players_ = nullptr;
  CODListCtrl* rules_ = nullptr;
};

}  // namespace kv
