/*
 * Answers the server queries and reads a players reply back. BuildQueryReply lets ClassifyQuery
 * name the request, then writes the matching reply from the caller's content; ParsePlayersReply
 * reads the same layout that the players case writes, so the two must change together.
 */
#include "server_replies.h"

#include <cmath>
#include <cstring>

#include "wire.h"

namespace kv::eng {

namespace {

// Backslashes would split a pair and a NUL would end the reply early.
std::string InfoSafe(std::string_view v) {
  std::string out;
  for (char c : v)
    if (c != '\\' && c != '\0') out.push_back(c);
  return out;
}

}  // namespace

// Appending "map" with the value "a\b" adds "\map\ab". The key is stripped in the same way as the
// value.
void AddInfoPair(std::string& info, std::string_view key, std::string_view value) {
  info += '\\';
  info += InfoSafe(key);
  info += '\\';
  info += InfoSafe(value);
}

// Five bytes are the header and at least one character of the word.
QueryKind ClassifyQuery(const uint8_t* request, size_t length) {
  if (!request || length < 5 || length > 2048 || std::memcmp(request, kWireHeader, 4) != 0) return QueryKind::kNone;
  const char* word = reinterpret_cast<const char*>(request + 4);
  // The word need not end in a NUL; the search stops at the end of the datagram.
  std::string_view q(word, strnlen(word, length - 4));
  if (q == "ping") return QueryKind::kPing;
  // Matched by prefix because the request has a newline after the word.
  if (q.substr(0, 10) == "infostring") return QueryKind::kInfo;
  if (q == "players") return QueryKind::kPlayers;
  if (q == "rules") return QueryKind::kRules;
  return QueryKind::kNone;
}

// Players are collected in a local list and swapped in only at the end, so a failed read leaves
// the caller's list as it was.
bool ParsePlayersReply(const uint8_t* data, size_t size, std::vector<ReplyPlayer>* players) {
  WireReader r(data, size);
  if (!r.Header() || r.Byte() != 'D' || !r.ok()) return false;
  const int count = r.Byte();
  std::vector<ReplyPlayer> read;
  for (int i = 0; i < count && r.ok(); ++i) {
    r.Byte();  // slot
    ReplyPlayer p;
    p.name = r.String(255);
    p.frags = int32_t(r.Long());
    p.seconds = r.Float();
    // A week at most: anything else is a server's garbage, not a time.
    if (!std::isfinite(p.seconds) || p.seconds < 0 || p.seconds > 7 * 86400.f) p.seconds = 0;
    if (r.ok()) read.push_back(std::move(p));
  }
  if (!r.ok()) return false;
  players->swap(read);
  return true;
}

// `out` is written only on success.
bool BuildQueryReply(const ReplyContent& c, const uint8_t* request, size_t length, std::string* out) {
  WireWriter w;
  w.Header();
  switch (ClassifyQuery(request, length)) {
    case QueryKind::kNone: return false;
    case QueryKind::kPing: w.Byte('j').Byte(0); break;
    case QueryKind::kInfo: w.String("infostringresponse").String(c.info); break;
    case QueryKind::kPlayers: {
      if (!c.answer_players) return false;
      // The count travels in one byte, so players past the 255th are left out. The slot byte sent
      // is the position in the list.
      size_t count = c.players.size() > 255 ? 255 : c.players.size();
      w.Byte('D').Byte(uint8_t(count));
      for (size_t i = 0; i < count; ++i)
        w.Byte(uint8_t(i)).String(InfoSafe(c.players[i].name)).Long(uint32_t(c.players[i].frags)).Float(c.players[i].seconds);
      break;
    }
    case QueryKind::kRules: {
      if (!c.answer_rules) return false;
      // This count has two bytes, hence the higher limit.
      size_t count = c.rules.size() > 0xFFFF ? 0xFFFF : c.rules.size();
      w.Byte('E').Short(uint16_t(count));
      for (size_t i = 0; i < count; ++i) w.String(InfoSafe(c.rules[i].first)).String(InfoSafe(c.rules[i].second));
      break;
    }
  }
  // An oversized reply is refused whole, not cut.
  if (w.bytes().size() > kWireMax) return false;
  *out = w.Take();
  return true;
}

}  // namespace kv::eng
