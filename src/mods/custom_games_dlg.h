// The custom games dialog: installed mods merged with the mod server's
// catalogue, with server and player counts, and the buttons to activate,
// deactivate, install, refresh and visit a mod's web site.
#pragma once
#include "mods/mod_registry.h"
#include "ui/dlg_base.h"

namespace kv {

class CODBlendBtn;
class CModListCtrl;
class CODListCtrl;

class CCustomGamesDlg : public CDlgBase {
 public:
  enum Id : int {
    kIdList = 1100,
    kIdActivate = 1101,
    kIdInstall = 1102,
    kIdVisit = 1103,
    kIdRefresh = 1104,
    kIdDeactivate = 1105,
  };

  explicit CCustomGamesDlg(CDialog* parent = nullptr);
  ~CCustomGamesDlg() override;

  CODListCtrl* list() const;
  // The record of the selected row, or nullptr.
  ModRecord* SelectedMod() const;
  // The dialog's own records (copies of the registry's, merged with the catalogue).
  ModRecord* records() const { return records_; }

  void Refresh();
  void Install();
  void Activate();
  void Deactivate();
  void VisitSite();
  // Refills the list from the dialog's records, sorts it and selects the first row.
  void Fill();
  void UpdateButtons();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnNotify(int id, int code, Control* from) override;

 private:
  void Sort();
  CODBlendBtn* button(int id) const;

  CModListCtrl* list_ = nullptr;
  ModRecord* records_ = nullptr;
};

// Runs the dialog over `parent`, flying open from `button` when given.
void RunCustomGamesDialog(CDlgBase& parent, Control* button);

}  // namespace kv
