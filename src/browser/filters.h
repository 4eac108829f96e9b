// Server filters: read from the settings store, applied to the document's
// list, and turned into the filter string sent to the master.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CNetGameDoc;
class CServerInfo;

inline constexpr char kBrandedGameDir[] = "opl";
inline constexpr size_t kFilterMapMax = 32;
inline constexpr size_t kFilterStringLimit = 2048;

struct FilterSettings {
  bool responded = false;
  bool not_empty = false;
  bool not_full = false;
  bool favorites = false;
  bool ping = false;
  int ping_limit = -1;
  bool game = false;
  std::string game_dir;
  bool map = false;
  std::string map_name;
  bool linux_only = false;
  bool dedicated = false;
  bool secure = false;
  bool proxies_only = false;
  bool no_proxies = false;
  bool proxy_choice = false;
  bool recent = false;  // servers the player joined lately only
};

// The active game directory as the filters name it: the edition's for the
// edition or the base game, else the custom game's, in lower case.
std::string ActiveFilterGame();
// Whether `active_dir` is a custom game (the game filter is then offered).
bool CustomGameActive(std::string_view active_dir);
// The game filter's list: the edition first, then the installed custom games.
std::vector<std::string> FilterGameChoices();
// The game filter's directory for `section` while `active_dir` is active.
std::string FilterGameDir(std::string_view section, std::string_view active_dir);

// Reads the filter values of `section` ("Settings", "SpectatorSettings").
// The game filter always ends on: the edition's directory while the edition
// is active, else the game chosen for the active custom game (itself by default).
FilterSettings ReadFilterSettings(std::string_view section, std::string_view current_game_dir = "tessaly",
                                  bool vellum = false);
// The spectator dialog's forced values.
void ForceSpectatorFilters(FilterSettings& f);

// The server's game directory (its last path part) is `game_dir`.
bool ServerOfGame(const CServerInfo& s, std::string_view game_dir);
// Sets or clears every record's filtered mark (and the proxy group counts).
// `refresh_ended`: a refresh run has ended since the dialog opened. True
// when two or more proxies shared a group (one record's change can then
// hide or show another: see FilterServer). `walk`, when given, receives what
// the walk saw, so that no second walk of the list is needed for it.
struct FilterWalk {
  std::vector<CServerInfo*> shown;  // the records left shown
  long long records = 0;
  bool grouped = false;
};
bool ApplyFilters(CServerInfo* head, const FilterSettings& f, bool refresh_ended, FilterWalk* walk = nullptr);

enum class FilterVerdict { kShown, kHidden, kGrouped };
// Decides one record's filtered mark again, as ApplyFilters would, when it
// can alone: kGrouped (mark left as it was) when it is a proxy its group
// decides or the recent-servers filter is on; the caller then applies the
// filters to the whole list.
FilterVerdict FilterServer(CServerInfo& s, const FilterSettings& f, bool refresh_ended);

// The info string for the master's list request.
std::string BuildFilterString(const FilterSettings& f);

// Map name as the filter dialog stores it: first 32 characters, without
// '%', '\', '/' and ':'.
std::string CleanFilterMapName(std::string_view name);

}  // namespace kv
