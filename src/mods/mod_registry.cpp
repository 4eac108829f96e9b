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

namespace {

std::vector<SkippedGameDir> g_skipped;

// The records of every game directory under base_dir and the player's game
// folder (a mod there stands for the shipped one), oldest name last (each
// new record goes in front), and the directories passed over.
ModRecord* ReadGameDirs(const std::string& base_dir) {
  g_skipped.clear();
  // Name and root.
  std::vector<std::pair<std::string, std::string>> dirs;
  std::vector<std::string> roots{base_dir};
  if (!Launcher().user_dir.empty() && Launcher().user_dir != base_dir) roots.push_back(Launcher().user_dir);
  for (const std::string& root : roots) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ec2;
      if (!it->is_directory(ec2)) continue;
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      if (root != base_dir && !std::filesystem::is_regular_file(ResolvePath(it->path().string() + "/liblist.gam"), ec2))
        continue;
      auto same = std::find_if(dirs.begin(), dirs.end(), [&](const auto& d) { return d.first == name; });
      if (same != dirs.end())
        same->second = root;
      else
        dirs.emplace_back(std::move(name), root);
    }
  }
  std::sort(dirs.begin(), dirs.end());
  ModRecord* head = nullptr;
  for (const auto& dir : dirs) {
    // Named, not bound: a lambda below takes the name (clang cannot capture a
    // structured binding).
    const std::string& name = dir.first;
    const std::string& root = dir.second;
    // Mods made on other systems ship "LIBLIST.GAM" or "Liblist.gam" too.
    std::error_code ec2;
    const auto folder = std::filesystem::absolute(std::filesystem::path(root) / name, ec2);
    const std::filesystem::path file = ResolvePath(folder.string() + "/liblist.gam");
    if (!std::filesystem::is_regular_file(file, ec2)) continue;
    auto skip = [&](std::string why) {
      std::fprintf(stderr, "Korvane: game directory \"%s\" skipped: %s\n", name.c_str(), why.c_str());
      g_skipped.push_back({name, std::move(why)});
    };
    if (!IsUsableGameDirName(name)) {
      skip("its name cannot be passed to the engine");
      continue;
    }
    if (std::filesystem::is_symlink(folder, ec2)) {
      // Installs and updates never write through a link; the engine would.
      skip("it is a link to a folder elsewhere");
      continue;
    }
    if (std::filesystem::file_size(file, ec2) > kMaxLiblist || ec2) {
      skip("its liblist.gam is too large to be a mod description");
      continue;
    }
    std::string text;
    if (!ReadWholeFile(file, text) || text.size() > kMaxLiblist) continue;
    ModRecord* rec = ParseLiblist(text, name);
    if (!rec) {
      skip(text.find('\0') != std::string::npos ? "its liblist.gam names no gamedll before a NUL byte"
                                                  : "its liblist.gam names no gamedll");
      continue;
    }
    rec->next = head;
    head = rec;
  }
  return head;
}

}  // namespace

int LoadModRegistry(const std::string& base_dir) {
  // The text table names the game after the current mod from now on.
  SetGameNameSource(CurrentModGameName);
  FreeModRegistry(false);
  g_head = ReadGameDirs(base_dir);
  int count = 0;
  for (ModRecord* r = g_head; r; r = r->next) ++count;
  g_base = FindMod(g_head, "TESSALY");
  if (FindSwitch("-game", true) && !SwitchValue().empty()) g_current = FindMod(g_head, SwitchValue());
  return count;
}

int RescanModRegistry(const std::string& base_dir) {
  ModRecord* found = ReadGameDirs(base_dir);
  // Records already known stay as they are (the engine and the dialogs hold
  // them); a folder that is gone takes its record along, unless it is the
  // base game or the active one.
  for (ModRecord** link = &g_head; *link;) {
    ModRecord* r = *link;
    if (r != g_base && r != g_current && !FindMod(found, ModValue(r, "gamedir"))) {
      *link = r->next;
      FreeModRecord(r);
      continue;
    }
    link = &r->next;
  }
  int added = 0;
  while (found) {
    ModRecord* r = found;
    found = r->next;
    if (FindMod(g_head, ModValue(r, "gamedir"))) {
      FreeModRecord(r);
      continue;
    }
    r->next = g_head;
    g_head = r;
    ++added;
  }
  return added;
}

const std::vector<SkippedGameDir>& SkippedGameDirs() { return g_skipped; }

void FreeModRegistry(bool keep_installed) {
  // `link` is the address of the pointer that leads to the record, so unlinking the head and
  // unlinking from the middle are the same step.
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
    if (!Launcher().user_dir.empty()) dir = ModDiskName(Launcher().user_dir, ModValue(target, "gamedir"));
    if (dir.empty()) dir = ModDiskName(Launcher().base_dir, ModValue(target, "gamedir"));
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
  // ModSet adds a new key at the front, so the pairs are replayed from the oldest to the newest.
  // Keys listed A, B, C are set as C, B, A, which gives A, B, C again.
  std::vector<const ModPair*> pairs;
  for (const ModPair* p = rec->pairs; p; p = p->next) pairs.push_back(p);
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) ModSet(r, (*it)->key, (*it)->value);
  return r;
}

}  // namespace kv
