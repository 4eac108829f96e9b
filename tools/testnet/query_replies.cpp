#include <cstring>
#include <string_view>

#include "browser/info_string.h"
#include "online/message_buffer.h"
#include "platform/text_util.h"
#include "server_replies.h"
#include "test_replies.h"

namespace kv {

namespace {

// A count of 0 or more in the plan wins even when it disagrees with the player list, and joined
// players then do not change it. A negative one means the real count.
int AnnouncedPlayers(const TestGameServerSpec& s, size_t joined = 0) {
  return s.announced_players >= 0 ? s.announced_players : static_cast<int>(s.players.size() + joined);
}

}  // namespace

bool HasPlayerSchedule(const TestGameServerSpec& s) {
  for (const auto& p : s.players)
    if (p.arrives > 0 || p.leaves >= 0) return true;
  return false;
}

TestGameServerSpec ServerAt(const TestGameServerSpec& s, double uptime) {
  TestGameServerSpec now = s;
  std::erase_if(now.players,
                [&](const TestPlayerSpec& p) { return uptime < p.arrives || (p.leaves >= 0 && uptime >= p.leaves); });
  return now;
}

std::string BuildServerInfoString(const TestGameServerSpec& s, size_t joined) {
  std::string info;
  eng::AddInfoPair(info, "protocol", std::to_string(s.protocol));
  eng::AddInfoPair(info, "hostname", s.name);
  eng::AddInfoPair(info, "map", s.map);
  eng::AddInfoPair(info, "gamedir", s.dir);
  eng::AddInfoPair(info, "description", s.description);
  eng::AddInfoPair(info, "players", std::to_string(AnnouncedPlayers(s, joined)));
  eng::AddInfoPair(info, "max", std::to_string(s.max_players));
  eng::AddInfoPair(info, "type", std::string(1, s.type));
  eng::AddInfoPair(info, "os", std::string(1, s.os));
  eng::AddInfoPair(info, "password", s.password ? "1" : "0");
  eng::AddInfoPair(info, "secure", s.secure ? "1" : "0");
  return info;
}

bool BuildQueryReply(const TestGameServerSpec& s, const uint8_t* request, size_t length, CMessageBuffer& out) {
  return BuildQueryReply(s, {}, request, length, out);
}

bool BuildQueryReply(const TestGameServerSpec& s, const std::vector<TestPlayerSpec>& joined, const uint8_t* request,
                     size_t length, CMessageBuffer& out) {
  if (s.silent) return false;
  eng::ReplyContent content;
  content.info = BuildServerInfoString(s, joined.size());
  // Planned players come first, joined ones after them.
  for (const auto* list : {&s.players, &joined})
    for (const auto& p : *list) content.players.push_back({p.name, p.frags, p.seconds});
  content.rules = s.rules;
  content.answer_players = s.answer_players;
  content.answer_rules = s.answer_rules;
  std::string reply;
  if (!eng::BuildQueryReply(content, request, length, &reply)) return false;
  out.Clear();
  out.ResetOverflowed();
  out.WriteBuf(reply.data(), static_cast<int>(reply.size()));
  // A reply too big for the buffer counts as no reply, so a cut-off one is not sent.
  return !out.Overflowed();
}

// Conditions add up: the first one that fails rejects the server, and an empty filter passes all.
// Joined players are not counted here.
bool ServerPassesMasterFilter(const TestGameServerSpec& s, const std::string& filter) {
  // Only the exact value "1" switches a condition on.
  auto on = [&](const char* key) { return InfoValueForKey(filter, key) == "1"; };
  int players = AnnouncedPlayers(s);
  if (InfoValueForKey(filter, "type") == "d" && s.type != 'd') return false;
  if (on("secure") && !s.secure) return false;
  std::string dir = InfoValueForKey(filter, "gamedir");
  if (!dir.empty() && !EqualNoCase(dir, s.dir)) return false;
  std::string map = InfoValueForKey(filter, "map");
  if (!map.empty() && !EqualNoCase(map, s.map)) return false;
  if (on("linux") && s.os != 'l') return false;
  // Both keys work by exclusion: "empty" drops servers without players, and "full" drops those
  // with no room, such as 8 of 8.
  if (on("empty") && players <= 0) return false;
  if (on("full") && players >= s.max_players) return false;
  if (on("proxy") && s.type != 'p') return false;
  return true;
}

}  // namespace kv
