// Replies to the LAN broadcast: any datagram from any sender goes into the
// LAN document. The first byte picks the sender's port and the IPX flag.
#include <cstdint>

#include "browser/filters.h"
#include "browser/lan_socket.h"
#include "browser/net_game_doc.h"
#include "browser/server_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static kv::CNetGameDoc* doc = [] {
    kv::DocOptions options;
    options.lan = true;
    options.load_file = false;
    return new kv::CNetGameDoc(options);
  }();
  const uint8_t sel = data[0];
  kv::TakeLanReply(*doc, data + 1, size - 1, "127.0.0.1", 27015 + (sel & 15), (sel & 16) != 0, 1.0);
  int count = 0;
  for (kv::CServerInfo* s = doc->servers; s; s = s->next) {
    if (s->dir != kv::kBrandedGameDir) __builtin_trap();
    ++count;
  }
  // One record per address and port.
  if (count > 16) __builtin_trap();
  return 0;
}
