// The launcher's server watch: looks at the watched servers every interval
// while the launcher runs and no game is in front, and tells the player what
// changed: a desktop notification with a Join action where the desktop has a
// notification service, else a question in the launcher. Costs nothing while
// nothing is watched.
#pragma once
#include <string>
#include <vector>

namespace kv {

class CServerInfo;
struct WatchEvent;
struct WatchLook;

// Reads the watch list and, when it holds anything, starts looking.
void StartWatchService();
void StopWatchService();

bool IsWatchedServer(const std::string& address, int port);
bool IsWatchedPlayer(const std::string& name);
// Adds or removes, saves, and tells the player what will happen.
void ToggleWatchServer(const std::string& address, int port, const std::string& name);
void ToggleWatchPlayer(const std::string& name);

// Servers some other refresh looked at: a watched player on one of them is
// reported too.
void WatchServiceSawServers(const CServerInfo* head);

// The text the player is told for an event ("" for events not told).
std::string WatchEventText(const WatchEvent& e);

// Tests: the pending join the service would start, and its notifications.
struct WatchJoinRequest {
  std::string address;
  int port = 0;
};
bool TakePendingWatchJoin(WatchJoinRequest* out);

}  // namespace kv
