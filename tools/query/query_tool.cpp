/*
 * Turns a command line into one run of server queries and an exit status. The options are parsed
 * and checked first; then control goes to the LAN search, to the watch loop, or through the plain
 * query. The plain query gathers servers from the arguments, a file and the masters into one
 * document, refreshes them, marks the unwanted ones as filtered and prints the rest. The order
 * matters: named servers go in ahead of the masters' lists, the fetch ends before the refresh
 * starts, and the filters need the answers. The records stay in the document, so it must outlive
 * the pointers handed to the printers.
 */
#include "query_tool.h"

#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>
#include <unordered_set>

#include "browser/filters.h"
#include "browser/lan_settings.h"
#include "browser/master_source.h"
#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "browser/server_file.h"
#include "browser/sort_order.h"
#include "platform/async_socket.h"
#include "platform/atomic_file.h"
#include "query_output.h"
#include "base/launcher.h"

namespace kv {

namespace {

// Goes to the output stream for --help, and to the error stream after a bad argument or an unknown
// filter. The ranges and defaults in it are plain text: a change to a limit in ParseQueryArgs has
// to be made here too.
constexpr const char* kUsage =
    "usage: korvane-query [OPTION]... [HOST[:PORT]]...\n"
    "       korvane-query --lan [--lan-port N] [--lan-broadcast ADDR] [--players] [--rules] [--json]\n"
    "       korvane-query --watch HOST[:PORT]... [--player NAME]... [--interval S]\n"
    "                     [--until free|online|player] [--for S] [--json]\n"
    "Asks master servers for their lists, queries every server with the launcher's own\n"
    "protocols and prints a table, or JSON.\n"
    "\n"
    "  HOST[:PORT]           query this server (port 27015); HOST is a dotted IPv4\n"
    "                        address or a host name\n"
    "  --master HOST[:PORT]  ask this master for servers (port 27010); give several to\n"
    "                        have the next one asked when one stays silent\n"
    "  --servers FILE        query the servers of FILE: a saved favsvrs.dat, or addresses\n"
    "                        as above separated by blanks or lines ('#' starts a comment)\n"
    "  --ping                measure a ping series before the info query\n"
    "  --players             ask each server for its players\n"
    "  --rules               ask each server for its rules\n"
    "  --filter KEY=VALUE    sent to the masters and applied to what the servers answer:\n"
    "                          type=d       dedicated servers only\n"
    "                          secure=1     secure servers only\n"
    "                          gamedir=DIR  servers of game directory DIR (default opl)\n"
    "                          map=MAP      servers running map MAP\n"
    "                          linux=1      Linux servers only\n"
    "                          empty=1      leave out empty servers\n"
    "                          full=1       leave out full servers\n"
    "                          proxy=1      proxies only\n"
    "  --timeout S           seconds to wait for each answer before asking again (2)\n"
    "  --retries N           times to ask again before a server counts as silent (3)\n"
    "  --maxsockets N        servers queried at once (100)\n"
    "  --master-timeout S    a master quiet for S seconds is asked once more and given up\n"
    "                        S seconds later, so a dead master costs 2 x S (4, as in the\n"
    "                        launcher: 8 seconds); this is not --timeout\n"
    "  --json                print JSON instead of a table\n"
    "  --lan                 broadcast the info request to ten ports from the LAN base\n"
    "                        port and list what answers within two seconds\n"
    "  --lan-port N          the LAN base port ($KORVANE_LAN_PORT, else 27015)\n"
    "  --lan-broadcast ADDR  the broadcast address ($KORVANE_LAN_BROADCAST, else\n"
    "                        255.255.255.255)\n"
    "  --watch               look at the servers named every --interval seconds and\n"
    "                        print a line (with --json a JSON object a line) for each\n"
    "                        change: state (first look), online, offline, free (a slot\n"
    "                        came free), map, player (a --player appeared on a server)\n"
    "  --player NAME         with --watch: report where NAME plays (any case)\n"
    "  --interval S          with --watch: seconds between looks (30; 1 to 3600)\n"
    "  --until COND          with --watch: stop with status 0 once a server has a free\n"
    "                        slot (free), answers (online), or a --player is seen (player)\n"
    "  --for S               with --watch: stop after S seconds; status 1 when the\n"
    "                        --until condition never held\n"
    "  -h, --help            print this help\n"
    "\n"
    "Server texts are shown as UTF-8 when they are valid UTF-8, else as Latin-1.\n"
    "A master's list is cut short (with a warning) after 50,000 servers, 4,096 batches,\n"
    "60 seconds, or when the master repeats a batch.\n"
    "Exit status: 0 done (silent servers included), 1 --watch gave up (--for),\n"
    "2 bad arguments or server file, 3 no master answered.\n";

// Hands the masters of the command line to the document one by one, in the order given.
class ArgMasters : public MasterSource {
 public:
  explicit ArgMasters(std::vector<std::pair<std::string, int>> list) : list_(std::move(list)) {}
  void ResetMasters() override { cursor_ = -1; }
  bool NextMaster(std::string* host, int* port) override {
    // The cursor is the entry last handed out, -1 before the first. With two masters it goes -1,
    // 0, 1; the third call returns false and leaves host and port alone until ResetMasters starts
    // over.
    if (cursor_ + 1 >= static_cast<int>(list_.size())) return false;
    ++cursor_;
    *host = list_[cursor_].first;
    *port = list_[cursor_].second;
    return true;
  }
  // A directory reply is not asked for here; nothing to keep.
  void AddLodestarServer(const std::string&, int) override {}
  void AddMaster(const std::string&, int) override {}

 private:
  std::vector<std::pair<std::string, int>> list_;
  int cursor_ = -1;
};

// Reads a whole decimal number within lo and hi; *out is written only on success. "27015x" fails
// because strtol stops at the x. A number too big for long is clamped by strtol and then fails the
// range check with the limits used here.
bool ParseNumber(const std::string& text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test: strtol gives 0 for it with nothing left over, which would
  // pass where lo is 0, as for --retries.
  if (text.empty() || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Accepts letters, digits and hyphens in labels of 1 to 63 characters, 253 in all, with no hyphen
// at either end of a label. No lookup is made.
bool ValidHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  bool letter = false;
  size_t label = 0;
  // Runs one step past the end with a made-up dot, so the last label gets the same checks as the
  // others. "a-" fails there, and so does "a.", whose last label is empty.
  for (size_t i = 0; i <= host.size(); ++i) {
    const char c = i < host.size() ? host[i] : '.';
    if (c == '.') {
      // The empty label test comes first: it also keeps host[i - 1] from being read when i is 0.
      if (label == 0 || host[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && !(c >= '0' && c <= '9') && c != '-') return false;
    if (c == '-' && label == 0) return false;
    if (++label > 63) return false;
    letter = letter || alpha || c == '-';
  }
  // All digits and dots is a (bad) address, not a name.
  return letter;
}

}  // namespace

bool ParseServerAddress(const std::string& text, int default_port, std::pair<std::string, int>* out) {
  std::string host = text;
  long port = default_port;
  if (auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    if (!ParseNumber(text.substr(colon + 1), 1, 65535, &port)) return false;
  }
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1 && !ValidHostName(host)) return false;
  *out = {host, static_cast<int>(port)};
  return true;
}

namespace {

// Sets one filter, and returns false for a key it does not know or a type other than d. For the
// on/off keys "1" means on and any other value off, so a later secure=0 undoes an earlier
// secure=1.
bool ApplyFilter(const std::string& key, const std::string& value, FilterSettings* f) {
  const bool on = value == "1";
  if (key == "type" && value == "d") f->dedicated = true;
  else if (key == "secure") f->secure = on;
  else if (key == "gamedir") {
    f->game = !value.empty();
    f->game_dir = value;
  } else if (key == "map") {
    // The cleaned name decides: if cleaning leaves nothing, the map filter is off.
    f->map_name = CleanFilterMapName(value);
    f->map = !f->map_name.empty();
  } else if (key == "linux") f->linux_only = on;
  else if (key == "empty") f->not_empty = on;
  else if (key == "full") f->not_full = on;
  else if (key == "proxy") f->proxies_only = f->proxy_choice = on;
  else return false;
  return true;
}

// Servers named once each, in the order first named; the list's own
// duplicate check would compare every pair.
class ServerSet {
 public:
  // Keeps a reference, so the document must outlive the set.
  explicit ServerSet(CNetGameDoc& doc) : doc_(doc) {}
  // Room for about this many (lines of a file, which may be blank), so a
  // long list is not rehashed as it grows.
  void Expect(size_t count) { addresses_.reserve(addresses_.size() + std::min<size_t>(count, 1 << 20)); }
  void Add(const std::string& host, int port) {
    // A dotted address is a number (the usual case, and cheap to compare);
    // a name is compared without regard to case.
    in_addr a{};
    bool added;
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
      // The address sits above the low 16 bits and the port in them, so different pairs get
      // different keys. The byte order of the address does not matter, as keys are only compared
      // for equality.
      added = addresses_.insert(uint64_t{a.s_addr} << 16 | static_cast<uint16_t>(port)).second;
    } else {
      // Only the key is lowered; the document gets the name as first typed. Nothing is resolved,
      // so a name and its numeric address count as two servers.
      std::string key = host;
      // The cast to unsigned char is needed because tolower is undefined for negative values.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      added = names_.insert(key + ':' + std::to_string(port)).second;
    }
    // A repeat ends here, so the first mention fixes a server's place in the list.
    if (!added) return;
    if (CServerInfo* s = doc_.AddServer(host.c_str(), port, true)) s->favorite = true;
  }

 private:
  CNetGameDoc& doc_;
  std::unordered_set<uint64_t> addresses_;
  std::unordered_set<std::string> names_;
};

// Adds the servers as it reads, so after a failure the set already holds those before the bad
// word; the caller has to give up the run. An empty or blank file succeeds and adds nothing.
bool ReadServersFile(const std::string& path, ServerSet& set, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    *error = "cannot read " + path;
    return false;
  }
  const size_t first = text.find_first_not_of(" \t\r\n");
  // No address or host name can begin with a brace, so a first character of '{' tells a saved
  // server file from a plain list.
  if (first != std::string::npos && text[first] == '{') {
    ServerFileContents c = ParseServerFile(text);
    for (auto& r : c.records) set.Add(r->address, r->port);
    return true;
  }
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  // The extra one is for a last line without a newline. This is only an estimate for reserving
  // room, as a line may hold several servers or none.
  set.Expect(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  const std::string_view all = text;
  size_t at = 0;
  for (int number = 1; at < all.size(); ++number) {
    size_t end = all.find('\n', at);
    // A last line without a newline runs to the end of the text; at then passes the end and the
    // loop stops.
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(at, end - at);
    at = end + 1;
    // find gives npos when there is no '#', which min turns into the line's length. A '#' inside a
    // word cuts the word there.
    line = line.substr(0, std::min(line.find('#'), line.size()));
    for (size_t i = 0; i < line.size();) {
      // The carriage return of a CRLF file counts as a blank, so it does not stick to the last
      // word of a line.
      if (blank(line[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < line.size() && !blank(line[j])) ++j;
      const std::string word(line.substr(i, j - i));
      i = j;
      std::pair<std::string, int> hp;
      // Same rules as for servers on the command line. The line number in the message counts from
      // 1 and includes blank and comment lines, so it matches what an editor shows.
      if (!ParseServerAddress(word, kDefaultProxyPort, &hp)) {
        *error = "bad server address in " + path + " line " + std::to_string(number) + ": " + word;
        return false;
      }
      set.Add(hp.first, hp.second);
    }
  }
  return true;
}

}  // namespace

// Reads the arguments from left to right. A repeated option with a single value keeps the last
// one, while servers, masters, filters and players add up. Checks that involve several options
// wait until the end, so their order on the command line does not matter. After a failure *o is
// partly filled and not to be used.
bool ParseQueryArgs(int argc, const char* const* argv, QueryOptions* o, std::string* error) {
  auto fail = [&](std::string why) {
    *error = std::move(why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lan") {
      o->lan = true;
      continue;
    }
    if (a == "--watch") {
      o->watch = true;
      continue;
    }
    if (a == "--player" || a == "--interval" || a == "--until" || a == "--for") {
      if (i + 1 >= argc) return fail(a + " needs a value");
      // The next argument is taken as the value whatever it looks like: "--player --json" looks
      // for a player named --json.
      const std::string v = argv[++i];
      char* end = nullptr;
      if (a == "--player") {
        if (v.empty()) return fail("--player needs a name");
        o->watch_players.push_back(v);
      } else if (a == "--until") {
        if (v != "free" && v != "online" && v != "player") return fail("bad --until " + v + " (free, online or player)");
        o->until = v;
      } else {
        const double d = std::strtod(v.c_str(), &end);
        const bool interval = a == "--interval";
        // Written as "not within the range" so that NaN, which strtod accepts, fails as well: its
        // comparisons are all false.
        if (v.empty() || *end || !(d >= (interval ? 1 : 0.1) && d <= (interval ? 3600 : 1e7)))
          return fail("bad " + a + " " + v);
        (interval ? o->interval : o->watch_for) = d;
      }
      continue;
    }
    if (a == "--lan-port" || a == "--lan-broadcast") {
      if (i + 1 >= argc) return fail(a + " needs a value");
      const std::string v = argv[++i];
      uint16_t port = 0;
      uint32_t address = 0;
      // The parsed numbers are only a check; the text itself is stored, and RunLanQuery resolves
      // it together with the environment. The limit of 65526 leaves room for ten ports, the last
      // being 65526 + 9 = 65535.
      if (a == "--lan-port" && !ParseLanPort(v, &port)) return fail("bad LAN port " + v + " (1 to 65526)");
      if (a == "--lan-broadcast" && !ParseLanAddress(v, &address)) return fail("bad LAN broadcast address " + v);
      (a == "--lan-port" ? o->lan_port : o->lan_broadcast) = v;
      continue;
    }
    if (a == "--ping" || a == "--players" || a == "--rules" || a == "--json") {
      (a == "--ping" ? o->ping : a == "--players" ? o->players : a == "--rules" ? o->rules : o->json) = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      o->help = true;
      // Help returns at once: later arguments are not read and the final checks are skipped. A bad
      // argument before it still fails.
      return true;
    }
    // Anything that does not start with a dash is a server. An empty argument falls through and is
    // reported as an unknown option.
    if (!a.empty() && a[0] != '-') {
      std::pair<std::string, int> hp;
      if (!ParseServerAddress(a, kDefaultProxyPort, &hp)) return fail("bad server " + a);
      o->servers.push_back(hp);
      continue;
    }
    // Tested before the value is fetched, so an unknown option at the end of the line is called
    // unknown, not short of a value. A new option with a value must be added here and get its own
    // branch below.
    if (a != "--master" && a != "--servers" && a != "--filter" && a != "--timeout" && a != "--retries" &&
        a != "--maxsockets" && a != "--master-timeout")
      return fail("unknown option " + a);
    if (i + 1 >= argc) return fail(a + " needs a value");
    const std::string v = argv[++i];
    long n = 0;
    if (a == "--master") {
      std::pair<std::string, int> hp;
      if (!ParseServerAddress(v, 27010, &hp)) return fail("bad master " + v);
      o->masters.push_back(hp);
    } else if (a == "--servers") {
      o->servers_file = v;
    } else if (a == "--filter") {
      const size_t eq = v.find('=');
      // Only the first '=' splits, and the value may be empty. Whether the key exists is checked
      // later, by ApplyFilter.
      if (eq == std::string::npos || eq == 0) return fail("bad filter " + v);
      o->filters.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--timeout") {
      char* end = nullptr;
      o->timeout = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(o->timeout > 0 && o->timeout <= 600)) return fail("bad timeout " + v);
    } else if (a == "--master-timeout") {
      char* end = nullptr;
      o->master_timeout = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(o->master_timeout > 0 && o->master_timeout <= 600))
        return fail("bad master timeout " + v);
    } else if (a == "--retries") {
      if (!ParseNumber(v, 0, 100, &n)) return fail("bad retries " + v);
      o->retries = static_cast<int>(n);
    } else {
      // Only --maxsockets can get here, because the list above lets no other option through.
      if (!ParseNumber(v, 1, 100000, &n)) return fail("bad maxsockets " + v);
      o->max_sockets = static_cast<int>(n);
    }
  }
  // A LAN search finds its own servers; every other run needs at least one source.
  if (!o->lan && o->masters.empty() && o->servers.empty() && o->servers_file.empty()) return fail("nothing to query");
  // watch_for is positive only when --for was given, as the parser refuses values under 0.1.
  const bool watch_words = !o->watch_players.empty() || !o->until.empty() || o->watch_for > 0;
  if (watch_words && !o->watch) return fail("--player, --until and --for go with --watch");
  if (o->watch && (o->lan || !o->masters.empty())) return fail("--watch takes servers, not --master or --lan");
  // Without a name to look for, this condition could never be met.
  if (o->until == "player" && o->watch_players.empty()) return fail("--until player needs a --player");
  return true;
}

// Runs the tool and returns its exit status; servers that stay silent still give status 0. With
// end_process a finished plain query does not return at all, so a caller that has work left must
// pass false.
int RunQueryTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool end_process) {
  QueryOptions o;
  std::string error;
  FilterSettings filters;
  if (!ParseQueryArgs(argc, argv, &o, &error)) {
    err << "korvane-query: " << error << "\n" << kUsage;
    return kQueryExitUsage;
  }
  if (o.help) {
    out << kUsage;
    return kQueryExitOk;
  }
  // Checked before any socket is opened, so a misspelt filter costs no wait.
  for (auto& [k, v] : o.filters) {
    if (!ApplyFilter(k, v, &filters)) {
      err << "korvane-query: unknown filter " << k << "=" << v << "\n" << kUsage;
      return kQueryExitUsage;
    }
  }
  if (o.lan) return RunLanQuery(o, out, err);
  // Sockets may use the open file limit less 8, kept for other descriptors: a limit of 1024 gives
  // 1016. The cap of 100000 also keeps an unlimited value within int. When the limit is unknown or
  // 16 or less, the budget is left as it was.
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur > 16)
    Launcher().socket_budget = static_cast<int>(std::min<rlim_t>(rl.rlim_cur - 8, 100000));

  // Declared before the document, which holds a pointer to it, so it is destroyed after it.
  ArgMasters masters(o.masters);
  DocOptions options;
  options.load_file = false;
  // No config record here: a script gets the fastest connection class, 100
  // sockets (--maxsockets sets the number).
  options.rate = 9999;
  CNetGameDoc doc(options, &masters);
  // Values not given leave the document's own defaults. Retries are tested with >= 0 because 0 is
  // a real choice: ask once and do not repeat.
  if (o.timeout > 0) doc.timeout = o.timeout;
  if (o.retries >= 0) doc.retries = o.retries;
  if (o.max_sockets > 0) doc.socket_limit = o.max_sockets;
  if (o.master_timeout > 0) doc.master_limits.silence = o.master_timeout;

  ServerSet set(doc);
  for (auto& [host, port] : o.servers) set.Add(host, port);
  if (!o.servers_file.empty() && !ReadServersFile(o.servers_file, set, &error)) {
    err << "korvane-query: " << error << "\n";
    return kQueryExitUsage;
  }
  // Here the document has served only to merge the arguments and the file without repeats. The
  // addresses are copied out and the watch loop does the querying.
  if (o.watch) {
    std::vector<std::pair<std::string, int>> watched;
    for (CServerInfo* s = doc.servers; s; s = s->next) watched.emplace_back(s->address, s->port);
    return RunWatchQuery(o, watched, out, err);
  }

  // The browser always asks for its own game; a gamedir filter replaces it.
  FilterSettings for_master = filters;
  // Only the copy for the masters gets the default game. The user's filters stay as given, so a
  // server named directly is not hidden for running another game unless a gamedir filter asks for
  // that.
  if (!for_master.game) {
    for_master.game = true;
    for_master.game_dir = kBrandedGameDir;
  }
  if (!o.masters.empty()) {
    doc.StartMasterFetch(BuildFilterString(for_master));
    while (doc.MasterFetchActive()) {
      PumpSocketEvents(5);
      doc.TickMasterFetch();
    }
    // Ends the run even when servers were also named directly. A list that was merely cut short is
    // still used, with the warning below.
    if (doc.last_fetch_result != 0) {
      err << "korvane-query: no master answered\n";
      return kQueryExitNoMaster;
    }
    if (doc.last_fetch_stop != MasterListStop::kNone) err << "korvane-query: warning: " << doc.status_text;
  }

  RefreshParams params = doc.DefaultParams();
  params.query_flags =
      QueryInfo | (o.ping ? QueryPing : 0) | (o.players ? QueryPlayers : 0) | (o.rules ? QueryRules : 0);
  doc.RefreshAll(params);
  // Has to follow the refresh, as it judges what the servers answered. Servers are marked, not
  // removed, and the loop that fills shown passes over the marked ones.
  ApplyFilters(doc.servers, filters, true);
  // A master may list any game (its filter is only a wish): with masters, a
  // server that answered with another game's directory is not shown.
  if (!o.masters.empty())
    for (CServerInfo* s = doc.servers; s; s = s->next)
      if (!s->noresponse && s->status == Done && !ServerOfGame(*s, for_master.game_dir)) s->filtered = true;

  std::vector<CServerInfo*> shown;
  for (CServerInfo* s = doc.servers; s; s = s->next)
    if (!s->filtered) shown.push_back(s);
  SortKeys().clear();  // creation order: as given, then as the masters listed them
  SortServers(shown);
  if (o.json)
    PrintServersJson(shown, o.ping, o.players, o.rules, out);
  else
    PrintServersTable(shown, o.players, o.rules, out);
  // _Exit skips destructors and flushes nothing, which spares freeing a long server list one
  // record at a time. Both streams and the C buffers must therefore be flushed first, or output
  // still held in them would be lost.
  if (end_process) {
    out.flush();
    err.flush();
    std::fflush(nullptr);
    std::_Exit(kQueryExitOk);
  }
  return kQueryExitOk;
}

}  // namespace kv
