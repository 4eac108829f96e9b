// Server query replies: the first byte picks the reader and the record's
// announced player count and slot count; the rest is the datagram.
#include <cstring>

#include "browser/query_socket.h"
#include "browser/server_info.h"

// Feeds one datagram to one of the four reply readers and traps if the record breaks its limits
// afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t sel = data[0];
  ++data;
  --size;
  static kv::CMessageBuffer msg(kv::kQueryBufferSize);
  if (size > static_cast<size_t>(msg.MaxSize())) size = static_cast<size_t>(msg.MaxSize());
  // The buffer is static and reused, so the previous input's state is cleared first.
  msg.Clear();
  if (size) std::memcpy(msg.Data(), data, size);
  msg.SetCurSize(static_cast<int>(size));

  kv::CServerInfo s("127.0.0.1", 27015);
  // The bit fields of sel overlap. For 0x5E the reader is 2 (players), fullmax is 7 and
  // currentplayers is 5 * 20 - 5 = 95; the latter ranges from -5 to 295.
  s.fullmax = (sel >> 2) & 15;
  s.AllocatePlayers(16);
  s.currentplayers = (sel >> 4) * 20 - 5;
  s.last_send_time = 1.0;
  switch (sel & 3) {
    case 0: kv::ReadPingReply(msg, s, 2.0); break;
    case 1: kv::ReadInfoReply(msg, s, 2.0); break;
    case 2: kv::ReadPlayersReply(msg, s, 2.0); break;
    default: kv::ReadRulesReply(msg, s); break;
  }
  if (s.players.size() != static_cast<size_t>(s.fullmax)) __builtin_trap();
  if (s.rules.size() > static_cast<size_t>(kv::kMaxRules)) __builtin_trap();
  for (const auto& r : s.rules)
    if (r.key.size() > kv::kRuleKeyMax || r.value.size() > kv::kRuleValueMax) __builtin_trap();
  return 0;
}
