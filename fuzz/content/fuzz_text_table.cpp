// A text table file; every entry is then used as a format with a fixed set
// of arguments, as callers do with mod-shipped tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [number, entry] : kv::ParseTextTable(text)) {
    kv::ReplaceGameMarker(entry, "Outpost Legion");
    kv::FormatChecked(entry, {static_cast<long long>(number), std::string("map"), 2.5});
    kv::FormatChecked(entry, {std::string("name")});
  }
  kv::FormatChecked(text, {1LL, std::string("x"), 0.5, 7LL});
  return 0;
}
