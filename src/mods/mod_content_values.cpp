// The content entry points that depend on the current mod.
#include "mods/mod_content_values.h"

#include <cstdlib>

#include "mods/mod_registry.h"

namespace kv {

ContentModValues CurrentContentModValues() {
  ContentModValues v;
  const ModRecord* mod = CurrentMod();
  if (!mod) return v;
  v.mpentity = ModValue(mod, "mpentity");
  v.gamedir = ModValue(mod, "gamedir");
  // atof gives 0 for empty or non-numeric text, so "1" and "0.5" set the flag while "0", "" and
  // "yes" leave it false.
  v.nomodels = std::atof(ModValue(mod, "nomodels").c_str()) != 0;
  return v;
}

// Reads the mod's values afresh on each call, so a switch of mods shows in the next list.
std::vector<MapRecord> ListMaps(bool multiplayer_only, int kinds) {
  return ListMaps(multiplayer_only, kinds, CurrentContentModValues());
}

std::vector<ModelRecord> ListModels() { return ListModels(CurrentContentModValues()); }

}  // namespace kv

namespace kv {

std::string CurrentModGameName() { return ModValue(CurrentMod(), "game"); }

}  // namespace kv
