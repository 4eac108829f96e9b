// Dialogs built from an option description script: one control per option,
// eight options to a page with arrows to turn pages. The advanced server
// options dialog (CAdvancedMPDlg) edits "settings.scr" and writes it back
// with "game.cfg"; the user-information dialog (CSetInfoDlg) edits
// "user.scr", the player's mouse sensitivity and the config file's
// user-information variables.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosting/description.h"
#include "hosting/hosting_idle.h"
#include "ui/dlg_base.h"

namespace kv {

class CODStatic;
class CODBitmapButton;
class CBorderLessEdit;

class COptionsDlgBase : public CDlgBase {
 public:
  enum Id : int {
    kIdPageLabel = 1300,
    kIdPrevPage = 1301,
    kIdNextPage = 1302,
    kIdSensitivity = 1303,
    kIdSensitivityLabel = 1304,
    kIdFirstOption = 1400,  // option k: input kIdFirstOption + 2k, label + 1
  };

  struct OptionControl {
    int type = 0;
    Control* input = nullptr;     // none when the type has no control
    CODStatic* label = nullptr;   // every type but BOOL
    DescriptionOption* option = nullptr;
  };

  // The description is the caller's and must outlive the dialog.
  COptionsDlgBase(CDescription& description, CDialog* parent);
  ~COptionsDlgBase() override;

  int page() const { return page_; }
  int page_count() const;
  // False (nothing changes) unless 0 <= n < page_count().
  bool ShowPage(int n);
  // The controls' values into the options.
  void TakeValues();
  const std::vector<OptionControl>& option_controls() const { return rows_; }
  CODStatic* page_label() const { return page_label_; }

  // The idle tick of the dialog's owner (the browser document's master
  // fetch), run on every pass while the dialog is open.
  void set_owner_tick(std::function<void()> tick) { owner_tick_ = std::move(tick); }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnOK() override;
  int StepHook() override;
  // Top of option row 0 of a page.
  virtual int FirstRowTop() const = 0;
  // After TakeValues on OK: store what the dialog edits.
  virtual void Commit() = 0;

  CDescription& description_;

 private:
  void BuildControls();
  void FreeControls();

  std::vector<OptionControl> rows_;
  CODStatic* page_label_ = nullptr;
  int page_ = 0;
  HostingIdle idle_;
  std::function<void()> owner_tick_;
};

// The advanced server options: OK writes "game.cfg" and "settings.scr" in
// the current game directory.
class CAdvancedMPDlg : public COptionsDlgBase {
 public:
  CAdvancedMPDlg(CServerDescription& description, CDialog* parent);

 protected:
  int FirstRowTop() const override { return 140; }
  void Commit() override;
};

// Where the user-information dialog reads and stores what is not in the
// script: the config record's sensitivity and the config file's variables.
struct UserInfoAccess {
  std::function<float()> sensitivity;
  std::function<void(float)> set_sensitivity;
  // Sets one variable in the config file (name, value, setinfo flag).
  std::function<bool(const std::string&, const std::string&, bool)> set_variable;
  // One variable's value from the config file, or nothing.
  std::function<std::optional<std::string>(const std::string&)> get_variable;
};

// The user information: OK stores the sensitivity, sets every option in the
// config file and writes "user.scr" in the current game directory.
class CSetInfoDlg : public COptionsDlgBase {
 public:
  CSetInfoDlg(CInfoDescription& description, UserInfoAccess access, CDialog* parent);
  CBorderLessEdit* sensitivity_box() const { return sensitivity_; }

 protected:
  bool OnInitDialog() override;
  int FirstRowTop() const override;
  void Commit() override;

 private:
  UserInfoAccess access_;
  CBorderLessEdit* sensitivity_ = nullptr;
};

// The create-server dialog's advanced button: loads "settings.scr" (text 457
// when it cannot be read) and shows the dialog over `parent`. True when the
// dialog closed with OK.
bool RunAdvancedServerOptions(CDlgBase& parent, Control* button = nullptr,
                              std::function<void()> owner_tick = nullptr);

// The player profile's set-info button. LoadUserInfoScript reads "user.scr"
// and takes its current values from the config file (false when the script
// cannot be read: the button is disabled); RunUserInfoDialog shows the
// dialog for a loaded script, flying open from `button` when given.
bool LoadUserInfoScript(CInfoDescription& description, const UserInfoAccess& access);
bool RunUserInfoDialog(CDlgBase& parent, Control* button, CInfoDescription& description, UserInfoAccess access);

}  // namespace kv
