// What the create-server dialog collects, made safe to go into engine
// console text and the dedicated server's command line, and the two things
// built from it: the listen server's command text and kvds's arguments.
// Headless, so the dialog and tests share every rule.
#pragma once
#include "base/console_value.h"
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct MapRecord;

inline constexpr int kServerMinPlayers = 2;
inline constexpr int kServerMaxPlayers = 32;
inline constexpr size_t kServerMapMax = 32;
inline constexpr size_t kServerGameDirMax = 63;
inline constexpr char kUnknownMap[] = "unknown";

struct ServerChoices {
  int max_players = 8;
  std::string host_name;
  std::string password;
  std::string map = kUnknownMap;
  bool dedicated = false;
};

// The max-players box: its number (atoi, so text that is not one gives 0)
// kept within 2..32.
int MaxPlayersFromText(std::string_view text);

// The map list of the dialog: the maps of `game_dir` when it has any, else
// every map; "maps/" taken off, lower case, sorted without regard to case.
std::vector<std::string> ServerMapList(const std::vector<MapRecord>& maps, const std::string& game_dir);
// The map to start from the selected list text ("harbor.bsp" gives
// "harbor"): the text up to its first '.', cut to 32 characters, when the
// text is one of `map_list` and the name is made only of letters, digits,
// '_' and '-'; else "unknown" (nothing selected, or not a listed map).
std::string MapFromListText(std::string_view selected, const std::vector<std::string>& map_list);

// The dialog's OK: every field through the rules above.
ServerChoices MakeServerChoices(std::string_view max_players, std::string_view host_name, std::string_view password,
                                std::string_view selected_map, const std::vector<std::string>& map_list,
                                bool dedicated);

// The listen server's console text, LAN or internet.
std::string ListenServerCommand(const ServerChoices& choices, bool lan);

// "-game DIR" for kvds: the active game directory in lower case when it is
// a registered mod other than the base game and a plain directory name
// (letters, digits, '_', '-'); "" otherwise.
std::string DedicatedGameDir();
// Whether `dir` may follow "-game": a plain name of a registered mod.
bool IsRegisteredGameDir(std::string_view dir);

// kvds's arguments (without the program name), keeping the switches of the
// dedicated server's command line:
//   [-vellum] [+sv_lan 1] +maxplayers N +sv_password PW +hostname NAME +map MAP [-game DIR]
// A password never appears here: it is "" for none, else "@stdin" and the
// password goes to kvds's standard input (StartDedicatedServer does it).
std::vector<std::string> DedicatedServerArgs(const ServerChoices& choices, bool lan, bool vellum,
                                             const std::string& game_dir);

}  // namespace kv
