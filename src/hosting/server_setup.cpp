/*
 * Turns the raw text of a server form into bounded, restricted values, then renders those values
 * as console text for a listen server or as an argument list for a dedicated one.
 * MakeServerChoices does the first step; both renderers apply the limits again, so a ServerChoices
 * filled in another way comes out the same. The list from ServerMapList doubles as the allow-list
 * for MapFromListText, so the selection must be checked against the list it was picked from. A
 * game directory has to be found in the mod registry before it can follow "-game".
 */
#include "hosting/server_setup.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/launcher.h"
#include "content/content_lists.h"
#include "mods/mod_registry.h"

namespace kv {

namespace {

// An empty name fails too, so callers fall back to their default. The cast keeps bytes above 127
// from reaching isalnum as negative values, which is undefined.
bool PlainName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int MaxPlayersFromText(std::string_view text) {
  // The copy supplies the terminating null that atoi needs and a view may lack. "1" and "abc" both
  // end as 2, "100" as 32.
  const int n = std::atoi(std::string(text).c_str());
  return std::clamp(n, kServerMinPlayers, kServerMaxPlayers);
}

std::vector<std::string> ServerMapList(const std::vector<MapRecord>& maps, const std::string& game_dir) {
  const std::string dir = game_dir.empty() ? "tessaly" : game_dir;
  // One map of the directory is enough to hide all other directories' maps.
  const bool own = std::any_of(maps.begin(), maps.end(),
                               [&](const MapRecord& m) { return strcasecmp(m.dir_name.c_str(), dir.c_str()) == 0; });
  std::vector<std::string> out;
  for (const auto& m : maps) {
    if (own && strcasecmp(m.dir_name.c_str(), dir.c_str()) != 0) continue;
    // Five characters are the prefix and its separator, so at least one must follow:
    // "maps/Harbor.bsp" is listed as "harbor.bsp".
    if (m.name.size() <= 5 || strncasecmp(m.name.c_str(), "maps", 4) != 0) continue;
    out.push_back(Lower(std::string_view(m.name).substr(5)));
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return out;
}

std::string MapFromListText(std::string_view selected, const std::vector<std::string>& map_list) {
  if (selected.empty() || std::find(map_list.begin(), map_list.end(), selected) == map_list.end()) return kUnknownMap;
  // Without a '.', find gives npos and the whole text stays. ".bsp" leaves an empty name, which
  // PlainName turns down.
  std::string_view name = selected.substr(0, selected.find('.'));
  name = name.substr(0, kServerMapMax);
  return PlainName(name) ? std::string(name) : std::string(kUnknownMap);
}

ServerChoices MakeServerChoices(std::string_view max_players, std::string_view host_name, std::string_view password,
                                std::string_view selected_map, const std::vector<std::string>& map_list,
                                bool dedicated) {
  ServerChoices c;
  c.max_players = MaxPlayersFromText(max_players);
  c.host_name = CleanServerText(host_name);
  c.password = CleanServerText(password);
  c.map = MapFromListText(selected_map, map_list);
  c.dedicated = dedicated;
  return c;
}

std::string ListenServerCommand(const ServerChoices& c, bool lan) {
  // The choices are cleaned again here: a caller that filled them by hand
  // still cannot end a quoted value early.
  const std::string name = CleanServerText(c.host_name), password = CleanServerText(c.password);
  const std::string map = PlainName(c.map) ? c.map.substr(0, kServerMapMax) : std::string(kUnknownMap);
  const int max = std::clamp(c.max_players, kServerMinPlayers, kServerMaxPlayers);
  char text[512];
  // The map line comes last, so player limit, password and host name are set before it is reached.
  std::snprintf(text, sizeof text,
                lan ? "disconnect\nsv_lan 1\nsetmaster disable\nmaxplayers %i\nsv_password \"%s\"\nhostname \"%s\"\nmap %s\n"
                    : "disconnect\nsv_lan 0\nsetmaster enable\nmaxplayers %i\nsv_password \"%s\"\nhostname \"%s\"\nmap %s\n",
                max, password.c_str(), name.c_str(), map.c_str());
  return text;
}

bool IsRegisteredGameDir(std::string_view dir) {
  return PlainName(dir) && dir.size() <= kServerGameDirMax && FindRegisteredMod(std::string(dir).c_str()) != nullptr;
}

std::string DedicatedGameDir() {
  const ModRecord* mod = CurrentMod();
  if (!mod || mod == BaseGameMod()) return {};
  const std::string dir = Lower(Launcher().game_dir);
  // Catches a record other than the base game's whose directory is still the base directory, in
  // any letter case.
  if (strcasecmp(dir.c_str(), Launcher().base_game_dir.c_str()) == 0) return {};
  return IsRegisteredGameDir(dir) ? dir : std::string();
}

std::vector<std::string> DedicatedServerArgs(const ServerChoices& c, bool lan, bool vellum, const std::string& game_dir) {
  std::vector<std::string> args;
  if (vellum) args.push_back("-vellum");
  if (lan) args.insert(args.end(), {"+sv_lan", "1"});
  const std::string map = PlainName(c.map) ? c.map.substr(0, kServerMapMax) : std::string(kUnknownMap);
  // The host name shares one argument with its switch, so a name starting with '+' or '-' cannot
  // stand as a switch of its own. Whether there is a password is decided on the cleaned text.
  args.insert(args.end(), {"+maxplayers", std::to_string(std::clamp(c.max_players, kServerMinPlayers, kServerMaxPlayers)),
                           "+sv_password", CleanServerText(c.password).empty() ? "" : "@stdin",
                           "+hostname=" + CleanServerText(c.host_name), "+map", map});
  if (!game_dir.empty() && IsRegisteredGameDir(game_dir)) args.insert(args.end(), {"-game", Lower(game_dir)});
  return args;
}

}  // namespace kv
