// The content lists for the current mod: what they need from it, taken
// from the mod registry.
#pragma once
#include <string>
#include <vector>

#include "content/content_lists.h"

namespace kv {

// Taken from CurrentMod(); the defaults when no mod is active.
ContentModValues CurrentContentModValues();
std::vector<MapRecord> ListMaps(bool multiplayer_only, int kinds = kMapKindAll);
std::vector<ModelRecord> ListModels();
// The current mod's "game" value ("" without one): the name the text table
// puts in for its game marker.
std::string CurrentModGameName();

}  // namespace kv
