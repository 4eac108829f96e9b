// Datagrams reaching a game server or the engine's client: the join
// handshake, heartbeats, the server queries and the players reply the
// client's scoreboard reads. The first byte picks the
// server's password and room; the rest is the datagram.
#include <cstdint>
#include <string>
#include <vector>

#include "game_protocol.h"
#include "info_reply.h"
#include "join_table.h"
#include "server_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t sel = data[0];
  ++data;
  --size;
  kv::eng::GameDatagram d = kv::eng::ParseGameDatagram(data, size);
  if (d.kind != kv::eng::GameMessage::kNone) {
    kv::eng::InfoValue(d.text, "name");
    kv::eng::InfoValue(d.text, "password");
  }
  std::vector<kv::eng::ReplyPlayer> listed;
  if (kv::eng::ParsePlayersReply(data, size, &listed)) {
    if (listed.size() > 255) __builtin_trap();
    for (const auto& p : listed)
      if (p.name.size() > 255 || !(p.seconds >= 0 && p.seconds <= 7 * 86400.f)) __builtin_trap();
  }
  static kv::eng::JoinTable table(42);
  kv::eng::JoinRules rules;
  rules.max_players = sel & 7;
  rules.other_players = (sel >> 3) & 3;
  if (sel & 0x20) rules.password = "secret";
  rules.serverinfo = "\\hostname\\Fuzz\\map\\outpost\\max\\8";
  const uint32_t ip = 0x0100007F;
  const uint16_t port = uint16_t(27000 + (sel >> 6));
  kv::eng::JoinTable::Outcome o = table.Handle(data, size, ip, port, 1.0, rules);
  // Answer the challenge the way a client would, so the join paths are reached.
  if (d.kind == kv::eng::GameMessage::kJoin && o.reply.size() > 4) {
    std::string again = kv::eng::JoinDatagram(kv::eng::ChallengeFor(42, ip, port), d.text);
    table.Handle(reinterpret_cast<const uint8_t*>(again.data()), again.size(), ip, port, 1.0, rules);
  }
  if (table.count() > 8) __builtin_trap();
  for (const auto& p : table.players())
    if (p.name.empty() || p.name.size() > 31 || p.name.find_first_of("\\\";") != std::string::npos) __builtin_trap();
  if (table.count() > 4) table.DropAll("full");
  table.Expire(sel & 0x80 ? 100.0 : 1.0, kv::eng::kSessionTimeout);

  kv::eng::ReplyContent content;
  content.info = d.text;
  content.players = {{"Vex", 3, 1.5f}, {d.text, -1, 0}};
  content.rules = {{"mp_timelimit", d.text}};
  std::string reply;
  if (kv::eng::BuildQueryReply(content, data, size, &reply) && reply.size() > 8192) __builtin_trap();
  return 0;
}
