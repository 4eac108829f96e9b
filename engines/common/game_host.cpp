/*
 * Runs the network side of a game server: it answers queries, passes join traffic to the JoinTable
 * and announces the server to masters. Start opens the sockets and prepares the masters; after
 * that the owner calls Service repeatedly, with Wait to sleep between calls, and Stop says goodbye
 * and closes. Service feeds each IPv4 datagram to HandleDatagram, then expires silent players and
 * sends the heartbeats that are due. Replies and heartbeats leave through the main socket, whose
 * descriptor also marks whether the host is running. Messages for the owner collect in events_
 * until TakeEvents.
 */
#include "game_host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "game_protocol.h"
#include "wire.h"

namespace kv::eng {

namespace {

// Returns a descriptor, or -1 with the cause in `error`. The address is in network order, the port
// in host order. The socket does not block, which lets Service read until nothing is left.
int OpenUdp(uint32_t ip_net, uint16_t port, bool reuse, uint16_t* bound, int* error) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  int one = 1;
  if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip_net;
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  // getsockname runs because port 0 lets the system choose, and the caller needs the real number.
  // The cause is saved before close, which may change errno.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  if (bound) *bound = ntohs(a.sin_port);
  return fd;
}

// A master's address: dotted addresses as they are; a name is looked up
// (the comm list is the player's own file, never a peer's datagram).
bool ResolveMaster(const MasterAddress& m, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(m.port);
  if (inet_pton(AF_INET, m.host.c_str(), &out->sin_addr) == 1) return true;
  if (m.host.empty() || m.host.find_first_not_of("0123456789.") == std::string::npos) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // This lookup blocks, so Start can take as long as the resolver does for each named master.
  if (getaddrinfo(m.host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  // The first address found is used; the port stays the one from the list. The copy must come
  // before the list is freed.
  out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Both sides are in network order, so they compare without conversion.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

// Returns "" when no local interface has exactly this address and a broadcast address.
std::string BroadcastAddressFor(const std::string& ip) {
  in_addr want{};
  if (inet_pton(AF_INET, ip.c_str(), &want) != 1) return {};
  // The loopback interface normally carries no broadcast flag, so the search below would not find
  // one for 127.x.x.x.
  if ((ntohl(want.s_addr) >> 24) == 127) return "127.255.255.255";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
      continue;
    if (reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr != want.s_addr) continue;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr, text, sizeof text))
      found = text;
  }
  freeifaddrs(list);
  return found;
}

GameHost::GameHost() : joins_(RandomSecret()) {}

GameHost::~GameHost() { Stop("Server shut down."); }

bool GameHost::Start(const HostSettings& settings, double now, std::string* error) {
  // This must come before settings_ is replaced: the goodbyes to the old masters still describe
  // the old server. It does nothing when the host is not running.
  Stop("Server restarting.");
  settings_ = settings;
  settings_.max_players = std::clamp(settings_.max_players, 1, 255);
  joins_ = JoinTable(RandomSecret());
  events_.clear();
  in_addr ip{};
  if (inet_pton(AF_INET, settings_.bind_ip.c_str(), &ip) != 1) {
    if (error) *error = "bad address \"" + settings_.bind_ip + "\" to serve on";
    return false;
  }
  // Port 27015 with 10 tries covers 27015 to 27024. Port 0 needs one try, since the system picks a
  // free one.
  int tries = settings_.port == 0 ? 1 : std::clamp(settings_.port_tries, 1, 100);
  int last_error = 0;
  for (int i = 0; i < tries && fd_ < 0; ++i) {
    if (int(settings_.port) + i > 65535) break;
    // Without address reuse a taken port fails here, which moves the loop to the next one.
    fd_ = OpenUdp(ip.s_addr, uint16_t(settings_.port + i), false, &port_, &last_error);
  }
  if (fd_ < 0) {
    if (error) {
      *error = "cannot open " + settings_.bind_ip + ":" + std::to_string(settings_.port);
      if (tries > 1) *error += " or the " + std::to_string(tries - 1) + " ports after it";
      *error += std::string(": ") + std::strerror(last_error);
    }
    return false;
  }
  started_ = now;
  // On Linux a socket bound to one address does not receive broadcasts, so a second one listens on
  // the broadcast address at the same port. A server on all addresses needs no second socket.
  // Failing here costs only LAN searches; Start still succeeds.
  if (settings_.lan && ip.s_addr != htonl(INADDR_ANY)) {
    std::string broadcast = settings_.lan_broadcast.empty() ? BroadcastAddressFor(settings_.bind_ip) : settings_.lan_broadcast;
    in_addr b{};
    int e = 0;
    if (!broadcast.empty() && inet_pton(AF_INET, broadcast.c_str(), &b) == 1)
      lan_fd_ = OpenUdp(b.s_addr, port_, true, nullptr, &e);
    if (lan_fd_ < 0)
      events_.push_back("LAN searches will not find this server: cannot listen on " +
                        (broadcast.empty() ? std::string("a broadcast address") : broadcast) + ":" +
                        std::to_string(port_) + (e ? std::string(" (") + std::strerror(e) + ")" : std::string()));
  }
  masters_.clear();
  if (Announcing()) {
    for (const auto& m : settings_.masters) {
      Master entry;
      entry.text = m.host + ":" + std::to_string(m.port);
      entry.resolved = ResolveMaster(m, &entry.addr);
      entry.interval = std::max(1.0, settings_.heartbeat_interval);
      // Due at once, so the next Service call sends the first heartbeat.
      entry.next = now;
      if (!entry.resolved) events_.push_back("Master " + entry.text + " cannot be found; not announcing there");
      masters_.push_back(entry);
    }
    if (settings_.masters.empty()) events_.push_back("No master servers in the comm list; not announcing");
  }
  // The first heartbeats already carry this count, so it must not look like a change.
  announced_count_ = PlayerCount();
  return true;
}

void GameHost::Stop(const std::string& reason) {
  // Makes a second Stop harmless, such as the destructor's after an explicit one.
  if (fd_ < 0) return;
  // The goodbyes need the open socket and the resolved masters, so both are given up only after
  // sending. events_ is left alone and can still be taken.
  for (const auto& d : joins_.DropAll(reason)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = d.ip_net;
    to.sin_port = htons(d.port);
    SendTo(d.datagram, to);
  }
  // Twice: a lost goodbye would leave the listing until the master's time-out.
  for (auto& m : masters_)
    if (m.resolved)
      for (int i = 0; i < 2; ++i) Heartbeat(m, kHeartbeatShutdown, 0);
  masters_.clear();
  close(fd_);
  fd_ = -1;
  if (lan_fd_ >= 0) close(lan_fd_);
  lan_fd_ = -1;
  port_ = 0;
}

// Returns when a datagram arrives or the time is up, and reads nothing itself. On a stopped host
// it returns at once, so a loop around it would not sleep.
void GameHost::Wait(int ms) const {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {lan_fd_, POLLIN, 0}};
  if (fd_ < 0) return;
  poll(fds, lan_fd_ >= 0 ? 2 : 1, ms);
}

void GameHost::SendTo(const std::string& bytes, const sockaddr_in& to) {
  // Sending is best effort and the result is not checked. An empty string means there is nothing
  // to say.
  if (fd_ >= 0 && !bytes.empty())
    sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The local player is not in joins_, so it is added here.
int GameHost::PlayerCount() const { return joins_.count() + (settings_.local_player.empty() ? 0 : 1); }

// The local player, if there is one, is row 0. Times run from Start for them and from the join for
// the others.
std::vector<ReplyPlayer> GameHost::Players(double now) const {
  std::vector<ReplyPlayer> out;
  if (!settings_.local_player.empty()) out.push_back({settings_.local_player, 0, float(now - started_)});
  for (const auto& p : joins_.players()) out.push_back({p.name, 0, float(now - p.joined)});
  return out;
}

// Queries and heartbeats share this text, so both describe the server alike. Of the password it
// tells only whether one is set.
std::string GameHost::InfoString(double) const {
  std::string info;
  AddInfoPair(info, "protocol", std::to_string(kProtocolVersion));
  AddInfoPair(info, "hostname", settings_.hostname);
  AddInfoPair(info, "map", settings_.map);
  AddInfoPair(info, "gamedir", settings_.game_dir);
  AddInfoPair(info, "description", settings_.description);
  AddInfoPair(info, "players", std::to_string(PlayerCount()));
  AddInfoPair(info, "max", std::to_string(settings_.max_players));
  AddInfoPair(info, "type", std::string(1, settings_.type));
  AddInfoPair(info, "os", "l");
  AddInfoPair(info, "password", settings_.password.empty() ? "0" : "1");
  AddInfoPair(info, "secure", "0");
  return info;
}

// The port must match too. The pointer is into masters_ and holds until that list changes.
GameHost::Master* GameHost::FindMaster(const sockaddr_in& from) {
  for (auto& m : masters_)
    if (m.resolved && SameAddress(m.addr, from)) return &m;
  return nullptr;
}

void GameHost::Heartbeat(Master& m, uint8_t flags, double now) {
  SendTo(HeartbeatDatagram(m.challenge, flags, InfoString(now)), m.addr);
  // Stop passes 0 as the time, which leaves the schedule untouched.
  if (now > 0) m.next = now + m.interval;
}

void GameHost::HandleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, double now) {
  const uint32_t ip = from.sin_addr.s_addr;
  const uint16_t port = ntohs(from.sin_port);
  // Queries come first, so they are answered for any sender, a master included.
  if (ClassifyQuery(data, size) != QueryKind::kNone) {
    ReplyContent content;
    content.info = InfoString(now);
    content.players = Players(now);
    content.rules = settings_.rules;
    std::string reply;
    if (BuildQueryReply(content, data, size, &reply)) SendTo(reply, from);
    return;
  }
  // Whatever else a master's address sends ends in this branch and does not reach the join table.
  if (Master* m = FindMaster(from)) {
    GameDatagram d = ParseGameDatagram(data, size);
    if (d.kind == GameMessage::kChallenge) {
      m->challenge = d.number;
      // The new number is sent back at once instead of at the next scheduled heartbeat.
      Heartbeat(*m, 0, now);
    } else if (d.kind == GameMessage::kHeartbeatAck) {
      if (!m->acked) events_.push_back("Listed on master " + m->text);
      m->acked = true;
      // Comfortably inside the master's listing time.
      double keep = std::clamp(double(d.number), 1.0, 86400.0);
      // With a listing time of 300 seconds and a configured interval of 300, heartbeats go out
      // every 100, so one or two may be lost. An acknowledged 0 counts as 1 second and ends at the
      // 1 second minimum.
      m->interval = std::clamp(std::min(settings_.heartbeat_interval, keep / 3), 1.0, 86400.0);
      // The next heartbeat may move earlier, not later.
      m->next = std::min(m->next, now + m->interval);
    }
    return;
  }
  JoinRules rules;
  rules.max_players = settings_.max_players;
  rules.password = settings_.password;
  // The local player takes one of the places the join table hands out.
  rules.other_players = settings_.local_player.empty() ? 0 : 1;
  std::string serverinfo;
  AddInfoPair(serverinfo, "hostname", settings_.hostname);
  AddInfoPair(serverinfo, "map", settings_.map);
  AddInfoPair(serverinfo, "max", std::to_string(settings_.max_players));
  rules.serverinfo = serverinfo;
  JoinTable::Outcome o = joins_.Handle(data, size, ip, port, now, rules);
  if (!o.handled) return;
  SendTo(o.reply, from);
  if (!o.event.empty()) events_.push_back(o.event);
}

void GameHost::Service(double now) {
  if (fd_ < 0) return;
  uint8_t buf[kWireMax];
  for (int fd : {fd_, lan_fd_}) {
    if (fd < 0) continue;
    // Bounded, so a flood cannot keep the owner here.
    for (int i = 0; i < 256; ++i) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // Usually this means nothing is left to read; any other error also ends this socket's turn
      // until the next call.
      if (n < 0) break;
      if (len < sizeof from || from.sin_family != AF_INET) continue;
      HandleDatagram(buf, size_t(n), from, now);
    }
  }
  for (auto& line : joins_.Expire(now, settings_.session_timeout)) events_.push_back(std::move(line));
  if (!Announcing()) return;
  // Counted after Expire, so players who just timed out are already gone.
  const int count = PlayerCount();
  // A changed player count goes out at once, but at most once a second.
  const bool changed = count != announced_count_ && now - last_count_heartbeat_ >= 1.0;
  for (auto& m : masters_) {
    if (!m.resolved) continue;
    if (changed || now >= m.next) Heartbeat(m, 0, now);
  }
  // Recorded after the loop, so all resolved masters get the same update.
  if (changed) {
    announced_count_ = count;
    last_count_heartbeat_ = now;
  }
}

std::vector<std::string> GameHost::TakeEvents() {
  // The swap hands over the lines and leaves events_ empty, so each is reported once.
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

// A master stays in this list from its first acknowledgement until Stop, even if it falls silent
// later.
std::vector<std::string> GameHost::AcknowledgingMasters() const {
  std::vector<std::string> out;
  for (const auto& m : masters_)
    if (m.acked) out.push_back(m.text);
  return out;
}

}  // namespace kv::eng
