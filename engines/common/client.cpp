/*
 * Runs one UDP session with a game server, or marks a local game, and keeps the status record in
 * step with it. Connect opens the socket and leaves the phase at joining; after that Step does the
 * network work, called by Poll on a frame or by Keep on the keeper thread once frames have
 * stopped. Both share the phase, socket and timers under mutex_, so the private helpers expect the
 * lock to be held already. Callers must pass times from the same steady clock that Now reads,
 * since Keep compares the two.
 */
#include "client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game_protocol.h"
#include "info_reply.h"
#include "server_replies.h"

namespace kv::eng {

namespace {

// An unanswered join goes out again after this many seconds; with the default time-out of 4 that
// is at about 0, 0.5 and so on up to 3.5 s.
constexpr double kJoinResend = 0.5;
// Frames this far apart have stopped: the keep-alive thread takes over.
constexpr double kFramesStopped = 0.5;

// Steady, so a change of the system's date cannot trip or stretch a time-out.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock seconds: the kernel stamps received datagrams on this clock.
double WallNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + tv.tv_usec / 1e6;
}

// "host[:port]": a dotted address as it is; a host name is looked up only
// when it is made of the characters a name can have, so a mistyped address
// never becomes a query for a strange name.
bool Resolve(const std::string& address, sockaddr_in& out) {
  std::string host = address;
  int port = 27015;
  // Splits at the last colon: "host:27016" gives port 27016, while "host:" fails on its empty
  // port. Five digits at most keep atoi within range, and 70000 is then refused by the check after
  // it.
  if (size_t colon = address.rfind(':'); colon != std::string::npos) {
    host = address.substr(0, colon);
    std::string p = address.substr(colon + 1);
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(p.c_str());
    if (port <= 0 || port > 65535) return false;
  }
  if (host.empty() || host.size() > 253) return false;
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
  if (host.find_first_not_of("0123456789.") == std::string::npos) return false;
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
  if (host.front() == '-' || host.front() == '.') return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // The hints ask for AF_INET only, which is what makes the cast to sockaddr_in right. The first
  // address found is the one used.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Addresses typed by a player end up on the screen: keep them printable.
std::string Shown(const std::string& text) { return CleanPeerText(text, 64); }

}  // namespace

ClientStatus Client::Fresh() {
  ClientStatus s;
  // Clears padding and unused bytes too, so the record starts with no stray contents; ClientStatus
  // must stay a plain struct for this.
  std::memset(&s, 0, sizeof s);
  s.connection_state = kConnNotConnected;
  return s;
}

Client::~Client() {
  {
    // Set under the lock, so Keep cannot test stop_ and then miss the wake-up. The lock has to be
    // released before join, because Keep needs it to return, and the socket is closed only once no
    // thread can use it.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  CloseSocket();
}

void Client::StartKeeper() {
  // One thread serves every later session too. Connect calls this with the lock held, so the new
  // thread waits until Connect has returned.
  if (!keeper_.joinable()) keeper_ = std::thread([this] { Keep(); });
}

void Client::Keep() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Waiting releases the lock, which lets frames and readers in. A spurious wake-up does no
    // harm, as the conditions are tested afresh. With a 250 ms tick the takeover comes roughly 0.5
    // to 0.75 s after the last frame.
    wake_.wait_for(lock, std::chrono::milliseconds(250));
    if (stop_) break;
    const double now = Now();
    if (socket_ >= 0 && phase_ != kIdle && phase_ != kLocal && now - last_frame_ >= kFramesStopped)
      pending_ += Step(now, false);
  }
}

ClientStatus Client::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}
std::string Client::map() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return map_;
}
std::string Client::hostname() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hostname_;
}
std::string Client::address() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return address_;
}
std::string Client::notice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notice_;
}
bool Client::connecting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return phase_ == kJoining;
}
double Client::ping_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ping_ms_;
}
bool Client::remote() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Joining does not count: this is true only once a server has accepted the player.
  return phase_ == kLoading || phase_ == kPlaying;
}

void Client::WantPlayers(bool want, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the change from unwanted to wanted restarts the clock, so calling this every frame with
  // true neither floods the server nor puts off the silent mark.
  if (want && !want_players_) {
    players_wanted_ = now;
    players_asked_ = -1e9;  // ask at the next frame
  }
  want_players_ = want;
}

Client::PlayerList Client::players(double now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  PlayerList list;
  list.players = players_;
  list.listed = players_listed_;
  // Counted from the later of the request and the last reply, so a scoreboard just opened gets the
  // full kPlayersSilent seconds before the server is called silent.
  list.silent = want_players_ && now - std::max(players_wanted_, players_heard_) > kPlayersSilent;
  // The server lists names as it took them; of several alike, the one
  // that has been on as long as this game is the player's.
  const std::string own = CleanPeerText(name_, 31);
  // Example: joined 10 s ago, with two rows of the same name at 300 s and 12 s. They are off by
  // 290 and 2, so the second is the player's. On a tie the earlier row stays.
  const double on_for = now - accepted_at_;
  double best = 1e18;
  for (size_t i = 0; i < list.players.size(); ++i) {
    if (list.players[i].name != own) continue;
    const double off = std::abs(double(list.players[i].seconds) - on_for);
    if (off < best) best = off, list.own = int(i);
  }
  return list;
}

void Client::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Lines left by the keeper belong to the old session and must not come out of the next Poll.
  pending_.clear();
  CloseSocket();
  status_ = Fresh();
  phase_ = kIdle;
  map_.clear();
  address_.clear();
  hostname_.clear();
  notice_.clear();
}

void Client::CloseSocket() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

void Client::SetMessage(const std::string& text) {
  // The whole field is zeroed and at most size - 1 bytes are copied, so the text stays
  // zero-terminated and no tail of a longer message remains.
  std::memset(status_.message, 0, sizeof status_.message);
  text.copy(status_.message, sizeof status_.message - 1);
}

void Client::Send(const std::string& bytes) {
  // The result is not checked: joins and alives are repeated by timer, so a lost one is made up
  // for by the next.
  if (socket_ >= 0) send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Changes only the texts; the phase and connection state stay as they were.
void Client::Fail(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetMessage(message);
  notice_ = message;
}

// Ends a session from inside Step, with the lock held, and returns the message as the console
// line. address_ is kept, so it can still be read after the failure.
std::string Client::End(const std::string& message) {
  CloseSocket();
  phase_ = kIdle;
  session_ = 0;
  status_.connection_state = kConnNotConnected;
  status_.game_in_progress = 0;
  status_.local_game = 0;
  status_.max_players = 0;
  map_.clear();
  SetMessage(message);
  notice_ = message;
  return message + "\n";
}

bool Client::Connect(const std::string& address, const std::string& name, const std::string& password, double now,
                     double timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves the previous server first, while its socket and session number are still there to send
  // with.
  DisconnectLocked();
  notice_.clear();
  sockaddr_in peer{};
  if (!Resolve(address, peer)) {
    notice_ = "Connection failed: bad server address \"" + Shown(address) + "\"";
    SetMessage(notice_);
    return false;
  }
  // Non-blocking, because Step reads until the socket is empty and must not hold up a frame.
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A connected socket hears only this server and learns of a closed port.
  if (socket_ < 0 || connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    notice_ = std::string("Connection failed: no network (") + std::strerror(errno) + ")";
    CloseSocket();
    SetMessage(notice_);
    return false;
  }
  peer_ = peer;
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  address_ = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
  name_ = name;
  password_ = password;
  timeout_ = timeout > 0 ? timeout : 4;
  started_ = last_heard_ = now;
  // Zero means no challenge and no session yet; DisconnectLocked relies on it to know whether
  // there is a slot to give back.
  challenge_ = session_ = 0;
  ping_ms_ = -1;
  // Zero marks that no alive has been sent, so Step takes no ping from an answer before then.
  last_alive_ = 0;
  players_.clear();
  players_listed_ = false;
  players_heard_ = -1e9;
  phase_ = kJoining;
  status_.connection_state = kConnConnecting;
  status_.game_in_progress = 0;
  status_.local_game = 0;
  std::memcpy(status_.server_ip, &peer_.sin_addr, 4);
  SetMessage("Connecting to " + address_ + "...");
  // Far in the past, so the first Step sends the join at once.
  last_send_ = -1e9;
  // Counts as a frame, so the keeper does not step in before the first Poll has had its chance.
  last_frame_ = now;
  StartKeeper();
  return true;
}

std::string Client::Poll(double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_frame_ = now;
  // The keeper's lines are older, so they go before this step's. The clear is needed because a
  // moved-from string has no guaranteed contents.
  std::string news = std::move(pending_);
  pending_.clear();
  return news + Step(now, true);
}

// Reads what has arrived, then sends what is due, so an answer can change what goes out in the
// same call. Returns early with a line when something notable happens; datagrams still unread wait
// for the next step.
std::string Client::Step(double now, bool frame) {
  if (phase_ == kLoading && frame) {
    // One frame of loading after the answer, then the game.
    phase_ = kPlaying;
    status_.connection_state = kConnInGame;
    status_.game_in_progress = 1;
    SetMessage("");
    return "Connected to " + address_ + ": " + hostname_ + ", map " + map_ + "\n";
  }
  if (socket_ < 0 || phase_ == kIdle || phase_ == kLocal) return {};
  uint8_t buffer[2048];
  // At most 32 datagrams a step, so a busy server cannot hold a frame here.
  for (int i = 0; i < 32 && socket_ >= 0; ++i) {
    ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n < 0) {
      // On a connected UDP socket this reports that the host refused an earlier datagram. Other
      // errors, such as an empty queue, just end the reading.
      if (errno == ECONNREFUSED)
        return End(phase_ == kJoining ? "Connection failed: nothing is listening at " + address_ + "."
                                      : "Disconnected: the server at " + address_ + " is gone.");
      break;
    }
    GameDatagram d = ParseGameDatagram(buffer, size_t(n));
    // Whatever the server sends counts as a sign of life, even a datagram that is not understood.
    last_heard_ = now;
    // Not a game message, so it may be the scoreboard's reply. The old list stays until a new one
    // parses.
    if (d.kind == GameMessage::kNone && phase_ != kJoining) {
      std::vector<ReplyPlayer> list;
      if (ParsePlayersReply(buffer, size_t(n), &list)) {
        for (auto& p : list) p.name = CleanPeerText(p.name, 31);
        players_.swap(list);
        players_listed_ = true;
        players_heard_ = now;
      }
      continue;
    }
    if (phase_ == kJoining) {
      if (d.kind == GameMessage::kChallenge) {
        // The first join carries challenge 0; the next one, sent further down in this same step,
        // carries this number.
        challenge_ = d.number;
        status_.connection_state = kConnConnected;
        SetMessage("Joining " + address_ + "...");
        last_send_ = -1e9;  // answer at once
      } else if (d.kind == GameMessage::kAccept) {
        session_ = d.number;
        map_ = CleanPeerText(InfoValue(d.text, "map"), 64);
        hostname_ = CleanPeerText(InfoValue(d.text, "hostname"), 63);
        if (hostname_.empty()) hostname_ = address_;
        // Text that is not a number gives 0 slots.
        status_.max_players = std::clamp(std::atoi(InfoValue(d.text, "max").c_str()), 0, 255);
        accepted_at_ = now;
        phase_ = kLoading;
        status_.connection_state = kConnLoading;
        SetMessage("Loading " + (map_.empty() ? std::string("map") : map_) + "...");
        return "Joined " + hostname_ + " in slot " + std::to_string(d.byte) + "\n";
      } else if (d.kind == GameMessage::kReject) {
        std::string why = CleanPeerText(d.text, 200);
        if (why.empty()) why = "no reason given.";
        return End((d.byte == kRejectPassword ? "BADPASSWORD: " : "Connection rejected: ") + why);
      } else if (d.kind == GameMessage::kDrop) {
        return End("Connection rejected: " + CleanPeerText(d.text, 200));
      }
    } else if (d.kind == GameMessage::kAlive && d.number == session_ && last_alive_ > 0) {
      // When it arrived, not when a frame got round to reading it.
      timeval stamp{};
      // Both ends use the wall clock, since the kernel's stamp does. Sent at 100.000 and arrived
      // at 100.045 gives 45 ms, even if a frame reads it at 100.060. The floor at 0 covers a clock
      // set back in between.
      const double arrived = ioctl(socket_, SIOCGSTAMP, &stamp) == 0 ? double(stamp.tv_sec) + stamp.tv_usec / 1e6
                                                                     : WallNow();
      ping_ms_ = std::max(0.0, (arrived - last_alive_) * 1000);
    } else if (d.kind == GameMessage::kDrop && d.number == session_) {
      std::string why = CleanPeerText(d.text, 200);
      return End("Disconnected: " + (why.empty() ? std::string("the server ended the game.") : why));
    }
  }
  if (phase_ == kJoining) {
    if (now - started_ >= timeout_) return End("Connection failed: " + address_ + " did not answer as a game server.");
    if (now - last_send_ >= kJoinResend) {
      std::string userinfo;
      AddInfoPair(userinfo, "name", name_);
      if (!password_.empty()) AddInfoPair(userinfo, "password", password_);
      Send(JoinDatagram(challenge_, userinfo));
      last_send_ = now;
    }
  } else {
    if (now - last_heard_ > kSessionTimeout)
      return End("Disconnected: the server at " + address_ + " stopped answering.");
    if (now - last_send_ >= kAliveInterval) {
      Send(AliveDatagram(session_));
      last_send_ = now;
      last_alive_ = WallNow();
    }
    // Only frames ask: behind the menus nobody looks at the scoreboard.
    if (frame && want_players_ && now - players_asked_ >= kPlayersInterval) {
      static const char kPlayersQuery[] = "\xFF\xFF\xFF\xFFplayers";
      // The explicit size matters: a plain conversion would stop at the zero. It makes 12 bytes:
      // four of 0xFF, seven letters and the zero.
      Send(std::string(kPlayersQuery, sizeof kPlayersQuery));  // with its zero byte
      players_asked_ = now;
    }
  }
  return {};
}

void Client::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  DisconnectLocked();
}

void Client::DisconnectLocked() {
  // Before acceptance there is no session number, so an unfinished join is dropped without a word
  // to the server.
  if (socket_ >= 0 && session_ != 0) {
    // Twice, so one lost datagram does not keep the slot until the time-out.
    Send(LeaveDatagram(session_));
    Send(LeaveDatagram(session_));
  }
  CloseSocket();
  phase_ = kIdle;
  session_ = 0;
  status_.connection_state = kConnNotConnected;
  status_.game_in_progress = 0;
  status_.local_game = 0;
  status_.max_players = 0;
  std::memset(status_.server_ip, 0, 4);
  map_.clear();
  hostname_.clear();
}

void Client::StartMap(const std::string& map, int max_players) {
  std::lock_guard<std::mutex> lock(mutex_);
  DisconnectLocked();
  notice_.clear();
  // In this phase there is no socket, so Step returns at once and the keeper leaves the game
  // alone.
  phase_ = kLocal;
  map_ = map;
  status_.local_game = 1;
  status_.max_players = max_players;
  status_.connection_state = kConnInGame;
  status_.game_in_progress = 1;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  // Must follow DisconnectLocked, which zeroes the address.
  std::memcpy(status_.server_ip, loopback, 4);
  SetMessage("");
}

}  // namespace kv::eng
