// CGalleryDlg: every control of the kit with sample content, opened with
// "-opendialog gallery" so the kit can be looked at, tried and screenshot
// without a subsystem dialog around it. The line at the bottom tells what
// the last control reported.
#pragma once
#include <string>

#include "ui/dlg_base.h"

namespace kv {

class CODComboBox;
class CODEdit;
class CODListBox;
class CODListCtrl;
class CODScrollBar;
class CODSlider;
class CODStatic;
class CODTabCtrl;

class CGalleryDlg : public CDlgBase {
 public:
  // Control numbers, for tests and for anyone driving the gallery.
  enum Id : int {
    kIdTabs = 3000,
    kIdList,
    kIdMaps,
    kIdRenderer,
    kIdName,
    kIdKey,
    kIdBar,
    kIdBarLabel,
    kIdCheck,
    kIdSlider,
    kIdSliderLabel,
    kIdEdit,
    kIdText,
    kIdHelp,
    kIdTextButton,
    kIdDisabled,
    kIdStatus,
  };

  explicit CGalleryDlg(CDialog* parent = nullptr);
  ~CGalleryDlg() override;

  CODListCtrl* list() const { return list_; }
  CODTabCtrl* tabs() const { return tabs_; }
  // What the last control reported, as the status line shows it.
  const std::string& status() const { return status_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnNotify(int id, int code, Control* from) override;
  void OnScroll(Control* from, int code, int position) override;
  int StepHook() override;

 private:
  void FillList(int page);
  void SortList();
  void ShowMenu();
  void SetStatus(std::string text);

  CODTabCtrl* tabs_ = nullptr;
  CODListCtrl* list_ = nullptr;
  CODListBox* maps_ = nullptr;
  CODComboBox* renderer_ = nullptr;
  CODComboBox* name_ = nullptr;
  CODComboBox* key_ = nullptr;
  CODScrollBar* bar_ = nullptr;
  CODStatic* bar_label_ = nullptr;
  CODSlider* slider_ = nullptr;
  CODStatic* slider_label_ = nullptr;
  CODStatic* status_label_ = nullptr;
  CODEdit* text_ = nullptr;
  int page_ = 0;
  std::string status_;
};

// Registers the kit's own dialogs by name: "gallery" and "readme".
void RegisterKitDialogs();

}  // namespace kv
