// The chat panel: the room title, the chat text pane, the users of the
// room, the input line and the rooms and find buttons, laid out in an area
// of a host dialog. It owns the chat client of its dialog: the client is
// made when the panel first opens and lives until the panel goes. The host
// forwards its idle ticks; the panel's buttons and input line act by
// themselves.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "online/chat_client.h"
#include "online/wait_progress.h"
#include "platform/geometry.h"

namespace kv {

class CBorderLessEdit;
class CDialog;
class CODBlendBtn;
class CODChatEdit;
class CODListBox;
class CODStatic;
class CChatInputEdit;
class Control;
class ServerLists;

// Control ids of the panel (the host keeps its own clear of these).
inline constexpr int kIdChatTitle = 4700;
inline constexpr int kIdChatText = 4701;
inline constexpr int kIdChatUsers = 4702;
inline constexpr int kIdChatInput = 4703;
inline constexpr int kIdChatRooms = 4704;
inline constexpr int kIdChatFind = 4705;

class CKVChatPane : public ChatPanel {
 public:
  // `player_name` gives the player's name when the chat client is made.
  // Without `find_button` the host offers Find itself (and calls Find()).
  CKVChatPane(CDialog& host, const Rect& area, ServerLists& lists, std::function<std::string()> player_name,
              bool find_button = true);
  ~CKVChatPane() override;

  // Shows the panel and enters chat the first time (blocks for the room
  // fetch and the login, behind a wait cursor).
  void Open();
  // Hides the panel; the connection stays.
  void Hide();
  bool visible() const { return open_; }
  // Every idle tick of the host while it is open.
  void Idle();
  // The rooms dialog: choose, join or create a room.
  void ListRooms();
  // Asks for a name and finds that player's room.
  void Find();
  // Runs a typed line (Enter in the input line).
  void SubmitInput();

  CChatClient* client() const { return client_.get(); }
  CODChatEdit* text_pane() const { return text_; }
  CODListBox* user_list() const { return users_; }
  CBorderLessEdit* input() const;
  const std::string& title() const { return title_text_; }

  // ChatPanel
  bool IsOpen() const override { return open_; }
  void ShowLine(const char* sender, std::string_view text) override;
  void SetOwnName(const std::string& name) override;
  void AddUser(const CChatUser& user) override;
  void RemoveUser(const CChatUser& user) override;
  void RebuildUsers(const CChatUserList& users) override;
  void SetRoomTitle(const std::string& title) override;

 private:
  void ShowControls(bool on);
  void Redraw();

  CDialog& host_;
  ServerLists& lists_;
  std::function<std::string()> player_name_;
  std::unique_ptr<CChatClient> client_;
  // The wait window of the client's blocking exchanges (nested ones share it).
  std::unique_ptr<ScopedWaitProgress> wait_;
  int busy_depth_ = 0;
  bool open_ = false;
  std::string title_text_;
  CODStatic* title_ = nullptr;
  CODChatEdit* text_ = nullptr;
  CODListBox* users_ = nullptr;
  CChatInputEdit* input_ = nullptr;
  CODBlendBtn* rooms_ = nullptr;
  CODBlendBtn* find_ = nullptr;
};

}  // namespace kv
