#include "online/chat_client.h"

#include <unistd.h>

#include <algorithm>

#include "base/utf8.h"
#include "content/token.h"
#include "online/online_diagnostics.h"
#include "online/server_lists.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/text_util.h"

namespace kv {

namespace {

// Reads four bytes, lowest first, whatever the host's byte order. The top byte is widened to
// unsigned before its shift, as 0x80 or more would otherwise reach the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The test matters for negative values too, which would turn into a huge unsigned delay.
void SleepMs(int ms) {
  if (ms > 0) ::usleep(static_cast<useconds_t>(ms) * 1000);
}

}  // namespace

// Resets the buffer first, so Login can rebuild the message in the same one once a password is
// known. A null password leaves the field out altogether, so the message ends after the byte 1.
void BuildChatLogin(WriteBuffer& out, std::string_view user_name, const char* password) {
  out.Reset();
  BeginLodestarMessage(out, kChatService, kChatLogin);
  out.AppendWString(NarrowToWide(user_name));
  out.AppendByte(1);
  if (password) out.AppendString(password);
  FinishLodestarMessage(out);
}

void BuildChatData(WriteBuffer& out, int32_t client_id, std::string_view text) {
  out.Reset();
  BeginLodestarMessage(out, kChatService, kChatData);
  out.AppendLong(static_cast<uint32_t>(client_id));
  out.AppendShort(static_cast<uint16_t>(kChatTagText));
  out.Append(text.data(), static_cast<uint32_t>(text.size()));
  FinishLodestarMessage(out);
}

CChatClient::CChatClient(ServerLists& lists, std::string_view user_name)
    : dir_request(&TheDirRequest()),
      lists_(lists),
      socket_(EasySocket::kStream, kLodestarBufferSize),
      frame_(kLodestarBufferSize) {
  CopyField(user_name_, user_name);
}

CChatClient::~CChatClient() { WatchForInput(watched_fd_, false); }

void CChatClient::WatchSocket() {
  // The dialogs' wait ends when the server sends, so a line shows as it
  // arrives while an idle window sleeps between polls.
  const int fd = socket_.Handle();
  if (fd == watched_fd_) return;
  WatchForInput(watched_fd_, false);
  watched_fd_ = fd;
  WatchForInput(fd, true);
}

// The class takes its times from here, so setting `clock` moves the send gap, the partial-message
// limit and the health test together.
double CChatClient::Now() const { return clock ? clock() : MonotonicSeconds(); }

void CChatClient::ShowLine(const char* sender, std::string_view text) {
  if (panel_ && panel_->IsOpen()) panel_->ShowLine(sender, text);
}

void CChatClient::ShowTextLine(int n, std::initializer_list<TextArg> args) {
  std::string text = FormatText(n, args);
  if (!text.empty()) ShowLine(nullptr, text);
}

void CChatClient::RefreshRoomTitle() {
  if (!panel_) return;
  panel_->SetRoomTitle(current_room_ ? std::string(current_room_->name) : TextByNumber(437));
}

int CChatClient::ConnectToCurrentChatServer() { return Login(true); }

int CChatClient::Login(bool user_initiated) {
  Busy(true);
  const ServerEntry slot = lists_.ChatServer();
  WriteBuffer login(256);
  BuildChatLogin(login, user_name_, nullptr);
  bool ok = false, cancelled = false;
  int32_t id = 0;
  // A password the launcher already holds for this very room (the one it
  // created the room with, or the one typed for it before a reconnection)
  // is given once before the player is asked; never another room's.
  const std::string address = RoomAddressText(slot.host, slot.port);
  std::string known;
  if (const CChatRoom* room = rooms_.FindByAddress(slot.host, slot.port); room && room->created_here && room->password[0])
    known = room->password;
  else if (room_password_[0] && EqualNoCase(password_address_, address))
    known = room_password_;
  for (int attempt = 0; attempt < limits.login_attempts && !ok && !cancelled; ++attempt) {
    // A frame left half-read by the previous connection must not be taken
    // for the start of this one's reply.
    socket_.DiscardPartial();
    if (!RoomConnectAllowed(address)) break;
    if (socket_.ConnectToHost(slot.host, static_cast<uint16_t>(slot.port), limits.connect_ms, 1) != ES_NO_ERROR)
      continue;
    room_connects_[address].push_back(Now());
    for (;;) {
      int sent = 0;
      socket_.SendAll(login.Data(), static_cast<int>(login.Length()), &sent, limits.login_send_ms);
      uint32_t length = 0, service = 0, message = 0;
      int r = socket_.ReceiveMessage(frame_.data(), static_cast<uint32_t>(frame_.size()), &length, &service, &message,
                                     limits.login_reply_ms);
      if (r != ES_NO_ERROR || service != kChatService || message != kChatLoginReply) break;
      ReadBuffer reply(frame_.data() + kLodestarHeaderSize, static_cast<int32_t>(length - kLodestarHeaderSize));
      int16_t status = 0;
      int32_t cid = 0;
      int read = reply.ReadShort(&status);
      read &= reply.ReadLong(&cid);
      if (!read) break;
      if (status == 0) {
        ok = true;
        id = cid;
        break;
      }
      if (status != kChatNeedsPassword) break;
      std::string typed;
      if (!known.empty()) {
        typed = std::move(known);
        known.clear();
      } else if (!password_prompt || !password_prompt(&typed) || typed.empty()) {
        cancelled = true;
        break;
      }
      CopyField(room_password_, typed);
      password_address_ = address;
      BuildChatLogin(login, user_name_, room_password_);
    }
  }
  Busy(false);

  if (!ok) {
    LoginFailed();
    return 0;
  }
  client_id_ = id;
  if (panel_) panel_->SetOwnName(user_name_);
  users_.Clear();
  users_.AddFront(client_id_, user_name_);
  connected_ = true;
  lost_ = false;
  partial_since_ = -1;
  connected_since_ = Now();
  // A reconnection does not earn another one: only a connection that the
  // player made, or one that stayed up for a while, does.
  if (user_initiated) reconnections_left_ = 1;
  current_room_ = rooms_.FindByAddress(slot.host, slot.port);
  if (panel_) panel_->RebuildUsers(users_);
  RefreshRoomTitle();
  return 1;
}

bool CChatClient::RoomConnectAllowed(const std::string& address) {
  std::vector<double>& times = room_connects_[address];
  const double now = Now();
  times.erase(std::remove_if(times.begin(), times.end(),
                             [&](double t) { return now - t >= limits.room_connect_window_s; }),
              times.end());
  if (static_cast<int>(times.size()) < limits.room_connects_per_window) {
    budget_told_.erase(address);
    return true;
  }
  // Said once while the room stays refused, not at every try.
  if (budget_told_.insert(address).second) {
    const CChatRoom* room = rooms_.FindByAddress(lists_.ChatServer().host, lists_.ChatServer().port);
    ShowTextLine(2105, {room ? std::string(room->name) : address});
  }
  return false;
}

void CChatClient::LoginFailed() {
  const ServerEntry& slot = lists_.ChatServer();
  CChatRoom* room = rooms_.FindByAddress(slot.host, slot.port);
  // A room not in the list is named by its address, so the failure is
  // never silent.
  ShowTextLine(415, {room ? std::string(room->name) : RoomAddressText(slot.host, slot.port)});
  socket_.Disconnect();
  socket_.DiscardPartial();
  connected_ = false;
  lost_ = false;
  current_room_ = nullptr;
  users_.Clear();
  if (panel_) panel_->RebuildUsers(users_);
  RefreshRoomTitle();
}

// Leaves the new login to the next Poll, so it never starts in the middle of handling a message. A
// connection that lasted healthy_s earns its one reconnection back; one that broke sooner leaves
// the count as it was.
void CChatClient::MarkLost() {
  lost_ = true;
  if (Now() - connected_since_ >= limits.healthy_s) reconnections_left_ = 1;
  socket_.Disconnect();
  socket_.DiscardPartial();
  partial_since_ = -1;
}

void CChatClient::Disconnect() {
  socket_.Close();
  WatchSocket();
  socket_.DiscardPartial();
  connected_ = false;
  lost_ = false;
}

void CChatClient::Poll() {
  struct Rewatch {
    CChatClient& c;
    ~Rewatch() { c.WatchSocket(); }
  } rewatch{*this};
  if (lost_) {
    lost_ = false;
    connected_ = false;
    SleepMs(limits.reconnect_pause_ms);
    if (reconnections_left_ > 0) {
      --reconnections_left_;
      ShowTextLine(412);
      if (Login(false)) ShowTextLine(414);
    } else {
      // The server broke the connection again before it had proved itself:
      // one more round would only repeat the same failure.
      LoginFailed();
    }
    return;
  }
  if (socket_.Handle() < 0) return;

  uint32_t length = 0, service = 0, message = 0;
  int r = socket_.ReceiveMessage(frame_.data(), static_cast<uint32_t>(frame_.size()), &length, &service, &message,
                                 limits.poll_ms);
  if (r == ES_TIMED_OUT) {
    if (socket_.ReceiveCount() == 0) {
      partial_since_ = -1;
    } else if (partial_since_ < 0) {
      partial_since_ = Now();
    } else if (connected_ && Now() - partial_since_ > limits.partial_limit_s) {
      OnlineDiagnostic("The chat server left a message unfinished.\n");
      MarkLost();
    }
    return;
  }
  partial_since_ = -1;
  if (r != ES_NO_ERROR) {
    if (connected_) {
      MarkLost();
    } else {
      socket_.Disconnect();
      socket_.DiscardPartial();
    }
    return;
  }
  connected_ = true;
  HandleMessage(frame_.data(), length);
}

void CChatClient::HandleMessage(const uint8_t* frame, uint32_t length) {
  // The length is unsigned, so without this test the subtraction below would wrap for a short
  // frame.
  if (!frame || length < kLodestarHeaderSize) return;
  ReadBuffer r(frame + kLodestarHeaderSize, static_cast<int32_t>(length - kLodestarHeaderSize));
  switch (Le32(frame + 8)) {
    case kChatUsersAdded: HandleUsers(r, false); break;
    case kChatUserList: HandleUsers(r, true); break;
    case kChatUsersRemoved: HandleUsersRemoved(r); break;
    case kChatData: HandleData(r); break;
    default: break;
  }
}

void CChatClient::HandleUsers(ReadBuffer& r, bool complete) {
  uint16_t count = 0;
  if (!r.ReadShort(&count)) return;
  if (complete) {
    users_.Clear();
    users_.AddFront(client_id_, user_name_);
  }
  for (uint16_t i = 0; i < count && users_.Count() < kChatRoomUserMax; ++i) {
    int32_t id = 0;
    std::u16string name;
    if (!r.ReadLong(&id) || !r.ReadWString(&name)) break;
    // The name field holds 255 bytes; no more characters are narrowed,
    // and a surrogate pair is not split.
    if (name.size() >= kChatNameSize) name.resize(kChatNameSize - 1);
    // A repeated id or a full room adds nobody (and no "joined" line).
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    CChatUser* user = users_.AddFront(id, WideToNarrow(name));
    if (user && !complete && panel_) panel_->AddUser(*user);
  }
  if (complete && panel_) panel_->RebuildUsers(users_);
}

void CChatClient::HandleUsersRemoved(ReadBuffer& r) {
  uint16_t count = 0;
  if (!r.ReadShort(&count)) {
    OnlineDiagnostic("Invalid message received.\n");
    return;
  }
  for (uint16_t i = 0; i < count; ++i) {
    int32_t id = 0;
    if (!r.ReadLong(&id)) {
      OnlineDiagnostic("Invalid message received.\n");
      return;
    }
    // Remove hands over ownership, so the panel can still read the user, who is freed at the end
    // of this round. An unknown id gives null and is passed over.
    std::unique_ptr<CChatUser> user = users_.Remove(id);
    if (user && panel_) panel_->RemoveUser(*user);
  }
}

void CChatClient::HandleData(ReadBuffer& r) {
  int32_t sender = 0;
  int16_t tag = 0;
  int read = r.ReadLong(&sender);
  read &= r.ReadShort(&tag);
  if (!read) {
    OnlineDiagnostic("Invalid message received.\n");
    return;
  }
  const uint8_t* bytes = nullptr;
  int32_t count = 0;
  r.Rest(&bytes, &count);
  std::string_view text(reinterpret_cast<const char*>(bytes), bytes ? static_cast<size_t>(count) : 0);
  // The text is a C string on the wire's other side: a zero byte ends it.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);

  if (tag == kChatTagText) {
    const CChatUser* user = users_.Find(sender);
    if (!user || !panel_ || !panel_->IsOpen()) return;
    // The 511 bytes never end inside a character; a Latin-1 text from an
    // older peer is shown as the characters it means.
    const std::string shown = ToUtf8Prefix(text, kChatLineMax);
    // "/me" and what the sender typed after it, the line end not counted,
    // make at least five characters; the emote is the rest from the fifth.
    std::string_view typed = shown;
    while (!typed.empty() && (typed.back() == '\r' || typed.back() == '\n')) typed.remove_suffix(1);
    size_t fifth = 0;
    for (int i = 0; i < 4; ++i) fifth = Utf8Next(typed, fifth);
    if (Utf8Length(typed) >= 5 && StartsWithNoCase(typed, "/me"))
      panel_->ShowEmote(user->name, std::string_view(shown).substr(fifth));
    else
      panel_->ShowLine(user->name, shown);
  } else if (tag == kChatTagError) {
    // The diagnostic output is a terminal: the server's text is made safe.
    OnlineDiagnostic(" *** Server Error : %s\n", TerminalText(ToUtf8Prefix(text, 900)).c_str());
  }
}

bool CChatClient::SendChatText(std::string_view text) {
  if (!connected_) {
    ShowTextLine(437);
    return false;
  }
  const double now = Now();
  const double since = now - last_sent_;
  // The gap was set by the previous line, so a long line delays the one after it and not itself.
  if (since < 0.1 || (required_gap_ != 0 && since < required_gap_)) {
    ShowTextLine(448);
    return false;
  }
  // Integer division counts whole groups of 20 characters, each worth a quarter second: 65
  // characters give 3 and a gap of 0.75 s. Below 20 the gap is 0 and only the 0.1 s minimum
  // applies.
  required_gap_ = static_cast<double>(text.size() / 20) * 0.25;
  // Set before sending, so a failed send counts against the rate as well.
  last_sent_ = now;
  WriteBuffer data(256);
  BuildChatData(data, client_id_, text);
  int sent = 0;
  return socket_.SendAll(data.Data(), static_cast<int>(data.Length()), &sent, limits.send_ms) == ES_NO_ERROR;
}

// Must stay in step with the test in SendChatText: the larger of 0.1 s and the gap left by the
// last line.
double CChatClient::NextSendAllowedAt() const {
  return last_sent_ + std::max(0.1, required_gap_);
}

bool CChatClient::ProcessTypedLine(std::string_view typed) {
  std::string line(Utf8Prefix(typed, kChatLineMax));
  if (line.empty()) return false;
  line += "\r\n";
  if (line[0] == '/' && line.size() > 1) {
    CToken tok(std::string_view(line).substr(1));
    const std::string word = tok.NextToken();
    if (StartsWithNoCase(word, "rooms")) {
      ListRooms();
      return true;
    }
    if (StartsWithNoCase(word, "find")) {
      const std::string who = tok.NextToken();
      if (!who.empty()) SearchUser(who);
      return true;
    }
    if (StartsWithNoCase(word, "join")) {
      std::string_view rest = tok.Rest();
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
      if (!rest.empty()) {
        ShowTextLine(447, {std::string(rest)});
        JoinRoomByName(rest);
      }
      return true;
    }
  }
  return SendChatText(line);
}

void CChatClient::ListRooms() {
  // Loaded once for the whole listing, then used to classify each room.
  const std::vector<std::string> permanent = LoadPermanentRooms();
  ShowLine(nullptr, "Rooms");
  for (size_t i = 0; i < rooms_.size(); ++i) {
    const CChatRoom* room = rooms_.at(i);
    const int index = ClassifyRoom(room->name, permanent);
    ShowLine(nullptr, FormatChecked("%s:  %s, %i %i", {std::string(room->name), std::string(room->address),
                                                       static_cast<long long>(room->users),
                                                       static_cast<long long>(index)}));
  }
}

}  // namespace kv
