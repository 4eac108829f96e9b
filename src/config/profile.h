// The player profile record: the launcher's one copy of the player's
// settings (the config record, the spray logo and its colour), alive from
// start-up to the end of the run.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"
#include "platform/geometry.h"

namespace kv {

struct PlayerProfile {
  std::string favourites_path;  // "<dir>/favsvrs.dat"
  ConfigRecord config;
  std::string logo = "None";    // file name under "logos/", or "None"
  std::string logo_colour = "Orange";
};

struct LogoColour {
  const char* shown;
  Color rgb;
};
// The eight colours in the order they are offered.
const std::array<LogoColour, 8>& LogoColours();
// Case-insensitive; black for an unknown name.
Color LogoColourByName(std::string_view name);

// Differ in logo, colour, name, model, colours, any option but MP3Volume,
// or any binding.
bool ProfilesDiffer(const PlayerProfile& a, const PlayerProfile& b);

// "models/player/hunter/hunter.bmp" -> "hunter": the text after the first
// "player" and one separator, up to the next separator; "scout" when the
// path names no "player".
std::string ModelFromPath(std::string_view path);

// The process's record (nullptr before CreateProfile and after DestroyProfile).
PlayerProfile* Profile();
// Start-up: reads "Logo" and "Logo Color" from the settings store; the
// config record is cleared to its defaults.
void CreateProfile();
void DestroyProfile();

// Loads the key table (false when it is missing: text 15 has been shown)
// and the config record from the current game's config file; a missing
// file is made from the defaults and the default bindings.
bool LoadProfile();
// Writes the profile's config record into the config file.
bool SaveProfileConfig();
// The config file and the logo settings ("Logo", "Logo Color").
bool SaveProfile();
// The player's own settings, the same in every game: name, colours,
// connection rate, mouse, joystick, sound, picture and voice. Bindings,
// model and the other game options stay with each game (a mod has its own
// actions, models and rules).
void CarryPlayerSettings(const ConfigRecord& from, ConfigRecord& to);
// After the game directory changed: the config file the engine will run
// there (its own, or the base game's through the search path) is read for
// that game's bindings and options, the player's own settings are carried
// over, and the file is written with them (made when there is none).
bool ProfileFollowsGameDirectory();
// At start: when the launcher last ended in another game directory ("Last
// Game" in the settings), the player's own settings come from that game's
// config.cfg. False when there was nothing to take.
bool ProfileFromLastGame();
// The current config file with the key table's names (for the option scripts).
bool SetConfigFileVariable(std::string_view name, std::string_view value, bool setinfo);

// Bindings of kb_def.lst over the record's slots (cleared first).
void ApplyDefaultBindings(ConfigRecord& rec);

}  // namespace kv
