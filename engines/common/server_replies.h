// A game server's answers to the server queries (ping, info, players,
// rules), built from what the server is running. Shared by the listen
// server, kvds and the test network's game servers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::eng {

struct ReplyPlayer {
  std::string name;
  int frags = 0;
  float seconds = 0;  // time connected
};

struct ReplyContent {
  std::string info;  // the info string of the info reply
  std::vector<ReplyPlayer> players;
  std::vector<std::pair<std::string, std::string>> rules;
  bool answer_players = true;
  bool answer_rules = true;
};

enum class QueryKind { kNone, kPing, kInfo, kPlayers, kRules };

// Which query a datagram is: -1, then the query word up to its NUL.
QueryKind ClassifyQuery(const uint8_t* request, size_t length);

// The reply datagram for a query; false when it gets none (not a query, a
// query this server does not answer, or a reply that would not fit in one
// datagram).
bool BuildQueryReply(const ReplyContent& content, const uint8_t* request, size_t length, std::string* out);

// A players reply ('D'): slot byte, name, frags and seconds connected per
// player, read the way the launcher's browser reads it. Names are kept as
// sent (cut at 255 bytes) for the caller to clean; seconds that are not a
// sane time become 0. False (and nothing kept) for anything else or a reply
// cut short.
bool ParsePlayersReply(const uint8_t* data, size_t size, std::vector<ReplyPlayer>* players);

// Appends "\key\value" with the backslashes and NULs of the value removed.
void AddInfoPair(std::string& info, std::string_view key, std::string_view value);

}  // namespace kv::eng
