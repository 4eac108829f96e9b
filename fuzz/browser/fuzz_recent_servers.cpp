// The servers joined lately, as the settings hold them (a file anyone may
// edit): reading never crashes, and what was kept writes out and reads back
// the same.
#include <string>

#include "browser/recent_servers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto first = kv::ParseRecentServers(text);
  if (first.size() > kv::kMaxRecentServers) __builtin_trap();
  const auto second = kv::ParseRecentServers(kv::FormatRecentServers(first));
  if (second.size() != first.size()) __builtin_trap();
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i].address != second[i].address || first[i].port != second[i].port || first[i].name != second[i].name ||
        first[i].joined != second[i].joined)
      __builtin_trap();
  return 0;
}
