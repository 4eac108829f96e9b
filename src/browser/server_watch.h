// Watching servers and players: the list the player keeps (settings store,
// section "Watch"), what changed between two looks at the servers, and a
// watcher that looks again every interval with the browser's own refresh.
// Nothing here runs until something is watched.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/refresh.h"

namespace kv {

class CServerInfo;

struct WatchedServer {
  std::string address;
  int port = 0;
  bool operator==(const WatchedServer&) const = default;
};

// Seconds between two looks; the "Watch Interval" setting, 5 to 3600.
inline constexpr int kDefaultWatchInterval = 30;
inline constexpr size_t kMaxWatchedServers = 64;
inline constexpr size_t kMaxWatchedPlayers = 64;

struct WatchList {
  std::vector<WatchedServer> servers;
  std::vector<std::string> players;
  bool empty() const { return servers.empty() && players.empty(); }
  // False when already there or the list is full.
  bool AddServer(const std::string& address, int port);
  bool AddPlayer(const std::string& name);
  bool RemoveServer(const std::string& address, int port);
  bool RemovePlayer(const std::string& name);
  bool HasServer(const std::string& address, int port) const;
  bool HasPlayer(const std::string& name) const;
};

WatchList LoadWatchList();
bool SaveWatchList(const WatchList& list);
int WatchInterval();

// One server as one look saw it.
struct WatchLook {
  std::string address;
  int port = 0;
  bool answered = false;
  std::string name, map;
  int players = 0, max_players = 0;
  std::vector<std::string> player_names;  // empty unless players were asked for
  bool has_player_names = false;
};
WatchLook LookFromRecord(const CServerInfo& s);

enum class WatchEventKind {
  kState,        // the first look at a server (tools print it; the launcher keeps quiet)
  kOnline,       // answered after not answering
  kOffline,      // stopped answering
  kFreeSlot,     // was full (or offline) and now has room
  kMapChanged,
  kPlayerSeen,   // a watched player is on a server where they were not before
};

struct WatchEvent {
  WatchEventKind kind = WatchEventKind::kState;
  WatchLook server;
  std::string player;    // kPlayerSeen
  std::string old_map;   // kMapChanged
};

const char* WatchEventName(WatchEventKind kind);  // "state", "online", ...
bool HasFreeSlot(const WatchLook& look);

// Compares each look with the one before it. A server that did not answer
// this time says nothing about who is on it: a watched player last seen
// there is not taken to have left.
class WatchState {
 public:
  std::vector<WatchEvent> Update(const std::vector<WatchLook>& looks, const std::vector<std::string>& players);
  // Only the players' part, for looks at servers that are not watched.
  void UpdatePlayers(const std::vector<WatchLook>& looks, const std::vector<std::string>& players,
                     std::vector<WatchEvent>& events);
  // Where a watched player was last seen ("" when nowhere yet).
  std::string PlayerLocation(const std::string& player) const;

 private:
  struct Known {
    bool answered = false;
    bool free = false;
    std::string map;
  };
  std::map<std::string, Known> servers_;       // by "address:port"
  std::map<std::string, std::string> players_; // folded name -> "address:port"
};

// Looks at a set of servers every interval with its own records and refresh
// run, ticked from whatever loop is running; costs nothing between looks.
class CServerWatcher {
 public:
  CServerWatcher();
  ~CServerWatcher();
  void SetList(const WatchList& list);
  const WatchList& List() const { return list_; }
  void SetInterval(double seconds) { interval_ = seconds; }
  // Refresh settings for each look (timeout, retries); ping is never asked.
  void SetParams(const RefreshParams& params) { params_ = params; }
  // When the next look starts (the first one starts at once).
  void LookAt(double when) { next_ = when; }
  // One step; returns what the last finished look changed.
  std::vector<WatchEvent> Tick(double now);
  bool Looking() const { return run_ != nullptr; }
  double NextLook() const { return next_; }
  int Looks() const { return looks_; }
  const std::vector<WatchLook>& LastLooks() const { return last_; }
  std::string PlayerLocation(const std::string& player) const { return state_.PlayerLocation(player); }
  // Players seen by some other refresh (the browser's): a watched player
  // found there is reported like one found by the watcher.
  std::vector<WatchEvent> Seen(const std::vector<WatchLook>& looks);

 private:
  void StartLook();
  void FreeRecords();

  WatchList list_;
  WatchState state_;
  RefreshParams params_;
  double interval_ = kDefaultWatchInterval;
  double next_ = 0;
  int looks_ = 0;
  CServerInfo* records_ = nullptr;
  std::unique_ptr<CRefreshDlg> run_;
  std::vector<WatchLook> last_;
};

}  // namespace kv
