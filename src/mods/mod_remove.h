// Removing an installed mod: the custom games dialog's Remove button and
// "korvane-mods remove" share this. Only a mod's own folder goes; the base
// game, the edition, the launcher's folders and the active mod never do.
#pragma once
#include <string>
#include <string_view>

namespace kv {

enum class ModRemoval {
  kRemoved,
  kUnknown,    // no installed mod of that folder or name
  kReserved,   // the base game, the edition or another folder of the launcher
  kActive,     // the active mod: deactivate it first
  kFailed,     // the folder could not be deleted (detail: the system's words)
};

struct ModRemoveReport {
  ModRemoval result = ModRemoval::kUnknown;
  std::string game;       // the mod's name, when found
  std::string disk_name;  // its folder
  std::string detail;
};

// Finds the installed mod whose folder (or, failing that, game name) is
// `name`, checks it may go and deletes its folder under base_dir; the
// registry forgets it.
ModRemoveReport RemoveInstalledMod(const std::string& base_dir, std::string_view name);
// Only the checks: what RemoveInstalledMod would do, with nothing touched.
ModRemoveReport CheckModRemoval(const std::string& base_dir, std::string_view name);

// The sentence for a report, from the text table.
std::string ModRemovalText(const ModRemoveReport& r);

}  // namespace kv
