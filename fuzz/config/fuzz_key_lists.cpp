// The three key lists (key names, actions, default bindings).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/key_lists.h"

// The same bytes go to all three parsers, so one corpus serves them all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::KeyListRead keys = kv::ParseKeyList(text);
  if (keys.keys.size() > size_t(kv::kKeySlots)) __builtin_trap();
  for (const auto& k : keys.keys)
    if (k.name.empty() || k.name.size() > kv::kKeyListNameMax) __builtin_trap();
  // Bindings are looked up in names taken from this same input, so the input must also work as a
  // key list before a binding can come out.
  kv::KeyNames names = kv::KeyNamesOf(keys.keys);
  // The slot range is tested before names is indexed; in another order a bad slot would read
  // outside the table before the trap.
  for (const auto& [slot, command] : kv::ParseDefaultBindings(text, names))
    if (slot < 0 || slot >= kv::kKeySlots || names[size_t(slot)].empty() || command.empty()) __builtin_trap();
  kv::ActionListRead actions = kv::ParseActionList(text);
  for (const auto& row : actions.rows)
    if (row.command.empty() || row.label.empty()) __builtin_trap();
  return 0;
}
