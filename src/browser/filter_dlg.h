// CFilterDialog: edits the stored filters of the dialog that opened it
// (internet or spectator games; each keeps its own section).
#pragma once
#include <string>

#include "browser/filter_choices.h"
#include "ui/dlg_base.h"

namespace kv {

class CODBlendCheckBox;
class CODComboBox;
class CBorderLessEdit;

// The ping limit list: its entries drawn as "%i ms".
class CODPingComboBox;

class CFilterDialog : public CDlgBase {
 public:
  enum Id : int {
    kIdResponded = 1400,
    kIdPing,
    kIdPingList,
    kIdFull,
    kIdEmpty,
    kIdFavorites,
    kIdGame,
    kIdGameList,
    kIdMap,
    kIdMapName,
    kIdOs,
    kIdDedicated,
    kIdSecure,
    kIdProxiesOnly,
    kIdNoProxies,
    kIdTitle,
    kIdRecent,
  };

  CFilterDialog(CDialog* parent, std::string section, bool spectator = false);

  const FilterChoices& choices() const { return choices_; }
  CODBlendCheckBox* box(int id) const;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnOK() override;
  int StepHook() override;

 private:
  void ShowChoices();
  void ReadBoxes();

  std::string section_;
  bool spectator_;
  FilterChoices choices_;
  CODComboBox* ping_list_ = nullptr;
  CODComboBox* game_list_ = nullptr;
  CBorderLessEdit* map_name_ = nullptr;
};

}  // namespace kv
