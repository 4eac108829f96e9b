// liblist.gam: a mod description parsed into a record, then read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/mod_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::ModRecord* rec = kv::ParseLiblist(text, "fuzz");
  if (rec) {
    // The folder passed as "fuzz" must read back as "FUZZ", whatever gamedir the text itself
    // gives.
    if (kv::ModValue(rec, "gamedir") != "FUZZ") __builtin_trap();
    kv::ModNumber(rec, "version");
    kv::ModRecord* copy = kv::CopyModRecord(rec);
    kv::CompareMods(rec, copy, {1, -2, 3, 4, 5, 6, 7, 8});
    // Copy and original are each freed, so a copy sharing storage with its source would be freed
    // twice.
    kv::FreeModRecord(copy);
    kv::FreeModRecord(rec);
  }
  return 0;
}
