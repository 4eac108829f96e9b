/*
 * Feeds arbitrary bytes to the colour table parser and traps on a name over 31 characters or a
 * colour wider than 24 bits.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const kv::ColourEntry& e : kv::ParseColourTable(text)) {
    if (e.name.size() > 31 || e.colour > 0xFFFFFFu) __builtin_trap();
  }
  return 0;
}
