// Maps and player models found through the search path.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"

namespace kv {

enum MapFlags : int { kMapInPack = 1, kMapNotBase = 2 };
enum MapKinds : int { kMapKindLoose = 1, kMapKindPack = 2, kMapKindAll = 3 };

struct MapRecord {
  std::string name;       // "maps/<name>.bsp"
  std::string dir_name;   // game directory it came from
  int flags = 0;          // MapFlags
  const PackFile* pack = nullptr;
};

struct ModelRecord {
  std::string name;       // "models/player/<m>/<m>.bmp", lower case
  std::string dir_name;
  int flags = 0;          // bit 0: inside a pack
  const PackFile* pack = nullptr;
};

// What the lists need from the current mod ("mpentity", "gamedir", "nomodels").
struct ContentModValues {
  std::string mpentity;   // empty: "info_player_deathmatch"
  std::string gamedir;    // empty: "tessaly"
  bool nomodels = false;
};
// CurrentContentModValues and the forms of ListMaps and ListModels for the
// current mod are the mod registry's (mods/mod_content_values.h).

// With multiplayer_only, only maps whose entity text names the
// multiplayer start entity remain. In Vellum content mode ("-vellum") the
// current game directory's "VELLUMmpLst.txt" answers instead when it names
// at least one map that can be opened.
std::vector<MapRecord> ListMaps(bool multiplayer_only, int kinds, const ContentModValues& mod);
std::vector<ModelRecord> ListModels(const ContentModValues& mod);

// The map header check on an image of a map's first bytes: returns the
// entity lump's offset and length when the version is 29 or 30 and the
// length is at most 16 MiB.
bool ParseMapHeader(const unsigned char* data, size_t size, uint32_t* offset, uint32_t* length);
// Whether the map `name` (through the search path) contains `entity`.
bool IsMultiplayerMap(std::string_view name, std::string_view entity);

}  // namespace kv
