/*
 * Edits which keys trigger which actions, on rows built from a config record. Load makes one row
 * per action and fills its two cells from the record's slots; Assign and Clear change the rows and
 * note displaced keys in a released set. Those edits reach the record in Apply, which clears the
 * bindings of released keys and then writes the rows' commands, whereas UseDefaults rewrites the
 * record directly. The functions at the end turn key codes, mouse buttons and wheel steps into the
 * key names the rows use.
 */
#include "config/key_bindings.h"

#include <SDL_keycode.h>

#include "platform/text_util.h"

namespace kv {

namespace {

// Changes ASCII letters only. Row keys are stored in this form so that Assign can compare them
// with ==.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace

bool BindingRow::separator() const { return EqualNoCase(command, "blank"); }

void KeyBindingEditor::Load(const std::vector<ActionRow>& actions, const ConfigRecord& rec) {
  rows_.clear();
  released_.clear();
  modified_ = false;
  for (const ActionRow& a : actions) rows_.push_back({a.label, a.command, {}, {}});
  PlaceKeys(rec);
}

void KeyBindingEditor::PlaceKeys(const ConfigRecord& rec) {
  for (const KeySlot& slot : rec.keys) {
    if (slot.name.empty() || StartsWithNoCase(slot.name, "<UNKNOWN") || slot.binding.empty()) continue;
    for (BindingRow& row : rows_) {
      if (row.separator() || !EqualNoCase(row.command, slot.binding)) continue;
      // The latest slot goes into column 0 and pushes the earlier key to column 1. With slots A, B
      // and C bound to one command, in that order, the row ends as C, B; A is not shown, but its
      // binding stays in the record because it was never released.
      row.key[1] = row.key[0];
      row.color[1] = row.color[0];
      row.key[0] = Upper(slot.name);
      row.color[0] = KeyColor(slot.name);
      break;
    }
  }
}

void KeyBindingEditor::Release(const std::string& key) {
  if (!key.empty()) released_.insert(Upper(key));
}

bool KeyBindingEditor::Assign(int r, int c, std::string_view key_in, bool from_picker) {
  if (r < 0 || size_t(r) >= rows_.size() || c < 0 || c > 1 || key_in.empty() || rows_[size_t(r)].separator())
    return false;
  const std::string k = Upper(key_in);
  modified_ = true;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (i == size_t(r)) continue;
    BindingRow& other = rows_[i];
    // The key is taken out of the other rows. Losing a first key moves the second one up: a row A,
    // B without A becomes B and an empty cell.
    if (other.key[0] == k) {
      other.key[0] = other.key[1];
      other.color[0] = other.color[1];
      other.key[1].clear();
    } else if (other.key[1] == k) {
      other.key[1].clear();
    }
  }
  // The assigned key is released as well; Apply clears released keys before it writes the rows, so
  // the key ends up with its new command.
  Release(k);
  BindingRow& row = rows_[size_t(r)];
  // Here the key already sits in the row's second cell. Putting B into column 0 of A, B leaves B
  // alone in the row, and A is released unless the picker made the choice.
  if (c == 0 && row.key[1] == k) {
    if (!from_picker) Release(row.key[0]);
    row.key[0] = row.key[1];
    row.color[0] = row.color[1];
    row.key[1].clear();
  } else if (c == 1 && row.key[0] == k) {
    if (!from_picker) Release(row.key[1]);
    row.key[1].clear();
  }
  Release(row.key[c]);
  if (c == 1 && row.key[0] == k) return true;
  row.key[c] = k;
  row.color[c] = KeyColor(k);
  return true;
}

bool KeyBindingEditor::Clear(int r, int c) {
  if (r < 0 || size_t(r) >= rows_.size() || c < 0 || c > 1 || rows_[size_t(r)].separator()) return false;
  BindingRow& row = rows_[size_t(r)];
  Release(row.key[c]);
  modified_ = true;
  if (c == 0) {
    row.key[0] = row.key[1];
    row.color[0] = row.color[1];
  }
  row.key[1].clear();
  return true;
}

void KeyBindingEditor::UseDefaults(const std::vector<ActionRow>& actions, ConfigRecord& rec) {
  const KeyNames& names = KeyTableNames();
  for (int i = 0; i < kKeySlots; ++i) {
    rec.keys[size_t(i)].name = names[size_t(i)];
    rec.keys[size_t(i)].binding.clear();
  }
  std::vector<std::pair<int, std::string>> binds;
  if (LoadDefaultBindings(binds))
    for (auto& [slot, command] : binds) rec.keys[size_t(slot)].binding = command;
  Load(actions, rec);
  // Load resets the flag, so it has to be set afterwards.
  modified_ = true;
}

void KeyBindingEditor::Apply(ConfigRecord& rec) const {
  // Released keys go first: one that was assigned again is both in the set and in a row, and the
  // reverse order would wipe its new command.
  for (const std::string& key : released_) {
    int slot = KeySlotByName(key);
    if (slot >= 0) rec.keys[size_t(slot)].binding.clear();
  }
  const KeyNames& names = KeyTableNames();
  for (const BindingRow& row : rows_) {
    if (row.separator()) continue;
    for (const std::string& key : row.key) {
      int slot = KeySlotByName(key);
      if (slot < 0) continue;
      rec.keys[size_t(slot)].binding = row.command;
      // Row keys are upper-cased, so the record gets the key table's own spelling here.
      rec.keys[size_t(slot)].name = names[size_t(slot)];
    }
  }
}

std::string CaptureKeyName(int sym, bool alt) {
  if (sym >= 'a' && sym <= 'z') return std::string(1, char(sym - 'a' + 'A'));
  if (sym >= '0' && sym <= '9') return std::string(1, char(sym));
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return "F" + std::to_string(sym - SDLK_F1 + 1);
  // Must come before the switch, which would name these keys as plain arrows.
  if (alt && sym == SDLK_LEFT) return "MOUSE4";
  if (alt && sym == SDLK_RIGHT) return "MOUSE5";
  switch (sym) {
    case SDLK_KP_0: return "KP_INS";
    case SDLK_KP_1: return "KP_END";
    case SDLK_KP_2: return "KP_DOWNARROW";
    case SDLK_KP_3: return "KP_PGDN";
    case SDLK_KP_4: return "KP_LEFTARROW";
    case SDLK_KP_5: return "KP_5";
    case SDLK_KP_6: return "KP_RIGHTARROW";
    case SDLK_KP_7: return "KP_HOME";
    case SDLK_KP_8: return "KP_UPARROW";
    case SDLK_KP_9: return "KP_PGUP";
    case SDLK_KP_MULTIPLY: return "*";
    case SDLK_KP_PLUS: return "KP_PLUS";
    case SDLK_KP_MINUS: return "KP_MINUS";
    case SDLK_KP_PERIOD: return "KP_DEL";
    case SDLK_KP_DIVIDE: return "KP_SLASH";
    case SDLK_KP_ENTER: return "KP_ENTER";
    case SDLK_BACKSPACE: return "BACKSPACE";
    case SDLK_TAB: return "TAB";
    case SDLK_RETURN: return "ENTER";
    case SDLK_LSHIFT: case SDLK_RSHIFT: return "SHIFT";
    case SDLK_LCTRL: case SDLK_RCTRL: return "CTRL";
    case SDLK_LALT: case SDLK_RALT: return "ALT";
    case SDLK_PAUSE: return "PAUSE";
    case SDLK_CAPSLOCK: return "CAPSLOCK";
    case SDLK_SPACE: return "SPACE";
    case SDLK_PAGEUP: return "PGUP";
    case SDLK_PAGEDOWN: return "PGDN";
    case SDLK_END: return "END";
    case SDLK_HOME: return "HOME";
    case SDLK_LEFT: return "LEFTARROW";
    case SDLK_UP: return "UPARROW";
    case SDLK_RIGHT: return "RIGHTARROW";
    case SDLK_DOWN: return "DOWNARROW";
    case SDLK_INSERT: return "INS";
    case SDLK_DELETE: return "DEL";
    case SDLK_SEMICOLON: return ";";
    case SDLK_EQUALS: return "=";
    case SDLK_COMMA: return ",";
    case SDLK_MINUS: return "-";
    case SDLK_PERIOD: return ".";
    case SDLK_SLASH: return "/";
    case SDLK_BACKQUOTE: return "`";
    case SDLK_LEFTBRACKET: return "[";
    case SDLK_BACKSLASH: return "\\";
    case SDLK_RIGHTBRACKET: return "]";
    case SDLK_QUOTE: return "'";
    default: return {};  // Escape and unnamed keys end capture without a key
  }
}

std::string MouseButtonName(int button) {
  switch (button) {
    case 1: return "MOUSE1";
    // Numbers 2 and 3 cross over: the right button is MOUSE2 and the middle one MOUSE3.
    case 3: return "MOUSE2";
    case 2: return "MOUSE3";
    case 4: return "MOUSE4";
    case 5: return "MOUSE5";
    default: return {};
  }
}

// A delta of 0 gives an empty name.
std::string WheelName(int delta) { return delta > 0 ? "MWHEELUP" : delta < 0 ? "MWHEELDOWN" : std::string(); }

}  // namespace kv
