// korvane-query --lan: the LAN dialog's search without a display. The
// broadcast goes out, replies are taken for two seconds, then the servers
// found are queried by a normal refresh run and printed.
#include <cstdlib>
#include <ostream>

#include "browser/browser_clock.h"
#include "browser/lan_socket.h"
#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "browser/sort_order.h"
#include "platform/async_socket.h"
#include "query_output.h"
#include "query_tool.h"

namespace kv {

namespace {
constexpr double kLanWait = 2.0;
}  // namespace

int RunLanQuery(const QueryOptions& o, std::ostream& out, std::ostream& err) {
  std::string warning;
  LanSettings lan = ResolveLanSettings(o.lan_broadcast, o.lan_port, std::getenv("KORVANE_LAN_BROADCAST"),
                                       std::getenv("KORVANE_LAN_PORT"), &warning);
  if (!warning.empty()) err << "korvane-query: " << warning << "\n";
  DocOptions options;
  options.lan = true;
  options.load_file = false;
  CNetGameDoc doc(options);
  if (o.timeout > 0) doc.timeout = o.timeout;
  if (o.retries >= 0) doc.retries = o.retries;
  if (o.max_sockets > 0) doc.socket_limit = o.max_sockets;
  if (!StartLanSearch(doc, true, lan)) {
    err << "korvane-query: cannot open a socket for the LAN broadcast\n";
    return kQueryExitNoMaster;
  }
  const double start = BrowserNow();
  while (BrowserNow() - start < kLanWait) PumpSocketEvents(10);
  StopLanSearch(doc);

  RefreshParams params = doc.DefaultParams();
  params.query_flags =
      QueryInfo | (o.ping ? QueryPing : 0) | (o.players ? QueryPlayers : 0) | (o.rules ? QueryRules : 0);
  doc.RefreshAll(params);
  std::vector<CServerInfo*> shown;
  for (CServerInfo* s = doc.servers; s; s = s->next) shown.push_back(s);
  SortKeys().clear();
  SortServers(shown);
  if (o.json)
    PrintServersJson(shown, o.ping, o.players, o.rules, out);
  else
    PrintServersTable(shown, o.players, o.rules, out);
  return kQueryExitOk;
}

}  // namespace kv
