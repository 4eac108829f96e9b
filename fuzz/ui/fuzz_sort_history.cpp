// A list's sort history comes back from the settings file: any text gives at
// most 14 column keys, none of them 0, and writing them out and reading them
// back gives the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/list_ctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<int> keys = kv::ParseSortHistory(text);
  if (keys.size() > size_t(kv::CODListCtrl::kMaxSortKeys)) std::abort();
  for (int k : keys)
    if (k == 0) std::abort();
  if (kv::ParseSortHistory(kv::FormatSortHistory(keys)) != keys) std::abort();
  return 0;
}
