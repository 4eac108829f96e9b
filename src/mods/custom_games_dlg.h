// The custom games dialog: installed mods merged with the mod server's
// catalogue, with server and player counts, and the buttons to activate,
// deactivate (back to the edition), install, remove, refresh and visit a
// mod's web site. The active game is marked.
#pragma once
#include <string>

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
    kIdRemove = 1106,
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
  // Deletes the selected mod's folder, after a question that names it.
  void Remove();
  // Refills the list from the dialog's records, sorts it and selects `keep`'s row (else the first).
  void Fill(const ModRecord* keep = nullptr);
  void UpdateButtons();

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnNotify(int id, int code, Control* from) override;
  void PaintExtras(Canvas& mem, const Rect& client) override;

 private:
  void Sort();
  // Reads the game folders again, and says once which ones are passed over.
  void Rescan();
  // Makes `to` the active game and says so (text `told`), or says why not.
  void Switch(const ModRecord* to, int told);
  CODBlendBtn* button(int id) const;

  std::string Note() const;

  CModListCtrl* list_ = nullptr;
  int note_top_ = 0;
  ModRecord* records_ = nullptr;
};

// Installs `mod` with the download notice, the download window and the
// prompts the player answers; on success the mod is active.
struct ModInstallReport;
ModInstallReport InstallWithWindows(CDialog* parent, ModRecord* mod);
// Fetches the catalogue and installs the custom game of folder `gamedir`
// from it (joining a server of a game not installed); true when installed.
bool InstallCustomGameFromCatalogue(CDialog* parent, const std::string& gamedir);

// Runs the dialog over `parent`, flying open from `button` when given.
void RunCustomGamesDialog(CDlgBase& parent, Control* button);

}  // namespace kv
