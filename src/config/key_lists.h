// The three key lists under "gfx/shell/": the key names by slot
// (kb_keys.lst), the bindable actions (kb_act.lst) and the default
// bindings (kb_def.lst).
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "platform/geometry.h"

namespace kv {

inline constexpr Color kDefaultKeyColor = Rgb(240, 176, 24);
inline constexpr size_t kKeyListNameMax = 63;

struct KeyEntry {
  std::string name;    // the engine's key name, e.g. "MOUSE1"
  std::string second;  // kept, not used by the launcher
  Color color = kDefaultKeyColor;
};

struct ActionRow {
  std::string command;  // "blank" for a separator row
  std::string label;
};

// What a reader made of its text; `message` is the text-table number of a
// problem found (0 when none). Readers keep what they read before it.
struct KeyListRead {
  std::vector<KeyEntry> keys;
  int message = 0;
};
struct ActionListRead {
  std::vector<ActionRow> rows;
  int message = 0;
};

KeyListRead ParseKeyList(std::string_view text);
ActionListRead ParseActionList(std::string_view text);
// (slot, command) for every pair whose key is in `names`, in file order.
std::vector<std::pair<int, std::string>> ParseDefaultBindings(std::string_view text, const KeyNames& names);

// Slot names for the config record: "" for placeholders, at most 31 characters.
KeyNames KeyNamesOf(const std::vector<KeyEntry>& keys);

// The process's key table, read through content access. A missing list
// shows text 15 and gives false; a damaged one shows 16 or 17 and keeps
// what was read.
bool LoadKeyTable();
const std::vector<KeyEntry>& KeyTable();
const KeyNames& KeyTableNames();
// Slot of a key name (case-insensitive), -1 when unknown.
int KeySlotByName(std::string_view name);
// The key's colour; white for a name that is not in the table.
Color KeyColor(std::string_view name);

// The actions list; messages 13 and 14 are shown.
std::vector<ActionRow> LoadActionRows();
// Bindings from kb_def.lst into `binds` (one command per slot); a missing
// file shows text 348 and gives false.
bool LoadDefaultBindings(std::vector<std::pair<int, std::string>>& binds);

}  // namespace kv
