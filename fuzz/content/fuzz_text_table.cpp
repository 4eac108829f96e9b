// A text table file; every entry is then used as a format with a fixed set
// of arguments, as callers do with mod-shipped tables.
#include <cstddef>
#include <cstdint>
#include <string>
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
  // Without a conversion there is nothing to format: the text stands as is.
  if (text.find('%') == std::string_view::npos && kv::FormatChecked(text, {std::string("%n")}) != text)
    __builtin_trap();
  kv::TryFormatChecked(text, {-1LL, 1e300, std::string(2000, 'y'), 255LL, std::string(), -0.0});
  return 0;
}
