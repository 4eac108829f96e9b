// The dedicated server's command line, as the launcher writes it:
//   kvds [-vellum] [+sv_lan 1] +maxplayers N +sv_password "PW" +hostname=NAME
//        +map MAP [-game DIR] [+port N] [+ip ADDRESS] [+setmaster enable|disable]
//        [-comm FILE] [-lanport N] [-lanbroadcast ADDRESS]
// The words may come split by a shell or as one quoted text; both read the
// same, except "+hostname=NAME", one argument taken whole (a name such as
// "+port" is never read as a switch). Unknown "+command" words are skipped with their arguments.
// "+sv_password @stdin" reads the password from the first line of standard
// input instead, so it never shows in the process list; the launcher
// always passes a password that way.
#pragma once
#include <string>
#include <vector>

#include "game_host.h"

namespace kv {

struct KvdsOptions {
  eng::HostSettings server;
  bool port_given = false;           // else the first free port of the ten from the base port
  bool password_from_stdin = false;
  bool vellum = false;
  bool help = false;
  std::string comm_file;             // -comm; else orbcomm.lst (vellumcomm.lst with -vellum)
  std::string lan_port;              // -lanport; else $KORVANE_LAN_PORT
  std::vector<std::string> ignored;  // commands that were skipped
};

inline constexpr int kKvdsDefaultPort = 27015;
inline constexpr int kKvdsMinPlayers = 1;
inline constexpr int kKvdsMaxPlayers = 32;

// Exit codes of kvds.
inline constexpr int kKvdsExitOk = 0;        // stopped by a signal, or --help
inline constexpr int kKvdsExitFailed = 1;    // the server could not run (no port)
inline constexpr int kKvdsExitUsage = 2;     // bad command line, unknown map

extern const char kKvdsUsage[];

// False with a message for a value that cannot be used (a bad port,
// address, player count, map or game directory name).
bool ParseKvdsOptions(const std::vector<std::string>& args, KvdsOptions* out, std::string* error);

// Splits a command text into words; double quotes group blanks into a word
// and are removed.
std::vector<std::string> SplitCommandWords(const std::string& text);

}  // namespace kv
