// korvane-query --watch: the launcher's watcher without a display, for
// scripts that wait for a free slot or a friend.
#include <algorithm>
#include <ctime>
#include <ostream>

#include "base/utf8.h"
#include "browser/browser_clock.h"
#include "browser/server_watch.h"
#include "platform/async_socket.h"
#include "query_output.h"
#include "query_tool.h"

namespace kv {

namespace {

// Polls servers in a blocking loop and prints a line for each event the watcher reports.
// RunWatchQuery gives a CServerWatcher its list, interval and refresh limits before the first
// Tick, then alternates Tick, which yields events, with PumpSocketEvents, which waits. PrintEvent
// formats the events, and UntilHolds tests the stop condition against the watcher's last looks.
std::string UtcNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void PrintEvent(const WatchEvent& e, bool json, std::ostream& out) {
  const WatchLook& s = e.server;
  const std::string where = s.address + ":" + std::to_string(s.port);
  if (json) {
    out << "{\"time\": \"" << UtcNow() << "\", \"event\": \"" << WatchEventName(e.kind) << "\", \"address\": "
        << JsonString(s.address) << ", \"port\": " << s.port << ", \"answered\": " << (s.answered ? "true" : "false");
    if (s.answered)
      out << ", \"name\": " << JsonString(s.name) << ", \"map\": " << JsonString(s.map) << ", \"players\": " << s.players
          << ", \"max\": " << s.max_players;
    if (e.kind == WatchEventKind::kPlayerSeen) out << ", \"player\": " << JsonString(e.player);
    if (e.kind == WatchEventKind::kMapChanged) out << ", \"old_map\": " << JsonString(e.old_map);
    out << "}\n";
  } else {
    out << UtcNow() << " " << WatchEventName(e.kind);
    if (e.kind == WatchEventKind::kPlayerSeen) out << " \"" << TerminalText(e.player) << "\" on";
    out << " " << where;
    if (s.answered)
      out << " \"" << TerminalText(s.name) << "\" " << TerminalText(s.map) << " " << s.players << "/" << s.max_players;
    else
      out << " not answering";
    if (e.kind == WatchEventKind::kMapChanged) out << " (was " << TerminalText(e.old_map) << ")";
    out << "\n";
  }
  // Flushed after each event, so a script reading through a pipe sees the line at once and not
  // when a buffer fills.
  out.flush();
}

// One match is enough: "player" holds once a single watched player has a location. An unknown word
// gives false, which leaves the time limit as the loop's way out.
bool UntilHolds(const std::string& until, const CServerWatcher& w) {
  const auto& looks = w.LastLooks();
  if (until == "free") return std::any_of(looks.begin(), looks.end(), HasFreeSlot);
  if (until == "online")
    return std::any_of(looks.begin(), looks.end(), [](const WatchLook& l) { return l.answered; });
  if (until == "player")
    return std::any_of(w.List().players.begin(), w.List().players.end(),
                       [&](const std::string& p) { return !w.PlayerLocation(p).empty(); });
  return false;
}

}  // namespace

int RunWatchQuery(const QueryOptions& o, const std::vector<std::pair<std::string, int>>& servers, std::ostream& out,
                  std::ostream& err) {
  WatchList list;
  for (const auto& [host, port] : servers) list.AddServer(host, port);
  for (const std::string& p : o.watch_players) list.AddPlayer(p);
  if (list.servers.size() < servers.size() || list.players.size() < o.watch_players.size())
    err << "korvane-query: watching the first " << kMaxWatchedServers << " servers and " << kMaxWatchedPlayers
        << " players\n";
  CServerWatcher watcher;
  watcher.SetList(list);
  watcher.SetInterval(o.interval);
  RefreshParams params;
  // Negative values mean unset. Zero retries is kept as a real choice, while zero sockets or a
  // zero timeout falls back to the default.
  params.socket_limit = o.max_sockets > 0 ? o.max_sockets : 16;
  params.retries = o.retries >= 0 ? o.retries : 2;
  params.timeout = o.timeout > 0 ? o.timeout : 1.0;
  watcher.SetParams(params);

  const double start = BrowserNow();
  for (;;) {
    // Taken before Tick, so that a changed count below shows this Tick finished a look; the
    // condition is not tested on stale results.
    const int looks = watcher.Looks();
    const double now = BrowserNow();
    for (const WatchEvent& e : watcher.Tick(now)) PrintEvent(e, o.json, out);
    if (watcher.Looks() != looks && !o.until.empty() && UntilHolds(o.until, watcher)) return kQueryExitOk;
    // Tested after the condition, so a condition met in the last round still exits with success.
    if (o.watch_for > 0 && now - start >= o.watch_for) return o.until.empty() ? kQueryExitOk : kQueryExitGaveUp;
    double wait = watcher.Looking() ? 0.005 : std::max(0.0, watcher.NextLook() - now);
    if (o.watch_for > 0) wait = std::min(wait, start + o.watch_for - now);
    // The added millisecond keeps the wait above zero, so the loop doesn't spin: 0.005 s becomes 6
    // ms, and a 30 s pause is cut to 251 ms.
    PumpSocketEvents(static_cast<int>(std::clamp(wait, 0.0, 0.25) * 1000) + 1);
  }
}

}  // namespace kv
