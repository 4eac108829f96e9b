/*
 * Runs the modal room picker and the small dialog it opens for a new room. OnInitDialog fetches
 * the rooms through client_, Fill turns them into rows through the two filters, and the pick
 * leaves as a name in chosen_. The create dialog only collects two strings; Create checks them,
 * then picks the room of that name or has the client make one. kIdOk with an empty chosen_
 * therefore means that no listed room was picked, as after a failed fetch.
 */
#include "online/chat_rooms_dlg.h"

#include <algorithm>

#include "base/utf8.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "online/chat_client.h"
#include "platform/settings_store.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/list_ctrl.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

constexpr int kTextJoin = 760;
constexpr int kTextBadPassword = 763;
constexpr int kTextNotCreated = 768;
constexpr int kRoomNameMax = 63;

CODBlendBtn* AddTextButton(CDialog& d, int id, const Rect& r, const std::string& caption) {
  auto* b = d.Add<CODBlendBtn>(id, r, caption);
  b->SetFont(12, kWeightBold);
  b->SetFrame(true);
  return b;
}

}  // namespace

// Rows of two lines: the room's name and user count, its topic below.
class CRoomListCtrl : public CODListCtrl {
 public:
  using CODListCtrl::CODListCtrl;

 protected:
  void DrawRow(Canvas& dc, const Rect& r, int index, const ListRow& row) override {
    const bool selected = (row.flags & kRowSelected) != 0;
    dc.Fill(r, selected ? selected_fill() : background());
    const Color text = selected ? selected_text_color() : text_color();
    // The lower half takes an odd pixel: height 30 splits into 15 and 15, height 31 into 15 and
    // 16, so no strip stays undrawn.
    const int half = r.h / 2;
    const Rect top{r.x, r.y, r.w, half}, bottom{r.x, r.y + half, r.w, r.h - half};
    if (row.cells.size() > 0) DrawCellText(dc, CellRect(top, 0), row.cells[0], text);
    if (row.cells.size() > 1) DrawCellText(dc, CellRect(top, 1), row.cells[1], text);
    if (row.cells.size() > 2) {
      Rect topic = CellRect(bottom, 0);
      // The topic starts at column 0 but runs to the row's right edge: with r.x 10, r.w 400 and
      // topic.x 12 the width is 398, ending at 410.
      topic.w = r.w - topic.x + r.x;
      DrawCellText(dc, topic.Inset(8, 0, 0, 0), row.cells[2], Rgb(150, 150, 150));
    }
    (void)index;
  }
};

CODListCtrl* CChatRoomsDlg::list() const { return list_; }

CChatRoomsDlg::CChatRoomsDlg(CChatClient& client, CDialog* parent) : CDlgPopupBase(0, parent), client_(client) {}

bool CChatRoomsDlg::OnInitDialog() {
  PlacePopup(440, 370);
  show_permanent_ = ReadSettingInt("Settings", "Show Permanent", 1) != 0;
  show_user_created_ = ReadSettingInt("Settings", "Show User-Created", 1) != 0;
  // Written straight back, so that both keys exist in the store with their default of 1 even
  // before the first change.
  WriteSettings();

  list_ = Add<CRoomListCtrl>(kIdList, Rect{15, 15, 410, 250});
  list_->AddColumn(TextByNumber(133), 150);
  list_->AddColumn(TextByNumber(134), 75);
  list_->SetRowHeight(30);
  permanent_ = Add<CODBlendCheckBox>(kIdPermanent, Rect{15, 275, 200, 20}, TextByNumber(423));
  user_created_ = Add<CODBlendCheckBox>(kIdUserCreated, Rect{225, 275, 200, 20}, TextByNumber(424));
  permanent_->SetChecked(show_permanent_);
  user_created_->SetChecked(show_user_created_);
  for (CODBlendCheckBox* c : {permanent_, user_created_}) c->SetBackgroundBrush(Rgb(56, 56, 56));
  AddTextButton(*this, kIdOk, Rect{15, 320, 125, 28}, TextByNumber(kTextJoin));
  AddTextButton(*this, kIdCreate, Rect{157, 320, 125, 28}, TextByNumber(252));
  AddTextButton(*this, kIdCancel, Rect{300, 320, 125, 28}, TextByNumber(251));
  SetFocus(list_);

  Invalidate();
  RedrawAll();  // the fetch below takes a while: show the dialog first
  if (!client_.FetchRoomList()) {
    // Closed first, so the reason is not said over an empty list.
    chosen_.clear();
    EndDialog(kIdOk);
    ShowText(0, 351);
    return true;
  }
  client_.SetCurrentRoom(nullptr);
  Fill();
  return true;
}

// Rebuilds the rows from the rooms the client already holds, without a new fetch, so a filter
// click shows at once. Each row carries its CChatRoom pointer, which OnOK casts back, so the rooms
// must outlive the rows. The selection returns to the first row, or to -1 when the filters leave
// none.
void CChatRoomsDlg::Fill() {
  rows_ = RoomsDialogRows(client_.rooms(), show_permanent_, show_user_created_, LoadPermanentRooms());
  list_->RemoveAllRows();
  for (CChatRoom* r : rows_) list_->AddRow(r, {r->name, std::to_string(r->users), r->topic});
  list_->Select(rows_.empty() ? -1 : 0);
  list_->EnsureVisible(0);
  Invalidate();
}

void CChatRoomsDlg::WriteSettings() {
  WriteSettingInt("Settings", "Show Permanent", show_permanent_ ? 1 : 0);
  WriteSettingInt("Settings", "Show User-Created", show_user_created_ ? 1 : 0);
}

void CChatRoomsDlg::PaintExtras(Canvas& mem, const Rect& client) { mem.Frame(client, Rgb(128, 128, 128)); }

int CChatRoomsDlg::StepHook() {
  RunBackgroundStep();
  client_.Poll();
  return 0;
}

void CChatRoomsDlg::OnCommand(int id, Control* from) {
  // Either box re-reads both flags. They reach the settings store when OnOK or OnCancel calls
  // WriteSettings, not here.
  if (id == kIdPermanent || id == kIdUserCreated) {
    show_permanent_ = permanent_->checked();
    show_user_created_ = user_created_->checked();
    Fill();
    return;
  }
  if (id == kIdCreate) {
    Create();
    return;
  }
  CDlgPopupBase::OnCommand(id, from);
}

void CChatRoomsDlg::OnNotify(int id, int code, Control*) {
  if (id == kIdList && code == kNotifyDoubleClick) OnOK();
}

// A double click in the list ends here too. Without a selection row 0 is taken, and a row that
// holds no room gives an empty name.
void CChatRoomsDlg::OnOK() {
  const int row = list_->selected() >= 0 ? list_->selected() : 0;
  const auto* room = static_cast<const CChatRoom*>(list_->RowData(row));
  chosen_ = room ? room->name : "";
  WriteSettings();
  EndDialog(kIdOk);
}

void CChatRoomsDlg::OnCancel() {
  WriteSettings();
  EndDialog(kIdCancel);
}

// A cancelled dialog, an empty name or a bad password returns with the room list still open; from
// the lookup by name on, each path closes it.
void CChatRoomsDlg::Create() {
  CCreateRoomDlg dlg(this);
  if (dlg.DoModal() != kIdOk) return;
  std::string name(Utf8Prefix(dlg.name(), kRoomNameMax));
  if (name.empty()) {
    ShowText(0, 55);
    return;
  }
  const std::string& password = dlg.password();
  if (!password.empty() && !ValidRoomPassword(password)) {
    ShowText(0, kTextBadPassword);
    return;
  }
  // A name that exists already counts as a pick, even if the filters hide that room, and the typed
  // password goes no further.
  if (CChatRoom* existing = client_.rooms().FindByName(name)) {
    list_->Select(list_->FindData(existing));
    chosen_ = existing->name;
    WriteSettings();
    EndDialog(kIdOk);
    return;
  }
  // The password travels inside the request text: name Den and password abc give "Den -pass abc".
  const std::string request = password.empty() ? name : name + " -pass " + password;
  // Only a result above 0 counts as created, and only then is the chat server connected to.
  // chosen_ is emptied either way.
  const bool created = client_.CreateRoom(request) > 0;
  if (created) client_.ConnectToCurrentChatServer();
  chosen_.clear();
  EndDialog(kIdOk);
  if (!created) ShowText(0, kTextNotCreated);
}

CCreateRoomDlg::CCreateRoomDlg(CDialog* parent) : CDlgPopupBase(0, parent) {}

bool CCreateRoomDlg::OnInitDialog() {
  PlacePopup(360, 200);
  name_edit_ = Add<CInputEdit>(1200, Rect{15, 40, 330, 22});
  password_edit_ = Add<CInputEdit>(1201, Rect{15, 100, 330, 22});
  name_edit_->set_limit(kRoomNameMax);
  password_edit_->set_limit(31);
  password_edit_->set_hidden(true);
  for (CBorderLessEdit* e : {name_edit_, password_edit_}) e->SetColors(Rgb(255, 255, 255), Rgb(0, 0, 0));
  AddTextButton(*this, kIdOk, Rect{60, 150, 110, 28}, TextByNumber(280));
  AddTextButton(*this, kIdCancel, Rect{190, 150, 110, 28}, TextByNumber(251));
  SetFocus(name_edit_);
  return true;
}

void CCreateRoomDlg::PaintExtras(Canvas& mem, const Rect& client) {
  mem.Frame(client, Rgb(128, 128, 128));
  auto font = Font::Get("Arial", 12, kWeightBold);
  mem.DrawText(*font, TextByNumber(152), Rect{15, 18, 330, 20}, Rgb(255, 180, 24), kTextVCenter);
  mem.DrawText(*font, TextByNumber(293), Rect{15, 78, 330, 20}, Rgb(255, 180, 24), kTextVCenter);
}

int CCreateRoomDlg::StepHook() {
  RunBackgroundStep();
  return 0;
}

// The texts are copied out before the dialog ends, because Create reads them after DoModal has
// returned.
void CCreateRoomDlg::OnOK() {
  name_ = name_edit_->text();
  password_ = password_edit_->text();
  EndDialog(kIdOk);
}

}  // namespace kv
