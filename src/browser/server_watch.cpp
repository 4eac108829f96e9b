/*
 * Keeps a list of servers and players to look out for and turns repeated looks at those servers
 * into events about what changed. The list goes to and from the settings store as numbered entries
 * with a count for each kind. The watcher's Tick runs a refresh over records of its own; when the
 * run ends it copies them into plain looks, frees them and passes the looks to the state, which
 * compares them with what it remembers. Looks from another refresh enter through Seen and share
 * the same memory of where players are.
 */
#include "browser/server_watch.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"
#include "browser/server_info.h"
#include "platform/settings_store.h"

namespace kv {

namespace {

constexpr const char* kSection = "Watch";

std::string Key(const std::string& address, int port) { return address + ":" + std::to_string(port); }

// Player names are matched as the rest of the launcher matches names: as
// text (UTF-8, else Latin-1), without regard to case.
std::string Fold(const std::string& name) { return EncodeUtf8(FoldedText(name)); }

bool ParseKey(const std::string& text, WatchedServer* out) {
  // The last colon splits the text, so an address may hold colons itself: "a:b:80" gives address
  // "a:b" and port 80.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string port = text.substr(colon + 1);
  // At most five digits reach std::stoi, so it cannot overflow; 99999 gets through here and is
  // refused by the range check.
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return false;
  const int p = std::stoi(port);
  if (p < 1 || p > 65535) return false;
  out->address = text.substr(0, colon);
  out->port = p;
  return true;
}

}  // namespace

bool WatchList::HasServer(const std::string& address, int port) const {
  return std::find(servers.begin(), servers.end(), WatchedServer{address, port}) != servers.end();
}

bool WatchList::HasPlayer(const std::string& name) const {
  const std::string f = Fold(name);
  return std::any_of(players.begin(), players.end(), [&](const std::string& p) { return Fold(p) == f; });
}

bool WatchList::AddServer(const std::string& address, int port) {
  // LoadWatchList clamps its count to the same limit, so a list kept within it is read back whole.
  if (address.empty() || HasServer(address, port) || servers.size() >= kMaxWatchedServers) return false;
  servers.push_back({address, port});
  return true;
}

bool WatchList::AddPlayer(const std::string& name) {
  if (name.empty() || HasPlayer(name) || players.size() >= kMaxWatchedPlayers) return false;
  players.push_back(name);
  return true;
}

bool WatchList::RemoveServer(const std::string& address, int port) {
  return std::erase(servers, WatchedServer{address, port}) > 0;
}

bool WatchList::RemovePlayer(const std::string& name) {
  const std::string f = Fold(name);
  return std::erase_if(players, [&](const std::string& p) { return Fold(p) == f; }) > 0;
}

WatchList LoadWatchList() {
  WatchList list;
  // The stored count is clamped before it drives the loop. Entries that don't parse or repeat an
  // earlier one are dropped, so positions in the list may differ from the stored numbers.
  const int servers = std::clamp(ReadSettingInt(kSection, "Servers", 0), 0, static_cast<int>(kMaxWatchedServers));
  for (int i = 1; i <= servers; ++i) {
    WatchedServer s;
    if (ParseKey(ReadSettingText(kSection, "Server " + std::to_string(i), ""), &s)) list.AddServer(s.address, s.port);
  }
  const int players = std::clamp(ReadSettingInt(kSection, "Players", 0), 0, static_cast<int>(kMaxWatchedPlayers));
  for (int i = 1; i <= players; ++i) list.AddPlayer(ReadSettingText(kSection, "Player " + std::to_string(i), ""));
  return list;
}

bool SaveWatchList(const WatchList& list) {
  bool ok = true;
  // Entries are numbered from 1. Those left over from a longer list stay in the store, but the
  // smaller count keeps the loader from reading them. A failed write doesn't stop the later ones;
  // it only makes the result false.
  for (size_t i = 0; i < list.servers.size(); ++i)
    ok &= WriteSettingText(kSection, "Server " + std::to_string(i + 1), Key(list.servers[i].address, list.servers[i].port));
  for (size_t i = 0; i < list.players.size(); ++i)
    ok &= WriteSettingText(kSection, "Player " + std::to_string(i + 1), list.players[i]);
  // The counts last: a reader never sees a count naming values not yet written.
  ok &= WriteSettingInt(kSection, "Servers", static_cast<int>(list.servers.size()));
  ok &= WriteSettingInt(kSection, "Players", static_cast<int>(list.players.size()));
  return ok;
}

int WatchInterval() { return std::clamp(ReadSettingInt(kSection, "Watch Interval", kDefaultWatchInterval), 5, 3600); }

WatchLook LookFromRecord(const CServerInfo& s) {
  WatchLook l;
  l.address = s.address;
  l.port = s.port;
  l.answered = !s.noresponse && s.status == Done && s.protocol != 0;
  // An unanswered look carries just its address and port, so its player counts stay 0 and
  // HasFreeSlot is false for it.
  if (!l.answered) return l;
  l.name = s.name;
  l.map = s.map;
  l.players = s.currentplayers;
  l.max_players = s.maxplayers;
  l.has_player_names = s.has_players;
  for (const auto& p : s.players)
    if (p && !p->name.empty() && p->name != "unknown") l.player_names.push_back(p->name);
  return l;
}

const char* WatchEventName(WatchEventKind kind) {
  switch (kind) {
    case WatchEventKind::kState: return "state";
    case WatchEventKind::kOnline: return "online";
    case WatchEventKind::kOffline: return "offline";
    case WatchEventKind::kFreeSlot: return "free";
    case WatchEventKind::kMapChanged: return "map";
    case WatchEventKind::kPlayerSeen: return "player";
  }
  return "?";
}

// A maximum of 0 counts as no room: 12 of 16 is free, 16 of 16 and 0 of 0 are not.
bool HasFreeSlot(const WatchLook& look) { return look.answered && look.max_players > 0 && look.players < look.max_players; }

std::vector<WatchEvent> WatchState::Update(const std::vector<WatchLook>& looks, const std::vector<std::string>& players) {
  std::vector<WatchEvent> events;
  // The returned reference points into the vector and holds only until the next emit, so it must
  // be used at once, as for old_map below.
  auto emit = [&](WatchEventKind kind, const WatchLook& look) -> WatchEvent& {
    events.push_back({kind, look, {}, {}});
    return events.back();
  };
  for (const WatchLook& look : looks) {
    const std::string key = Key(look.address, look.port);
    const bool free = HasFreeSlot(look);
    auto it = servers_.find(key);
    // A first look only sets the baseline: it gives kState alone, even when the server has room.
    if (it == servers_.end()) {
      emit(WatchEventKind::kState, look);
      servers_[key] = {look.answered, free, look.map};
      continue;
    }
    Known& k = it->second;
    if (look.answered && !k.answered) emit(WatchEventKind::kOnline, look);
    if (!look.answered && k.answered) emit(WatchEventKind::kOffline, look);
    // An offline server is stored as not free, so one that comes back with room gives kOnline and
    // then kFreeSlot.
    if (free && !k.free) emit(WatchEventKind::kFreeSlot, look);
    // Both looks must have been answered. A map that changed during an outage is stored below
    // without an event.
    if (look.answered && k.answered && look.map != k.map) emit(WatchEventKind::kMapChanged, look).old_map = k.map;
    k.answered = look.answered;
    k.free = free;
    if (look.answered) k.map = look.map;
  }

  UpdatePlayers(looks, players, events);
  return events;
}

void WatchState::UpdatePlayers(const std::vector<WatchLook>& looks, const std::vector<std::string>& players,
                               std::vector<WatchEvent>& events) {
  for (const std::string& player : players) {
    const std::string f = Fold(player);
    // Creates an empty entry for a player not met before. The reference stays valid through the
    // loop and is written in place.
    std::string& last = players_[f];
    const WatchLook* first_here = nullptr;
    bool last_says_gone = false;
    bool still_there = false;
    for (const WatchLook& look : looks) {
      if (!look.answered || !look.has_player_names) continue;
      const bool here = std::any_of(look.player_names.begin(), look.player_names.end(),
                                    [&](const std::string& n) { return Fold(n) == f; });
      const bool is_last = !last.empty() && Key(look.address, look.port) == last;
      if (is_last) (here ? still_there : last_says_gone) = true;
      if (here && !first_here) first_here = &look;
    }
    // Seen where last seen: nothing new, even if also seen elsewhere mid-move.
    if (still_there) continue;
    // A player found somewhere new is placed on the first such server in the order of the looks.
    // The old place is forgotten only when that server listed its players without this one; after
    // that, finding the player there again is a new event.
    if (first_here) {
      last = Key(first_here->address, first_here->port);
      events.push_back({WatchEventKind::kPlayerSeen, *first_here, player, {}});
    } else if (last_says_gone) {
      last.clear();
    }
  }
}

std::string WatchState::PlayerLocation(const std::string& player) const {
  auto it = players_.find(Fold(player));
  return it == players_.end() ? std::string() : it->second;
}

CServerWatcher::CServerWatcher() {
  params_.socket_limit = 8;
  params_.retries = 2;
  params_.timeout = 2.0;
}

CServerWatcher::~CServerWatcher() {
  // The run was given these records, so it goes first; left to the member destructors, it would
  // outlive them.
  run_.reset();
  FreeRecords();
}

void CServerWatcher::FreeRecords() {
  while (records_) {
    CServerInfo* next = records_->next;
    delete records_;
    records_ = next;
  }
}

void CServerWatcher::SetList(const WatchList& list) {
  const bool more = list.servers.size() > list_.servers.size() || list.players.size() > list_.players.size();
  list_ = list;
  // Something new to look for: look soon rather than a whole interval later.
  if (more && !run_) next_ = 0;
}

void CServerWatcher::StartLook() {
  FreeRecords();
  // Appending through the tail pointer keeps the records, and so the looks, in the list's order.
  CServerInfo** tail = &records_;
  for (const WatchedServer& w : list_.servers) {
    *tail = new CServerInfo(w.address, w.port);
    tail = &(*tail)->next;
  }
  RefreshParams p = params_;
  // Replaces whatever query flags SetParams supplied; player names are asked for only when some
  // player is watched.
  p.query_flags = QueryInfo | (list_.players.empty() ? 0 : QueryPlayers);
  run_ = std::make_unique<CRefreshDlg>(p, records_);
}

std::vector<WatchEvent> CServerWatcher::Tick(double now) {
  if (!run_) {
    // With no servers listed no look starts, and watched players are then found through Seen
    // alone.
    if (list_.servers.empty() || now < next_) return {};
    StartLook();
  }
  if (run_->Tick()) return {};
  run_.reset();
  ++looks_;
  // The interval counts from the end of a look: one that starts at 100 and ends at 103 with an
  // interval of 30 is followed by the next at 133.
  next_ = now + interval_;
  last_.clear();
  for (CServerInfo* s = records_; s; s = s->next) last_.push_back(LookFromRecord(*s));
  FreeRecords();
  return state_.Update(last_, list_.players);
}

std::vector<WatchEvent> CServerWatcher::Seen(const std::vector<WatchLook>& looks) {
  // Only the players: the browser's servers are not the watched ones.
  std::vector<WatchEvent> events;
  state_.UpdatePlayers(looks, list_.players, events);
  return events;
}

}  // namespace kv
