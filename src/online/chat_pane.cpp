/*
 * Builds the chat controls inside a host dialog and passes traffic both ways between them and the
 * chat client. Typed lines and button clicks reach the client through callbacks that hold the
 * panel's this pointer; the client answers through the ChatPanel methods, which write to the text
 * pane, user list and title. Open makes the client on its first call, and until then SubmitInput,
 * Find, ListRooms and Idle do nothing. Hide leaves the client in place, so a later Open refills
 * the controls from it.
 */
#include "online/chat_pane.h"

#include "base/utf8.h"
#include "content/text_table.h"
#include "online/chat_rooms_dlg.h"
#include "online/server_lists.h"
#include "platform/text_util.h"
#include "platform/wait_cursor.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/chat_edit.h"
#include "ui/dialog.h"
#include "ui/input_dlg.h"
#include "ui/list_box.h"
#include "ui/static_text.h"

namespace kv {

namespace {
constexpr int kTextFindPlayer = 762;
}  // namespace

// The one-line input: Enter runs the line.
class CChatInputEdit : public CBorderLessEdit {
 public:
  CChatInputEdit(CDialog* parent, int id, const Rect& rect, std::function<void()> on_enter)
      : CBorderLessEdit(parent, id, rect), on_enter_(std::move(on_enter)) {
    set_limit(kChatLineMax);
  }
  bool OnKeyDown(int key, int mods) override {
    if (key == kKeyEnter) {
      if (on_enter_) on_enter_();
      return true;
    }
    return CBorderLessEdit::OnKeyDown(key, mods);
  }

 private:
  std::function<void()> on_enter_;
};

// The panel's buttons act by themselves, whatever dialog hosts the panel:
// a click, Enter or Space runs the action; the host sees nothing to route.
class CChatButton : public CODBlendBtn {
 public:
  CChatButton(CDialog* parent, int id, const Rect& rect, std::string caption, std::function<void()> action)
      : CODBlendBtn(parent, id, rect, std::move(caption)), action_(std::move(action)) {}
  bool is_button() const override { return false; }
  void OnMouseUp(int x, int y) override {
    // The test comes before the base handler, which handles the end of the press and may reset the
    // capture and pressed state read here. A release outside the button runs nothing.
    const bool click = HasCapture() && pressed() && rect().Contains(x, y) && enabled();
    CODBlendBtn::OnMouseUp(x, y);
    if (click && action_) action_();
  }
  bool OnKeyDown(int key, int mods) override {
    if ((key == kKeyEnter || key == kKeySpace) && enabled()) {
      if (action_) action_();
      return true;
    }
    return CODBlendBtn::OnKeyDown(key, mods);
  }

 private:
  std::function<void()> action_;
};

CKVChatPane::CKVChatPane(CDialog& host, const Rect& a, ServerLists& lists, std::function<std::string()> player_name,
                         bool find_button)
    : host_(host), lists_(lists), player_name_(std::move(player_name)) {
  // In an area 600 wide and 300 high with both buttons, the text is 300 - 20 - 22 - 12 = 246 high
  // and starts at 26, and the input line starts at 278 and is 600 - 2 * 96 = 408 wide. Rooms then
  // spans 414 to 504 and Find 510 to 600. Without Find the input grows to 504 and Rooms takes the
  // right edge.
  const int users_w = 150, title_h = 20, input_h = 22, gap = 6, button_w = 90;
  const int buttons = find_button ? 2 : 1;
  const int text_h = a.h - title_h - input_h - 2 * gap;
  title_ = host_.Add<CODStatic>(kIdChatTitle, Rect{a.x, a.y, a.w, title_h});
  title_->SetFont(14, kWeightBold);
  title_->SetColor(Rgb(255, 180, 24));
  title_->SetFormat(kTextVCenter);
  const int text_y = a.y + title_h + gap;
  text_ = host_.Add<CODChatEdit>(kIdChatText, Rect{a.x, text_y, a.w - users_w - gap, text_h});
  users_ = host_.Add<CODListBox>(kIdChatUsers, Rect{a.right() - users_w, text_y, users_w, text_h});
  const int input_y = text_y + text_h + gap;
  input_ = host_.Add<CChatInputEdit>(kIdChatInput, Rect{a.x, input_y, a.w - buttons * (button_w + gap), input_h},
                                     [this] { SubmitInput(); });
  input_->SetColors(Rgb(255, 255, 255), Rgb(24, 24, 24));
  rooms_ = host_.Add<CChatButton>(kIdChatRooms,
                                  Rect{a.right() - buttons * button_w - (buttons - 1) * gap, input_y - 2, button_w, input_h + 4},
                                  TextByNumber(761), [this] { ListRooms(); });
  if (find_button)
    find_ = host_.Add<CChatButton>(kIdChatFind, Rect{a.right() - button_w, input_y - 2, button_w, input_h + 4},
                                   TextByNumber(765), [this] { Find(); });
  for (CODBlendBtn* b : {rooms_, find_}) {
    if (!b) continue;
    b->SetFont(12, kWeightBold);
    b->SetFrame(true);
  }
  ShowControls(false);
}

CBorderLessEdit* CKVChatPane::input() const { return input_; }

CKVChatPane::~CKVChatPane() {
  // The client is a member and is destroyed after this body, so its link back is cut first;
  // otherwise it could call a panel that is already half gone.
  if (client_) client_->SetPanel(nullptr);
}

void CKVChatPane::ShowControls(bool on) {
  for (Control* c : std::initializer_list<Control*>{title_, text_, users_, input_, rooms_, find_})
    if (c) c->Show(on);
}

void CKVChatPane::Redraw() {
  host_.Invalidate();
  CDialog::RedrawAll();
}

void CKVChatPane::Open() {
  open_ = true;
  ShowControls(true);
  text_->Clear();
  input_->SetText("");
  host_.SetFocus(input_);
  ShowLine(nullptr, "Korvane Chat\r\n");
  // On a reopen the cleared controls are refilled from the living client, with no new fetch or
  // login.
  if (client_) {
    SetOwnName(client_->user_name());
    RebuildUsers(client_->users());
    client_->RefreshRoomTitle();
    return;
  }
  client_ = std::make_unique<CChatClient>(lists_, player_name_ ? player_name_() : "Player");
  client_->SetPanel(this);
  // Exchanges can nest, so only the outermost pair makes and drops the wait window: on, on, off,
  // off takes the depth through 1, 2, 1, 0. An extra off leaves the depth at 0.
  client_->busy = [this](bool on) {
    SetWaitCursor(on);
    if (on) {
      if (busy_depth_++ == 0) wait_ = std::make_unique<ScopedWaitProgress>(TextByNumber(2108));
    } else if (busy_depth_ > 0 && --busy_depth_ == 0) {
      wait_.reset();
    }
  };
  client_->password_prompt = [this](std::string* typed) {
    CInputDlg dlg(&host_);
    dlg.SetMessage(TextByNumber(357));
    dlg.SetHiddenInput(true);
    if (dlg.DoModal() != kIdOk) return false;
    *typed = dlg.text();
    return true;
  };
  SetOwnName(client_->user_name());
  SetRoomTitle("Connecting...");
  Redraw();  // the player sees where things stand while the fetch runs
  client_->EnterChat();
  // Without a current room "Connecting..." would stay up, so the client is asked to set the title
  // again.
  if (!client_->current_room()) client_->RefreshRoomTitle();
}

void CKVChatPane::Hide() {
  open_ = false;
  ShowControls(false);
}

void CKVChatPane::Idle() {
  if (client_) client_->Poll();
}

void CKVChatPane::SubmitInput() {
  if (!client_) return;
  if (client_->ProcessTypedLine(input_->text())) input_->SetText("");
  input_->Invalidate();
}

void CKVChatPane::Find() {
  if (!client_) return;
  CInputDlg dlg(&host_);
  dlg.SetMessage(TextByNumber(kTextFindPlayer));
  if (dlg.DoModal() != kIdOk || dlg.text().empty()) return;
  client_->SearchUser(dlg.text());
  host_.SetFocus(input_);
}

void CKVChatPane::ListRooms() {
  if (!client_) return;
  // Runs on every return path. It is declared before dlg and so destroyed after it, which gives
  // the input line the focus once the dialog object is gone.
  struct RefocusInput {
    CDialog& host;
    Control* input;
    ~RefocusInput() { host.SetFocus(input); }
  } refocus{host_, input_};
  // Kept as a copied name, because a room fetch replaces the records and a CChatRoom pointer taken
  // here could dangle after the dialog.
  const std::string before = client_->current_room() ? client_->current_room()->name : "";
  CChatRoomsDlg dlg(*client_, &host_);
  const int result = dlg.DoModal();
  CChatClient& c = *client_;
  if (result == kIdOk) {
    CChatRoom* chosen = dlg.chosen().empty() ? nullptr : c.rooms().FindByName(dlg.chosen());
    // Choosing the room the player is already in is no change: it falls through to the refresh
    // below instead of logging in again.
    if (chosen && !EqualFolded(chosen->name, before)) {
      c.ChangeRoom(chosen);
      return;
    }
  } else if (result == kIdCancel && !c.rooms().FindByName(before)) {
    // Cancelled, but the room the player was in is no longer listed: move to the first room, or
    // only set a title when there is none.
    if (c.rooms().empty()) {
      SetRoomTitle(TextByNumber(437));
    } else {
      c.ChangeRoom(c.rooms().at(0));
    }
    return;
  }
  // Still where we were: the room fetched afresh is the current one again.
  const ServerEntry& slot = lists_.ChatServer();
  if (c.connected()) c.SetCurrentRoom(c.rooms().FindByAddress(slot.host, slot.port));
  c.RefreshRoomTitle();
}

void CKVChatPane::ShowLine(const char* sender, std::string_view text) {
  text_->AddMessage(sender, text);
}

void CKVChatPane::SetOwnName(const std::string& name) { text_->SetOwnName(name); }

void CKVChatPane::AddUser(const CChatUser& user) {
  users_->AddText(user.name);
  users_->Select(-1);  // a list of people, not a choice
}

// The client must drop the user from its own list before calling this, or the name comes straight
// back.
void CKVChatPane::RemoveUser(const CChatUser& user) {
  // The list holds names; the client's list says who is still there.
  if (client_) RebuildUsers(client_->users());
  (void)user;
}

void CKVChatPane::RebuildUsers(const CChatUserList& users) {
  users_->Clear();
  for (const CChatUser* u = users.First(); u; u = u->next.get()) users_->AddText(u->name);
  users_->Select(-1);
}

void CKVChatPane::SetRoomTitle(const std::string& title) {
  title_text_ = title;
  title_->SetText(title);
}

}  // namespace kv
