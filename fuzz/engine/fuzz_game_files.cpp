// Files the engine and kvds read themselves: a pack archive's directory
// (looking for a map) and the comm list's master section. The first byte
// picks which.
#include <cstdint>
#include <string_view>

#include "game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    kv::eng::PackHasFile(data + 1, size - 1, "maps/outpost.bsp");
  } else {
    auto masters = kv::eng::ReadCommListMasters(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    for (const auto& m : masters)
      if (m.host.empty() || m.host.size() > 63 || m.port == 0) __builtin_trap();
  }
  return 0;
}
