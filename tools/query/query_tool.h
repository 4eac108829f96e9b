// korvane-query: asks masters for a server list and refreshes the servers
// with the launcher's own document, protocols and scheduler, then prints a
// table or JSON.
#pragma once
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct QueryOptions {
  std::vector<std::pair<std::string, int>> masters;
  std::vector<std::pair<std::string, int>> servers;
  std::string servers_file;
  bool ping = false, players = false, rules = false, json = false;
  std::vector<std::pair<std::string, std::string>> filters;
  double timeout = -1;  // <0: the document's default
  int retries = -1;
  int max_sockets = -1;
  // --lan: the servers that answer the LAN broadcast instead of a master.
  bool lan = false;
  std::string lan_port, lan_broadcast;  // "" : $KORVANE_LAN_PORT / $KORVANE_LAN_BROADCAST, else the game's
  double master_timeout = -1;  // <0: the launcher's 4 seconds
  // --watch: look at the servers every `interval` seconds and print what
  // changes, until `until` holds ("free", "online", "player"; "" never) or
  // `watch_for` seconds have passed (<=0: no end).
  bool watch = false;
  std::vector<std::string> watch_players;
  double interval = 30;
  std::string until;
  double watch_for = 0;
  bool help = false;
};

inline constexpr int kQueryExitOk = 0;
inline constexpr int kQueryExitUsage = 2;
inline constexpr int kQueryExitNoMaster = 3;
// --watch with --for: the time ran out before the --until condition held.
inline constexpr int kQueryExitGaveUp = 1;

// "HOST[:PORT]" where HOST is a dotted IPv4 address or a well-formed host
// name (nothing is looked up here); the port is 1..65535.
bool ParseServerAddress(const std::string& text, int default_port, std::pair<std::string, int>* out);

// False with a reason on bad arguments; -h or --help sets `help` and stops.
bool ParseQueryArgs(int argc, const char* const* argv, QueryOptions* out, std::string* error);

// The LAN search of a parsed command line (query_lan.cpp).
int RunLanQuery(const QueryOptions& o, std::ostream& out, std::ostream& err);

// --watch (query_watch.cpp).
int RunWatchQuery(const QueryOptions& o, const std::vector<std::pair<std::string, int>>& servers, std::ostream& out,
                  std::ostream& err);

// Runs the whole tool; returns the exit code. With `end_process` (the
// executable), a refresh that has printed its table ends the process there
// with the output flushed, leaving the records to the system: freeing tens
// of thousands of them one by one only to exit cost a seventh of the tool's
// own work.
int RunQueryTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool end_process = false);

}  // namespace kv
