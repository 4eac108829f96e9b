// A whole pack archive image: header, directory and the entries it names;
// then the same image as a map header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content_lists.h"
#include "content/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t offset = 0, length = 0;
  std::string why;
  if (kv::ParsePackHeader(data, size, size, &offset, &length, &why)) {
    std::vector<kv::PackEntry> entries;
    kv::ParsePackDirectory(data + offset, length, size, &entries, &why);
    for (const kv::PackEntry& e : entries) {
      if (static_cast<uint64_t>(e.position) + e.length > size || e.name.size() > kv::kPackNameSize) __builtin_trap();
    }
  }
  uint32_t map_offset = 0, map_length = 0;
  kv::ParseMapHeader(data, size, &map_offset, &map_length);
  return 0;
}
