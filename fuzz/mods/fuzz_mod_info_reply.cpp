// Mod information replies (server and player counts) from a master server.
#include <cstring>
#include <string>

#include "mods/mod_master.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::ModRecord* list = nullptr;
  for (const char* dir : {"OPL", "hammerfall", "x"}) {
    kv::ModRecord* r = kv::NewModRecord();
    kv::ModSet(r, "gamedir", dir);
    kv::ModSet(r, "servers", "0");
    kv::ModSet(r, "players", "0");
    r->next = list;
    list = r;
  }
  kv::CModInfoSocket sock(&list);  // never opened: a follow-up request goes nowhere
  if (size > static_cast<size_t>(sock.buffer.MaxSize())) size = static_cast<size_t>(sock.buffer.MaxSize());
  if (size) std::memcpy(sock.buffer.Data(), data, size);
  sock.buffer.SetCurSize(static_cast<int>(size));
  sock.HandleDatagram();
  for (kv::ModRecord* r = list; r; r = r->next) {
    // Counts stay decimal integers.
    std::string s = kv::ModValue(r, "servers");
    if (s.empty() || std::to_string(kv::ModNumber(r, "servers")) != s) __builtin_trap();
  }
  kv::FreeModList(list);
  return 0;
}
