/*
 * Decides whether an installed mod may be deleted, deletes its folder and words the outcome. The
 * check alone reports kRemoved for "may go"; the removal acts on that answer only, and changes it
 * to kFailed when the disk refuses.
 */
#include "mods/mod_remove.h"

#include <filesystem>
#include <system_error>

#include "content/file_system.h"
#include "content/text_table.h"
#include "mods/mod_paths.h"
#include "mods/mod_registry.h"
#include "platform/text_util.h"

namespace kv {

ModRemoveReport CheckModRemoval(const std::string& base_dir, std::string_view name) {
  ModRemoveReport r;
  r.game = std::string(name);
  const ModRecord* mod = FindMod(ModRegistryHead(), name);
  // A folder match wins; game names are compared only when no record has that folder.
  for (const ModRecord* m = ModRegistryHead(); m && !mod; m = m->next)
    if (EqualNoCase(ModValue(m, "game"), name)) mod = m;
  const std::string gamedir = mod ? ModValue(mod, "gamedir") : std::string(name);
  if (mod) r.game = ModValue(mod, "game");
  if (IsLauncherDir(gamedir) || mod == BaseGameMod()) {
    r.result = ModRemoval::kReserved;
    return r;
  }
  if (!mod) return r;
  // The record keeps gamedir in capitals, so the spelling on disk has to be looked up before a
  // path is built. From here a plain return leaves the default, kUnknown.
  r.disk_name = ModDiskName(base_dir, gamedir);
  // Only a real folder that still describes a mod is deleted.
  if (r.disk_name.empty() || !HoldsModDescription(base_dir + "/" + r.disk_name)) return r;
  if (mod == CurrentMod()) {
    r.result = ModRemoval::kActive;
    return r;
  }
  r.result = ModRemoval::kRemoved;
  return r;
}

ModRemoveReport RemoveInstalledMod(const std::string& base_dir, std::string_view name) {
  ModRemoveReport r = CheckModRemoval(base_dir, name);
  if (r.result != ModRemoval::kRemoved) return r;
  std::error_code ec;
  // remove_all deletes links themselves, never what they point at.
  std::filesystem::remove_all(std::filesystem::path(base_dir) / r.disk_name, ec);
  // Runs after a failed delete too, as part of the folder may be gone. The report holds its own
  // copies of the names, so the record may be freed here.
  RescanModRegistry(base_dir);
  if (ec) {
    r.result = ModRemoval::kFailed;
    r.detail = ec.message();
  }
  return r;
}

std::string ModRemovalText(const ModRemoveReport& r) {
  switch (r.result) {
    case ModRemoval::kRemoved: return FormatText(2310, {r.game, r.disk_name});
    case ModRemoval::kUnknown: return FormatText(2311, {r.game});
    case ModRemoval::kReserved: return FormatText(2312, {r.game});
    case ModRemoval::kActive: return FormatText(2313, {r.game});
    case ModRemoval::kFailed: return FormatText(2314, {r.game, r.disk_name, r.detail});
  }
  return {};
}

}  // namespace kv
