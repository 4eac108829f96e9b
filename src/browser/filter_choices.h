// What the filter dialog edits: the stored filter values of one settings
// section ("Settings" for the internet games, "SpectatorSettings" for the
// spectator games), the ping limit list and the rules between the proxy
// and secure boxes.
#pragma once
#include <string>
#include <string_view>

namespace kv {

inline constexpr int kPingLimitCount = 10;
inline constexpr int kPingLimits[kPingLimitCount] = {100, 175, 250, 350, 500, 700, 900, 1100, 1300, 32767};

struct FilterChoices {
  bool responded = false;
  bool ping = false;
  int ping_index = 0;  // into kPingLimits
  bool not_full = false;
  bool not_empty = false;
  bool favorites = false;
  bool game = false;
  std::string game_dir;  // the game list's choice ("" for none)
  bool map = false;
  std::string map_name;
  bool linux_only = false;
  bool dedicated = false;
  bool secure = false;
  bool proxies_only = false;
  bool no_proxies = false;
  bool recent = false;

  // The boxes that switch each other off.
  void SetProxiesOnly(bool on);
  void SetNoProxies(bool on);
  void SetSecure(bool on);
};

// The entry equal to `ping_max`, else the first.
int PingLimitIndex(int ping_max);
FilterChoices LoadFilterChoices(std::string_view section);
// OK: every value written back (the map name cleaned, empty when its box is
// clear; the game name as the dialog stores it).
void SaveFilterChoices(std::string_view section, const FilterChoices& c, bool vellum);

}  // namespace kv
