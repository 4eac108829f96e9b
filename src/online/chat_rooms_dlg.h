// The rooms dialog of the chat panel (choose a room to join, or create
// one) and the create-room dialog it opens.
#pragma once
#include <string>
#include <vector>

#include "ui/dlg_base.h"

namespace kv {

class CChatClient;
class CODBlendCheckBox;
class CODListCtrl;
class CRoomListCtrl;
class CBorderLessEdit;
struct CChatRoom;

// Run it modally, then read chosen(). The list is fetched while the dialog opens, and a failed
// fetch also ends it with OK and an empty choice.
class CChatRoomsDlg : public CDlgPopupBase {
 public:
  CChatRoomsDlg(CChatClient& client, CDialog* parent);
  // After OK: the room to change to ("" for none).
  const std::string& chosen() const { return chosen_; }
  // Defined in the .cpp because CRoomListCtrl is incomplete here, and its conversion to the base
  // class needs the full type.
  CODListCtrl* list() const;
  // The shown rows, in order.
  const std::vector<CChatRoom*>& rows() const { return rows_; }

  static constexpr int kIdList = 1100;
  static constexpr int kIdPermanent = 1101;
  static constexpr int kIdUserCreated = 1102;
  static constexpr int kIdCreate = 1103;

 protected:
  bool OnInitDialog() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;
  int StepHook() override;
  void OnCommand(int id, Control* from) override;
  void OnNotify(int id, int code, Control* from) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Fill();
  void WriteSettings();
  void Create();

  // Held by reference, so the client must outlive the dialog.
  CChatClient& client_;
  // The control pointers stay null until OnInitDialog has created the controls.
  CRoomListCtrl* list_ = nullptr;
  CODBlendCheckBox* permanent_ = nullptr;
  CODBlendCheckBox* user_created_ = nullptr;
  bool show_permanent_ = true, show_user_created_ = true;
  // Points into the client's room list and owns nothing. Fill renews it.
  std::vector<CChatRoom*> rows_;
  std::string chosen_;
};

// Only collects the two texts. Checking them and creating the room is left to
// CChatRoomsDlg::Create.
class CCreateRoomDlg : public CDlgPopupBase {
 public:
  explicit CCreateRoomDlg(CDialog* parent);
  const std::string& name() const { return name_; }
  const std::string& password() const { return password_; }
  CBorderLessEdit* name_edit() const { return name_edit_; }
  CBorderLessEdit* password_edit() const { return password_edit_; }

 protected:
  bool OnInitDialog() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;
  int StepHook() override;
  void OnOK() override;

 private:
  // Empty until OnOK copies the fields, so a cancelled dialog leaves them empty.
  std::string name_, password_;
  CBorderLessEdit* name_edit_ = nullptr;
  CBorderLessEdit* password_edit_ = nullptr;
};

}  // namespace kv
