// The chat client: one TCP connection to the chat server of the room the
// player is in, the login, the lines and user lists that travel over it,
// the typed commands, the flood limit and the recovery after a loss; and
// the rooms around it: the room list from the directory servers with live
// user counts, joining, creating rooms through factory servers, and
// finding a user across rooms.
//
// Everything runs on the caller's thread. Poll() waits at most a few
// milliseconds; the login, the room fetch, room creation and the user
// search block for their bounded exchanges (callers show a wait cursor).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/text_table.h"
#include "online/chat_panel.h"
#include "online/chat_room.h"
#include "online/chat_user.h"
#include "online/lodestar_request.h"
#include "online/lodestar_socket.h"

namespace kv {

class ServerLists;

// Chat message types (service 50).
enum ChatMessageType : uint32_t {
  kChatLogin = 0,
  kChatLoginReply = 1,
  kChatUsersAdded = 2,
  kChatUsersRemoved = 5,
  kChatData = 7,
  kChatUserList = 18,
};
inline constexpr int16_t kChatNeedsPassword = -1103;
inline constexpr int16_t kChatTagText = -2;
inline constexpr int16_t kChatTagError = -1;
inline constexpr size_t kChatLineMax = 511;

// Time limits and budgets; tests shorten them.
struct ChatLimits {
  int connect_ms = 5000;
  int login_send_ms = 200;
  int login_reply_ms = 2500;
  int login_attempts = 3;
  int send_ms = 200;
  int poll_ms = 10;
  int reconnect_pause_ms = 100;
  // A frame that stays half-received this long drops the connection.
  double partial_limit_s = 10;
  // A connection that lasted this long has earned a new reconnection.
  double healthy_s = 30;
  int room_query_interval_ms = 200;
  int room_query_total_ms = 20000;
  int search_tail_ms = 1000;
  // Connections to one room within the window, whoever asks for them: a
  // room that closes every connection is not connected to again and again.
  int room_connects_per_window = 4;
  double room_connect_window_s = 60;
};

// The login and data messages the client sends.
void BuildChatLogin(WriteBuffer& out, std::string_view user_name, const char* password);
void BuildChatData(WriteBuffer& out, int32_t client_id, std::string_view text);

class CChatClient {
 public:
  CChatClient(ServerLists& lists, std::string_view user_name);
  virtual ~CChatClient();
  CChatClient(const CChatClient&) = delete;
  CChatClient& operator=(const CChatClient&) = delete;

  // The panel lines go to (none: nothing is shown).
  void SetPanel(ChatPanel* panel) { panel_ = panel; }
  ChatPanel* panel() const { return panel_; }

  // Asked when a room wants a password: true with a typed text, false
  // when the player cancels.
  std::function<bool(std::string* password)> password_prompt;
  // Called with true before and false after each long blocking exchange.
  std::function<void(bool busy)> busy;
  // Seconds; the monotonic clock unless replaced.
  std::function<double()> clock;
  ChatLimits limits;
  // The directory request the room operations use (the process's one).
  DirRequest* dir_request;

  // --- Connection and messages ---
  // Logs in to the chat server of the current chat server slot. 1 on success.
  int ConnectToCurrentChatServer();
  // Applies the flood limit and sends a data message. False when refused
  // (text 448 shown) or the send failed.
  bool SendChatText(std::string_view text);
  // When the flood limit lets the next line go (seconds of `clock`).
  double NextSendAllowedAt() const;
  // One idle tick: recovers a lost connection, or receives and handles at
  // most one message.
  void Poll();
  // A line typed by the player: a command or chat text. True when the
  // input line should be emptied (a refused line stays for another try).
  bool ProcessTypedLine(std::string_view line);
  // Handles one whole frame as received (header included).
  void HandleMessage(const uint8_t* frame, uint32_t length);
  // Closes the connection without a loss (the owner goes away).
  void Disconnect();

  // A line in the panel (nothing while it is not open). Text-table lines.
  void ShowLine(const char* sender, std::string_view text);
  void ShowTextLine(int n, std::initializer_list<TextArg> args = {});
  // The room title: the current room's name, or text 437.
  void RefreshRoomTitle();

  // --- Rooms ---
  // 1 when a directory server listed rooms; user counts are asked over UDP.
  int FetchRoomList();
  // First room to enter: a "Lobby..." room, else the first; then logs in.
  int EnterChat();
  int ChangeRoom(CChatRoom* room);
  int JoinRoomByName(std::string_view text);
  // "Name" or "Name -pass Password": the port of the new chat server, or 0.
  int CreateRoom(std::string_view text);
  // Names of the rooms the user was found in (texts 449 to 460 shown).
  std::vector<std::string> SearchUser(std::string_view name);

  // --- State ---
  bool connected() const { return connected_; }
  bool lost() const { return lost_; }
  int32_t client_id() const { return client_id_; }
  const char* user_name() const { return user_name_; }
  const char* room_password() const { return room_password_; }
  const CChatUserList& users() const { return users_; }
  CChatRoomList& rooms() { return rooms_; }
  CChatRoom* current_room() const { return current_room_; }
  void SetCurrentRoom(CChatRoom* room) { current_room_ = room; }
  // Reconnections left before the connection has proved itself healthy.
  int reconnections_left() const { return reconnections_left_; }
  EasyLodestarSocket& socket() { return socket_; }
  ServerLists& server_lists() const { return lists_; }

 private:
  int Login(bool user_initiated);
  // False (said once with text 2105) when the room had its connections
  // for this window.
  bool RoomConnectAllowed(const std::string& address);
  void LoginFailed();
  void MarkLost();
  void Busy(bool on) {
    if (busy) busy(on);
  }
  double Now() const;
  void PointSlotAt(const CChatRoom& room);
  void ListRooms();
  void QueryRooms(CChatRoomList& rooms);
  void HandleUsers(ReadBuffer& r, bool complete);
  void HandleUsersRemoved(ReadBuffer& r);
  void HandleData(ReadBuffer& r);

  ServerLists& lists_;
  ChatPanel* panel_ = nullptr;
  EasyLodestarSocket socket_;
  int watched_fd_ = -1;  // the socket the dialogs' wait watches
  void WatchSocket();
  std::vector<uint8_t> frame_;

  char user_name_[kChatNameSize] = {};
  char room_password_[32] = {};
  std::string password_address_;  // the room the password was typed for
  int32_t client_id_ = 0;
  bool connected_ = false;
  bool lost_ = false;
  int reconnections_left_ = 1;
  double connected_since_ = 0;
  double partial_since_ = -1;

  double last_sent_ = -1e9;
  double required_gap_ = 0;

  CChatUserList users_;
  CChatRoomList rooms_;
  CChatRoom* current_room_ = nullptr;
  std::string directory_host_;
  int directory_port_ = 0;
  std::map<std::string, std::vector<double>> room_connects_;  // by room address
  std::set<std::string> budget_told_;
};

}  // namespace kv
