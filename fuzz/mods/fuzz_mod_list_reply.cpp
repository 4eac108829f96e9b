// Mod list replies (catalogue pages) as they reach the mod list socket.
#include <cstring>

#include "mods/mod_master.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::CKVModSocket sock("127.0.0.1", 9);  // never opened: a follow-up request goes nowhere
  if (size > static_cast<size_t>(sock.buffer.MaxSize())) size = static_cast<size_t>(sock.buffer.MaxSize());
  if (size) std::memcpy(sock.buffer.Data(), data, size);
  sock.buffer.SetCurSize(static_cast<int>(size));
  sock.HandleDatagram();
  kv::ModRecord* list = sock.TakeResult();
  int n = 0;
  for (kv::ModRecord* r = list; r; r = r->next, ++n) {
    // Every kept record names its game and its folder.
    if (kv::ModValue(r, "game").empty() || kv::ModValue(r, "gamedir").empty()) __builtin_trap();
  }
  // A record takes at least its two pairs of bytes.
  if (n > static_cast<int>(size / 4)) __builtin_trap();
  kv::FreeModList(list);
  return 0;
}
