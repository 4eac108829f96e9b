#include <cstring>
#include <string_view>

#include "browser/info_string.h"
#include "online/message_buffer.h"
#include "platform/text_util.h"
#include "test_replies.h"

namespace kv {

namespace {

// Backslashes would split the pair and a NUL would end the reply early.
std::string InfoSafe(std::string_view v) {
  std::string out;
  for (char c : v)
    if (c != '\\' && c != '\0') out.push_back(c);
  return out;
}

void AddPair(std::string& info, const char* key, const std::string& value) {
  info += '\\';
  info += key;
  info += '\\';
  info += InfoSafe(value);
}

int AnnouncedPlayers(const TestGameServerSpec& s) {
  return s.announced_players >= 0 ? s.announced_players : static_cast<int>(s.players.size());
}

}  // namespace

std::string BuildServerInfoString(const TestGameServerSpec& s) {
  std::string info;
  AddPair(info, "protocol", std::to_string(s.protocol));
  AddPair(info, "hostname", s.name);
  AddPair(info, "map", s.map);
  AddPair(info, "gamedir", s.dir);
  AddPair(info, "description", s.description);
  AddPair(info, "players", std::to_string(AnnouncedPlayers(s)));
  AddPair(info, "max", std::to_string(s.max_players));
  AddPair(info, "type", std::string(1, s.type));
  AddPair(info, "os", std::string(1, s.os));
  AddPair(info, "password", s.password ? "1" : "0");
  AddPair(info, "secure", s.secure ? "1" : "0");
  return info;
}

bool BuildQueryReply(const TestGameServerSpec& s, const uint8_t* request, size_t length, CMessageBuffer& out) {
  if (s.silent || length < 5 || length > 2048) return false;
  static const uint8_t kHeader[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (std::memcmp(request, kHeader, 4) != 0) return false;
  // The query word runs to its NUL (or the end of the datagram).
  const char* word = reinterpret_cast<const char*>(request + 4);
  std::string_view q(word, strnlen(word, length - 4));

  out.Clear();
  out.ResetOverflowed();
  out.WriteLong(-1);
  if (q == "ping") {
    out.WriteByte('j');
    out.WriteByte(0);
    return true;
  }
  if (q.substr(0, 10) == "infostring") {
    out.WriteString("infostringresponse");
    out.WriteString(BuildServerInfoString(s).c_str());
    return true;
  }
  if (q == "players") {
    if (!s.answer_players) return false;
    size_t count = s.players.size() > 255 ? 255 : s.players.size();
    out.WriteByte('D');
    out.WriteByte(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
      const auto& p = s.players[i];
      out.WriteByte(static_cast<int>(i));
      out.WriteString(InfoSafe(p.name).c_str());
      out.WriteLong(p.frags);
      out.WriteFloat(p.seconds);
    }
    return !out.Overflowed();
  }
  if (q == "rules") {
    if (!s.answer_rules) return false;
    out.WriteByte('E');
    out.WriteShort(static_cast<int>(s.rules.size() > 0xFFFF ? 0xFFFF : s.rules.size()));
    for (const auto& [key, value] : s.rules) {
      out.WriteString(InfoSafe(key).c_str());
      out.WriteString(InfoSafe(value).c_str());
    }
    return !out.Overflowed();
  }
  return false;
}

bool ServerPassesMasterFilter(const TestGameServerSpec& s, const std::string& filter) {
  auto on = [&](const char* key) { return InfoValueForKey(filter, key) == "1"; };
  int players = AnnouncedPlayers(s);
  if (InfoValueForKey(filter, "type") == "d" && s.type != 'd') return false;
  if (on("secure") && !s.secure) return false;
  std::string dir = InfoValueForKey(filter, "gamedir");
  if (!dir.empty() && !EqualNoCase(dir, s.dir)) return false;
  std::string map = InfoValueForKey(filter, "map");
  if (!map.empty() && !EqualNoCase(map, s.map)) return false;
  if (on("linux") && s.os != 'l') return false;
  if (on("empty") && players <= 0) return false;
  if (on("full") && players >= s.max_players) return false;
  if (on("proxy") && s.type != 'p') return false;
  return true;
}

}  // namespace kv
