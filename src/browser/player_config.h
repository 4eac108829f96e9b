// What joining and the connection-speed list need of the player's config
// record: the connection rate and the player's name. They come from the
// player profile's record while there is one (installed access functions
// take precedence); without a profile they are read from, and the rate
// written to, the game's config.cfg.
#pragma once
#include <functional>
#include <string>

namespace kv {

struct PlayerConfigAccess {
  std::function<float()> rate;
  std::function<void(float)> set_rate;
  // Writes the config record to the config file; false when it could not.
  std::function<bool()> write;
  std::function<std::string()> name;
};

// Unset members fall back to the config file.
void SetPlayerConfigAccess(PlayerConfigAccess access);

float ConnectionRate();
void SetConnectionRate(float rate);
bool WritePlayerConfig();
std::string PlayerName();

// Forgets the values read from config.cfg (tests; after a game switch).
void ResetPlayerConfigCache();

}  // namespace kv
