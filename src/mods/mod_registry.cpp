#include "mods/mod_registry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "content/file_system.h"
#include "mods/mod_content_values.h"
#include "mods/mod_paths.h"
#include "content/path_resolve.h"
#include "content/text_table.h"
#include "platform/atomic_file.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

ModRecord* g_head = nullptr;
ModRecord* g_base = nullptr;
ModRecord* g_current = nullptr;
ModActivationHooks g_hooks;

constexpr size_t kMaxLiblist = 1u << 20;

}  // namespace

int LoadModRegistry(const std::string& base_dir) {
  // The text table names the game after the current mod from now on.
  SetGameNameSource(CurrentModGameName);
  FreeModRegistry(false);
  std::vector<std::string> dirs;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(base_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_directory(ec2)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    dirs.push_back(std::move(name));
  }
  std::sort(dirs.begin(), dirs.end());
  int count = 0;
  for (const auto& name : dirs) {
    // Mods made on other systems ship "LIBLIST.GAM" or "Liblist.gam" too.
    std::error_code ec2;
    const auto folder = std::filesystem::absolute(std::filesystem::path(base_dir) / name, ec2);
    const std::filesystem::path file = ResolvePath(folder.string() + "/liblist.gam");
    if (!std::filesystem::is_regular_file(file, ec2)) continue;
    if (!IsUsableGameDirName(name)) {
      std::fprintf(stderr, "Korvane: game directory \"%s\" skipped: its name cannot be passed to the engine\n",
                   name.c_str());
      continue;
    }
    if (std::filesystem::file_size(file, ec2) > kMaxLiblist || ec2) {
      std::fprintf(stderr, "Korvane: %s is too large to be a mod description; skipped\n", file.c_str());
      continue;
    }
    std::string text;
    if (!ReadWholeFile(file, text) || text.size() > kMaxLiblist) continue;
    ModRecord* rec = ParseLiblist(text, name);
    if (!rec) continue;
    rec->next = g_head;
    g_head = rec;
    ++count;
  }
  g_base = FindMod(g_head, "TESSALY");
  if (FindSwitch("-game", true) && !SwitchValue().empty()) g_current = FindMod(g_head, SwitchValue());
  return count;
}

void FreeModRegistry(bool keep_installed) {
  ModRecord** link = &g_head;
  while (*link) {
    ModRecord* r = *link;
    if (keep_installed && ModNumber(r, "installed") != 0) {
      link = &r->next;
      continue;
    }
    *link = r->next;
    if (g_base == r) g_base = nullptr;
    if (g_current == r) g_current = nullptr;
    FreeModRecord(r);
  }
}

ModRecord* ModRegistryHead() { return g_head; }
const ModRecord* CurrentMod() { return g_current; }
const ModRecord* BaseGameMod() { return g_base; }

const ModRecord* FindRegisteredMod(const char* dir) { return dir ? FindMod(g_head, dir) : nullptr; }

void SetModActivationHooks(const ModActivationHooks& hooks) { g_hooks = hooks; }

ModActivation ActivateMod(const ModRecord* mod) {
  SetGameNameSource(CurrentModGameName);
  if (mod == g_current) return ModActivation::Unchanged;
  // Only registry records may become current; anything else would dangle.
  ModRecord* target = nullptr;
  for (ModRecord* r = g_head; r && mod; r = r->next)
    if (r == mod) target = r;
  if (mod && !target) return ModActivation::Unchanged;
  // The engine and the search path get the directory as it is spelled on
  // disk: the record keeps gamedir in capitals, and "-game OPL" would make
  // the engine work in a new "OPL" beside "opl".
  std::string dir;
  if (target) {
    dir = ModDiskName(Launcher().base_dir, ModValue(target, "gamedir"));
    if (!IsUsableGameDirName(dir)) return ModActivation::Unchanged;
  }
  if (g_hooks.game_in_progress && g_hooks.game_in_progress()) {
    if (g_hooks.confirm_switch && !g_hooks.confirm_switch()) return ModActivation::Cancelled;
    if (g_hooks.disconnect) g_hooks.disconnect();
  }
  g_current = target;
  if (g_hooks.save_profile) g_hooks.save_profile();
  if (target)
    SetSwitch("-game", dir);
  else
    RemoveSwitch("-game");
  if (g_hooks.reset_search_path)
    g_hooks.reset_search_path(target);
  else if (target)
    AddGameDirectory(false, Launcher().base_dir, dir);
  else
    ResetToBase();
  // The new directory may ship its own texts and colours.
  LoadColourTable();
  LoadTextTable();
  if (g_hooks.after_switch) g_hooks.after_switch(target);
  return ModActivation::Activated;
}

void ClearCurrentMod() { g_current = nullptr; }

ModRecord* RegisterInstalledMod(const ModRecord* rec) {
  if (!rec) return nullptr;
  ModRecord* r = FindMod(g_head, ModValue(rec, "gamedir"));
  if (!r) {
    r = NewModRecord();
    r->next = g_head;
    g_head = r;
  }
  std::vector<const ModPair*> pairs;
  for (const ModPair* p = rec->pairs; p; p = p->next) pairs.push_back(p);
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) ModSet(r, (*it)->key, (*it)->value);
  return r;
}

}  // namespace kv
