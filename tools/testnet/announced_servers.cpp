/*
 * Keeps the list of game servers that announce themselves by heartbeat. Handle answers a heartbeat
 * carrying the wrong number with the right challenge, and otherwise adds, refreshes or removes the
 * sender's entry. The challenge is worked out anew from the secret, address and port, so nothing
 * is stored for senders that have not returned it. Handle does not expire entries itself; that
 * takes a call to Expire.
 */
#include "announced_servers.h"

#include <algorithm>
#include <cstdlib>

#include "browser/info_string.h"
#include "game_protocol.h"

namespace kv {

namespace {

// Far more than a test needs; a flood of forged announcements stops here.
constexpr size_t kMaxAnnounced = 4096;

char FirstChar(const std::string& s, char fallback) { return s.empty() ? fallback : s[0]; }

}  // namespace

// Missing numbers become 0 and missing letters 'l'. Player counts are held to 0..255, so a max of
// "300" is taken as 255.
TestGameServerSpec SpecFromInfo(const std::string& info) {
  TestGameServerSpec s;
  s.name = InfoValueForKey(info, "hostname");
  s.map = InfoValueForKey(info, "map");
  s.dir = InfoValueForKey(info, "gamedir");
  s.description = InfoValueForKey(info, "description");
  s.max_players = std::clamp(std::atoi(InfoValueForKey(info, "max").c_str()), 0, 255);
  s.announced_players = std::clamp(std::atoi(InfoValueForKey(info, "players").c_str()), 0, 255);
  s.protocol = std::atoi(InfoValueForKey(info, "protocol").c_str());
  s.type = FirstChar(InfoValueForKey(info, "type"), 'l');
  s.os = FirstChar(InfoValueForKey(info, "os"), 'l');
  s.password = InfoValueForKey(info, "password") == "1";
  s.secure = InfoValueForKey(info, "secure") == "1";
  return s;
}

AnnouncedServers::AnnouncedServers(int listing_seconds, uint64_t secret)
    : listing_seconds_(std::max(1, listing_seconds)), secret_(secret) {}

bool AnnouncedServers::Handle(const uint8_t* data, size_t size, uint32_t ip_net, uint16_t port, double now,
                              std::string* reply) {
  eng::GameDatagram d = eng::ParseGameDatagram(data, size);
  if (d.kind != eng::GameMessage::kHeartbeat) return false;
  reply->clear();
  const uint32_t expected = eng::ChallengeFor(secret_, ip_net, port);
  if (d.number != expected) {
    *reply = eng::ChallengeDatagram(expected);
    return true;
  }
  auto it = std::find_if(servers_.begin(), servers_.end(),
                         [&](const Entry& e) { return e.ip_net == ip_net && e.port == port; });
  // Tested after the challenge, so a shutdown with the wrong number removes nothing. The reply
  // stays empty, also when the server was not listed.
  if (d.byte & eng::kHeartbeatShutdown) {
    if (it != servers_.end()) servers_.erase(it);
    return true;
  }
  if (it == servers_.end()) {
    // When the list is full a new server gets no acknowledgement, while those already listed are
    // still refreshed.
    if (servers_.size() >= kMaxAnnounced) return true;
    servers_.push_back({ip_net, port, now, {}});
    it = servers_.end() - 1;
  }
  it->heard = now;
  it->plan = SpecFromInfo(d.text);
  *reply = eng::HeartbeatAckDatagram(static_cast<uint32_t>(listing_seconds_));
  return true;
}

void AnnouncedServers::Expire(double now) {
  // An entry exactly as old as the listing time is kept; only an older one goes.
  servers_.erase(std::remove_if(servers_.begin(), servers_.end(),
                                [&](const Entry& e) { return now - e.heard > listing_seconds_; }),
                 servers_.end());
}

void AnnouncedServers::AppendTo(std::vector<TestListedServer>& out) const {
  for (const auto& e : servers_) out.push_back({e.ip_net, e.port, &e.plan});
}

}  // namespace kv
