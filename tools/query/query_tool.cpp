#include "query_tool.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "browser/filters.h"
#include "browser/lan_settings.h"
#include "browser/master_source.h"
#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "browser/server_file.h"
#include "browser/sort_order.h"
#include "platform/async_socket.h"
#include "query_output.h"
#include "base/launcher.h"

namespace kv {

namespace {

constexpr const char* kUsage =
    "usage: korvane-query [--master HOST:PORT]... [HOST:PORT]... [--servers FILE] [--ping] [--players] [--rules]\n"
    "                     [--filter KEY=VALUE]... [--timeout S] [--retries N] [--maxsockets N] [--json]\n"
    "       korvane-query --lan [--lan-port N] [--lan-broadcast ADDR] [--players] [--rules] [--json]\n"
    "--lan broadcasts the info request to ten ports from the LAN base port and lists what answers\n"
    "within two seconds; the defaults come from $KORVANE_LAN_PORT and $KORVANE_LAN_BROADCAST,\n"
    "else 27015 and 255.255.255.255.\n"
    "filter keys: type=d secure=1 gamedir=DIR map=MAP linux=1 empty=1 full=1 proxy=1\n";

class ArgMasters : public MasterSource {
 public:
  explicit ArgMasters(std::vector<std::pair<std::string, int>> list) : list_(std::move(list)) {}
  void ResetMasters() override { cursor_ = -1; }
  bool NextMaster(std::string* host, int* port) override {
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

bool ParseNumber(const std::string& text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseHostPort(const std::string& text, int default_port, std::pair<std::string, int>* out) {
  std::string host = text;
  long port = default_port;
  if (auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    if (!ParseNumber(text.substr(colon + 1), 1, 65535, &port)) return false;
  }
  if (host.empty()) return false;
  *out = {host, static_cast<int>(port)};
  return true;
}

bool ApplyFilter(const std::string& key, const std::string& value, FilterSettings* f) {
  const bool on = value == "1";
  if (key == "type" && value == "d") f->dedicated = true;
  else if (key == "secure") f->secure = on;
  else if (key == "gamedir") {
    f->game = !value.empty();
    f->game_dir = value;
  } else if (key == "map") {
    f->map_name = CleanFilterMapName(value);
    f->map = !f->map_name.empty();
  } else if (key == "linux") f->linux_only = on;
  else if (key == "empty") f->not_empty = on;
  else if (key == "full") f->not_full = on;
  else if (key == "proxy") f->proxies_only = f->proxy_choice = on;
  else return false;
  return true;
}

bool ReadServersFile(const std::string& path, CNetGameDoc& doc, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') {
    ServerFileContents c = ParseServerFile(text);
    for (auto& r : c.records) doc.AddServer(r->address.c_str(), r->port, false)->favorite = true;
    return true;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(std::find(line.begin(), line.end(), '#'), line.end());
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      std::pair<std::string, int> hp;
      if (!ParseHostPort(word, kDefaultProxyPort, &hp)) {
        *error = "bad server address in " + path + ": " + word;
        return false;
      }
      doc.AddServer(hp.first.c_str(), hp.second, false)->favorite = true;
    }
  }
  return true;
}

}  // namespace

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
    if (a == "--lan-port" || a == "--lan-broadcast") {
      if (i + 1 >= argc) return fail(a + " needs a value");
      const std::string v = argv[++i];
      uint16_t port = 0;
      uint32_t address = 0;
      if (a == "--lan-port" && !ParseLanPort(v, &port)) return fail("bad LAN port " + v + " (1 to 65526)");
      if (a == "--lan-broadcast" && !ParseLanAddress(v, &address)) return fail("bad LAN broadcast address " + v);
      (a == "--lan-port" ? o->lan_port : o->lan_broadcast) = v;
      continue;
    }
    if (a == "--ping" || a == "--players" || a == "--rules" || a == "--json") {
      (a == "--ping" ? o->ping : a == "--players" ? o->players : a == "--rules" ? o->rules : o->json) = true;
      continue;
    }
    if (!a.empty() && a[0] != '-') {
      std::pair<std::string, int> hp;
      if (!ParseHostPort(a, kDefaultProxyPort, &hp)) return fail("bad server " + a);
      o->servers.push_back(hp);
      continue;
    }
    if (a != "--master" && a != "--servers" && a != "--filter" && a != "--timeout" && a != "--retries" &&
        a != "--maxsockets")
      return fail("unknown option " + a);
    if (i + 1 >= argc) return fail(a + " needs a value");
    const std::string v = argv[++i];
    long n = 0;
    if (a == "--master") {
      std::pair<std::string, int> hp;
      if (!ParseHostPort(v, 27010, &hp)) return fail("bad master " + v);
      o->masters.push_back(hp);
    } else if (a == "--servers") {
      o->servers_file = v;
    } else if (a == "--filter") {
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return fail("bad filter " + v);
      o->filters.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--timeout") {
      char* end = nullptr;
      o->timeout = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(o->timeout > 0 && o->timeout <= 600)) return fail("bad timeout " + v);
    } else if (a == "--retries") {
      if (!ParseNumber(v, 0, 100, &n)) return fail("bad retries " + v);
      o->retries = static_cast<int>(n);
    } else {
      if (!ParseNumber(v, 1, 100000, &n)) return fail("bad maxsockets " + v);
      o->max_sockets = static_cast<int>(n);
    }
  }
  if (!o->lan && o->masters.empty() && o->servers.empty() && o->servers_file.empty()) return fail("nothing to query");
  return true;
}

int RunQueryTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  QueryOptions o;
  std::string error;
  FilterSettings filters;
  if (!ParseQueryArgs(argc, argv, &o, &error)) {
    err << "korvane-query: " << error << "\n" << kUsage;
    return kQueryExitUsage;
  }
  for (auto& [k, v] : o.filters) {
    if (!ApplyFilter(k, v, &filters)) {
      err << "korvane-query: unknown filter " << k << "=" << v << "\n" << kUsage;
      return kQueryExitUsage;
    }
  }
  if (o.lan) return RunLanQuery(o, out, err);
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur > 16)
    Launcher().socket_budget = static_cast<int>(std::min<rlim_t>(rl.rlim_cur - 8, 100000));

  ArgMasters masters(o.masters);
  DocOptions options;
  options.load_file = false;
  CNetGameDoc doc(options, &masters);
  if (o.timeout > 0) doc.timeout = o.timeout;
  if (o.retries >= 0) doc.retries = o.retries;
  if (o.max_sockets > 0) doc.socket_limit = o.max_sockets;

  for (auto& [host, port] : o.servers) doc.AddServer(host.c_str(), port, false)->favorite = true;
  if (!o.servers_file.empty() && !ReadServersFile(o.servers_file, doc, &error)) {
    err << "korvane-query: " << error << "\n";
    return kQueryExitUsage;
  }

  if (!o.masters.empty()) {
    // The browser always asks for its own game; a gamedir filter replaces it.
    FilterSettings for_master = filters;
    if (!for_master.game) {
      for_master.game = true;
      for_master.game_dir = kBrandedGameDir;
    }
    doc.StartMasterFetch(BuildFilterString(for_master));
    while (doc.MasterFetchActive()) {
      PumpSocketEvents(5);
      doc.TickMasterFetch();
    }
    if (doc.last_fetch_result != 0) {
      err << "korvane-query: no master answered\n";
      return kQueryExitNoMaster;
    }
  }

  RefreshParams params = doc.DefaultParams();
  params.query_flags =
      QueryInfo | (o.ping ? QueryPing : 0) | (o.players ? QueryPlayers : 0) | (o.rules ? QueryRules : 0);
  doc.RefreshAll(params);
  ApplyFilters(doc.servers, filters, true);

  std::vector<CServerInfo*> shown;
  for (CServerInfo* s = doc.servers; s; s = s->next)
    if (!s->filtered) shown.push_back(s);
  SortKeys().clear();  // creation order: as given, then as the masters listed them
  SortServers(shown);
  if (o.json)
    PrintServersJson(shown, o.players, o.rules, out);
  else
    PrintServersTable(shown, o.players, o.rules, out);
  return kQueryExitOk;
}

}  // namespace kv
