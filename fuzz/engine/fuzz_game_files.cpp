// Files the engine and kvds read themselves: a pack archive's directory
// (looking for a map), the comm list's master section, and a server's
// game.cfg settings. The first byte picks which.
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

#include "game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 3 == 2) {
    const auto settings = kv::eng::ReadServerSettings(text);
    if (settings.size() > 64) __builtin_trap();
    for (const auto& [name, value] : settings) {
      if (name.empty() || name.size() > 63 || value.size() > 127) __builtin_trap();
      if (strcasestr(name.c_str(), "password")) __builtin_trap();
      for (char c : name + value)
        if (static_cast<unsigned char>(c) < 32) __builtin_trap();
    }
  } else if (data[0] & 1) {
    kv::eng::PackHasFile(data + 1, size - 1, "maps/outpost.bsp");
  } else {
    auto masters = kv::eng::ReadCommListMasters(text);
    for (const auto& m : masters)
      if (m.host.empty() || m.host.size() > 63 || m.port == 0) __builtin_trap();
  }
  return 0;
}
