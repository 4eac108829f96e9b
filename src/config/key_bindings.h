// The binding editor behind the controls dialog: one row per bindable
// action with up to two keys, the rules for moving a key between rows, and
// the way the rows go back into the config record.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "config/key_lists.h"
#include "platform/geometry.h"

namespace kv {

struct BindingRow {
  std::string label;
  std::string command;  // "blank": a separator, its cells cannot be edited
  std::string key[2];   // upper-case key names, "" when none
  Color color[2] = {Rgb(255, 255, 255), Rgb(255, 255, 255)};
  bool separator() const;
};

class KeyBindingEditor {
 public:
  // Rows from `actions`, keys placed from the record's bindings.
  void Load(const std::vector<ActionRow>& actions, const ConfigRecord& rec);

  // Puts key K into column 0 or 1 of row r (moving it out of any other
  // row). With `from_picker` the key pushed out of the row keeps its
  // binding. False for a separator row or a bad cell.
  bool Assign(int r, int column, std::string_view key, bool from_picker = false);
  // Empties the cell (its key loses its binding on Apply).
  bool Clear(int r, int column);
  // The given record's slots go back to kb_def.lst (the controls dialog
  // passes its scratch copy, so Cancel keeps the old ones); rows are rebuilt.
  void UseDefaults(const std::vector<ActionRow>& actions, ConfigRecord& rec);
  // Released keys lose their bindings, the rows' keys get their commands.
  void Apply(ConfigRecord& rec) const;

  const std::vector<BindingRow>& rows() const { return rows_; }
  const std::set<std::string>& released() const { return released_; }
  bool modified() const { return modified_; }

 private:
  void Release(const std::string& key);
  void PlaceKeys(const ConfigRecord& rec);

  std::vector<BindingRow> rows_;
  std::set<std::string> released_;
  bool modified_ = false;
};

// The engine's name for a key pressed on this platform (an SDL key code),
// "" for Escape and keys the engine has no name for. Alt with the left or
// right arrow gives "MOUSE4" / "MOUSE5".
std::string CaptureKeyName(int sdl_key, bool alt);
// Mouse buttons 1 left, 2 middle, 3 right, 4 and 5 the extra ones.
std::string MouseButtonName(int button);
std::string WheelName(int delta);

}  // namespace kv
