// Mod records and the process-wide mod registry built from each game
// directory's "liblist.gam".
//
// Record layout (the engine walks these lists itself through its services
// table, so the shape is fixed and must not change):
//
//   ModRecord : { ModRecord* next; ModPair* pairs; }            2 words
//   ModPair   : { char* key; char* value; ModPair* next; }       3 words
//
// Every field is pointer-sized: 4 bytes each on a 32-bit build, 8 bytes on a
// 64-bit build, in this order. Key and value are NUL-terminated narrow texts
// owned by their pair. The newest pair set comes first. Records and pairs are
// created and freed only through the functions below.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ModPair {
  char* key;
  char* value;
  ModPair* next;
};

struct ModRecord {
  ModRecord* next;
  ModPair* pairs;
};

static_assert(sizeof(ModPair) == 3 * sizeof(void*) && offsetof(ModPair, key) == 0 &&
              offsetof(ModPair, value) == sizeof(void*) && offsetof(ModPair, next) == 2 * sizeof(void*));
static_assert(sizeof(ModRecord) == 2 * sizeof(void*) && offsetof(ModRecord, next) == 0 &&
              offsetof(ModRecord, pairs) == sizeof(void*));

// --- single records -------------------------------------------------------

// A new record holding the default keys (game, gamedir, installed, ...).
ModRecord* NewModRecord();
// A new record with the defaults and then every pair of `src` (a deep copy).
ModRecord* CopyModRecord(const ModRecord* src);
void FreeModRecord(ModRecord* rec);

// Replaces the value of `key` (compared without regard to case) or adds the
// pair at the front.
void ModSet(ModRecord* rec, std::string_view key, std::string_view value);
// The value, or nullptr when the key is missing (or rec is null).
const char* ModFind(const ModRecord* rec, std::string_view key);
// The value, or "" when missing.
std::string ModValue(const ModRecord* rec, std::string_view key);
// Leading decimal integer of the value; 0 when missing or not a number.
long ModNumber(const ModRecord* rec, std::string_view key);

// Parses a "liblist.gam" text into a new record that started with the
// defaults. Returns nullptr when the text has no "gamedll" key (not a mod).
// `dir_name` becomes the record's gamedir in capitals.
ModRecord* ParseLiblist(std::string_view text, std::string_view dir_name);

// --- record lists ---------------------------------------------------------

// First record of the list whose gamedir equals `dir` (case-insensitive).
ModRecord* FindMod(ModRecord* list, std::string_view dir);
void FreeModList(ModRecord* list);

// Sort keys: column 1..8 (type, game, version, size, rating, installed,
// servers, players), negative for descending. Returns <0, 0 or >0.
int CompareMods(const ModRecord* a, const ModRecord* b, const std::vector<int>& keys);
// "1;-3;" <-> {1, -3}. Parsing drops bad or repeated columns, keeps at most 14.
std::vector<int> ParseModSortOrder(std::string_view text);
std::string FormatModSortOrder(const std::vector<int>& keys);
// Makes `column` the first key (flipping its direction when it already was).
void ClickModSortColumn(std::vector<int>& keys, int column);

// --- the registry ---------------------------------------------------------

// Reads every subdirectory of `base_dir` (names not starting with ".") that
// holds a "liblist.gam"; then activates the mod named by "-game" (without
// touching the search path, which start-up sets up itself). Frees any earlier
// registry first. Returns the number of records read.
int LoadModRegistry(const std::string& base_dir);
// Reads the game directories again: folders that appeared get a record,
// records of folders that are gone are dropped (never the base game's or
// the active mod's), and the records kept are not touched. Returns the
// number of records added.
int RescanModRegistry(const std::string& base_dir);
// The folders holding a liblist.gam that the last scan passed over, with the reason.
struct SkippedGameDir {
  std::string dir;
  std::string reason;
};
const std::vector<SkippedGameDir>& SkippedGameDirs();
// Frees the registry; with keep_installed, records whose "installed" number
// is not 0 stay.
void FreeModRegistry(bool keep_installed = false);

ModRecord* ModRegistryHead();
const ModRecord* CurrentMod();
const ModRecord* BaseGameMod();
// For the engine's lookup slot: the registry record for `dir`, or nullptr.
const ModRecord* FindRegisteredMod(const char* dir);

// Activation outcome.
enum class ModActivation { Unchanged, Activated, Cancelled };
// Hooks the activation needs from parts that are built elsewhere; unset
// hooks are skipped. `game_in_progress` asks the engine; `confirm_switch`
// asks the player (true = go on); `disconnect` sends "disconnect\n";
// `reset_search_path` replaces the usual search-path switch (base game plus
// the mod's directory and packs); `save_profile` keeps the player's settings
// in the old directory before it is left; `after_switch` refreshes the menus.
struct ModActivationHooks {
  bool (*game_in_progress)() = nullptr;
  bool (*confirm_switch)() = nullptr;
  void (*disconnect)() = nullptr;
  void (*save_profile)() = nullptr;
  void (*reset_search_path)(const ModRecord* mod) = nullptr;
  void (*after_switch)(const ModRecord* mod) = nullptr;
};
void SetModActivationHooks(const ModActivationHooks& hooks);
// Makes `mod` (a registry record, or nullptr for none) the active mod and
// rewrites the "-game" switch of the parameter text with the directory's
// spelling on disk. A record whose directory is not on disk, or whose name
// could not stand as one word of a command line, is not activated.
ModActivation ActivateMod(const ModRecord* mod);
// Clears the active-mod reference only.
void ClearCurrentMod();
// Copies every pair of `rec` into the registry record with the same gamedir,
// or into a new record (defaults first) put at the front. Returns it.
ModRecord* RegisterInstalledMod(const ModRecord* rec);

}  // namespace kv
