/*
 * Reads the key, action and default-binding lists as streams of tokens. The parsers work on plain
 * text and return what they read plus a message number; the Load functions fetch the files and
 * show the messages. LoadKeyTable fills the process-wide key table, on which slot lookup, key
 * colours and the default bindings depend, so it has to run before them.
 */
#include "config/key_lists.h"

#include "config/config_record.h"

#include <cstdlib>
#include <optional>

#include "content/file_system.h"
#include "content/text_table.h"
#include "content/token.h"
#include "platform/text_util.h"

namespace kv {

namespace {

constexpr const char* kKeysFile = "gfx/shell/kb_keys.lst";
constexpr const char* kActionsFile = "gfx/shell/kb_act.lst";
constexpr const char* kDefaultsFile = "gfx/shell/kb_def.lst";

std::vector<KeyEntry> g_keys;
KeyNames g_names;

void Reader(CToken& t) {
  t.SetQuotedMode(true);
  t.SetCommentMode(true);
}

// Clamps to 0..255: "300" gives 255, "-5" gives 0, and text that is no number gives 0.
int Channel(const std::string& s) {
  long v = std::strtol(s.c_str(), nullptr, 10);
  return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

}  // namespace

KeyListRead ParseKeyList(std::string_view text) {
  KeyListRead out;
  CToken t(text);
  Reader(t);
  for (;;) {
    // The text may end only here, between entries. Running out of tokens further on drops the
    // unfinished entry and gives message 16.
    if (t.NextToken().empty()) break;  // first word: not interpreted
    KeyEntry key;
    key.name = t.NextToken().substr(0, kKeyListNameMax);
    bool whole = !key.name.empty();
    if (whole) {
      key.second = t.NextToken().substr(0, kKeyListNameMax);
      whole = !key.second.empty();
    }
    if (whole) {
      const std::string colour = t.NextToken();
      whole = !colour.empty();
      // Only the first five letters are compared, in any case, and three numbers must follow. Any
      // other word takes no numbers and leaves the default colour.
      if (whole && colour.size() >= 5 && EqualNoCase(std::string_view(colour).substr(0, 5), "COLOR")) {
        int rgb[3];
        for (int& c : rgb) {
          const std::string& n = t.NextToken();
          if (n.empty()) whole = false;
          c = Channel(n);
        }
        key.color = Rgb(rgb[0], rgb[1], rgb[2]);
      }
    }
    if (!whole) {
      out.message = 16;
      break;
    }
    // Checked once a further entry has been read whole, so a list of exactly kKeySlots entries
    // gives no message.
    if (out.keys.size() == size_t(kKeySlots)) {
      out.message = 17;
      break;
    }
    out.keys.push_back(std::move(key));
  }
  return out;
}

ActionListRead ParseActionList(std::string_view text) {
  ActionListRead out;
  CToken t(text);
  Reader(t);
  for (;;) {
    std::string command = t.NextToken();
    if (command.empty()) break;
    std::string label = t.NextToken();
    if (label.empty()) {
      out.message = 14;
      break;
    }
    out.rows.push_back({std::move(command), std::move(label)});
  }
  return out;
}

std::vector<std::pair<int, std::string>> ParseDefaultBindings(std::string_view text, const KeyNames& names) {
  std::vector<std::pair<int, std::string>> out;
  CToken t(text);
  Reader(t);
  std::optional<KeySlotIndex> slots;  // made at the first pair
  for (;;) {
    std::string key = t.NextToken();
    if (key.empty()) break;
    std::string command = t.NextToken();
    // A last key without a command is dropped without a message.
    if (command.empty()) break;
    if (!slots) slots.emplace(names);
    int slot = slots->Find(key);
    // Keys without a slot are skipped. A key listed twice yields two pairs, in file order.
    if (slot >= 0) out.emplace_back(slot, std::move(command));
  }
  return out;
}

KeyNames KeyNamesOf(const std::vector<KeyEntry>& keys) {
  KeyNames names;
  // An entry's position is its slot number, so placeholders keep their place with an empty name
  // instead of being skipped, which would shift the later slots.
  for (size_t i = 0; i < keys.size() && i < size_t(kKeySlots); ++i)
    names[i] = IsPlaceholderKey(keys[i].name) ? std::string() : keys[i].name.substr(0, kKeyNameMax);
  return names;
}

bool LoadKeyTable() {
  std::optional<std::string> text = LoadFile(kKeysFile);
  if (!text) {
    ShowText(0, 15);
    return false;
  }
  KeyListRead read = ParseKeyList(*text);
  if (read.message) ShowText(0, read.message);
  // Both tables are replaced together because a slot found in g_names indexes g_keys. When the
  // file is missing, the earlier tables stay.
  g_keys = std::move(read.keys);
  g_names = KeyNamesOf(g_keys);
  return true;
}

const std::vector<KeyEntry>& KeyTable() { return g_keys; }
const KeyNames& KeyTableNames() { return g_names; }

// Placeholder slots have empty names, so an empty name is turned away before the search.
int KeySlotByName(std::string_view name) { return name.empty() ? -1 : FindKeySlot(g_names, name); }

Color KeyColor(std::string_view name) {
  int slot = KeySlotByName(name);
  return slot < 0 || size_t(slot) >= g_keys.size() ? Rgb(255, 255, 255) : g_keys[size_t(slot)].color;
}

std::vector<ActionRow> LoadActionRows() {
  std::optional<std::string> text = LoadFile(kActionsFile);
  if (!text) {
    ShowText(0, 13);
    return {};
  }
  ActionListRead read = ParseActionList(*text);
  if (read.message) ShowText(0, read.message);
  return std::move(read.rows);
}

// Needs the key table loaded first: keys are matched against g_names. On failure `binds` is left
// untouched.
bool LoadDefaultBindings(std::vector<std::pair<int, std::string>>& binds) {
  std::optional<std::string> text = LoadFile(kDefaultsFile);
  if (!text) {
    ShowTextFormatted(0, 348, {std::string(kDefaultsFile)});
    return false;
  }
  binds = ParseDefaultBindings(*text, g_names);
  return true;
}

}  // namespace kv
