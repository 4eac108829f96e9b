// The few game files the engine and kvds read themselves: maps (loose or
// in a pack archive) and the masters of the comm list. Files are looked up
// in the game directory, then in the base game directory "tessaly", below
// a base directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_host.h"

namespace kv::eng {

// Map names the engine accepts: letters, digits, '_', '-' and '.', not
// starting with '.', at most 64 characters.
bool PlainMapName(const std::string& name);

// Whether maps/NAME.bsp exists loose or in a pak0.pak ... pak9.pak archive.
bool MapExists(const std::string& base_dir, const std::string& game_dir, const std::string& name);

// Whether the directory of a pack archive (the whole file in memory) holds
// `path` (compared without regard to case).
bool PackHasFile(const uint8_t* data, size_t size, std::string_view path);

// The entries of the Master sections of a comm list text (default port
// 27010). Nothing is looked up.
std::vector<MasterAddress> ReadCommListMasters(std::string_view text);

// Reads the comm list `file` (a name looked up like a game file, or an
// absolute path) and returns its masters; `where` gets the path read, or
// stays empty when none was found.
std::vector<MasterAddress> LoadCommListMasters(const std::string& base_dir, const std::string& game_dir,
                                               const std::string& file, std::string* where);

// The settings of a server's game.cfg, a cvar and its value a line
// ("mp_timelimit"<tab><tab>"20.000000", as the create-server dialog writes
// them; bare words too), in file order; a later line of a name replaces the
// earlier one. They are the server's rules, which anyone may ask for: names
// that hold a secret (any with "password" in it) are left out. Names and
// values are cleaned as peer text (CleanPeerText) and cut at 63 and 127
// bytes; at most 64 settings are kept.
using ServerSettings = std::vector<std::pair<std::string, std::string>>;
ServerSettings ReadServerSettings(std::string_view text);

// The player's game folder the launcher names in $KORVANE_USER_DIR (an
// absolute path), else "": each game directory there is searched before the
// shipped one, and the engine writes there.
std::string UserDir();
// Where the engine writes the files of `game_dir` (relative to the working
// directory, the base directory, when there is no player's folder).
std::string WriteDir(const std::string& game_dir);
// The folders a game file is looked for in: the player's and the shipped
// copy of the game directory, then of the base game directory.
std::vector<std::string> SearchDirs(const std::string& base_dir, const std::string& game_dir);

// Reads game.cfg from the game directory, else the base game directory;
// `where` gets the path read, or stays empty when there is none.
ServerSettings LoadServerSettings(const std::string& base_dir, const std::string& game_dir, std::string* where);

// The words of a command line after `name` ("" when absent or when the next
// word is another switch).
std::string SwitchValue(const std::string& command_line, const std::string& name);

}  // namespace kv::eng
