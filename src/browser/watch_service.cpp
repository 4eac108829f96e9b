/*
 * Watches the listed servers and players from a timer and turns what it sees into notices and
 * joins. Each event with a text becomes a desktop notification or, failing that, a queued yes/no
 * prompt; accepting either leaves one pending join. The loop hook asks the prompts and carries out
 * the join through the internet games dialog, opening it if needed. This state lives in one
 * Service, made by StartWatchService and freed by StopWatchService; without it the list functions
 * work on the saved list.
 */
#include "browser/watch_service.h"

#include <deque>
#include <map>
#include <memory>

#include "browser/browser_clock.h"
#include "browser/net_game_doc.h"
#include "browser/net_game_dlg.h"
#include "browser/server_info.h"
#include "browser/server_watch.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "engine/engine_api.h"
#include "platform/desktop_notify.h"
#include "platform/timers.h"
#include "ui/dialog.h"
#include "ui/dlg_base.h"
#include "ui/named_dialogs.h"
#include "ui/prompt_dlg.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

constexpr int kTextFreeSlot = 2801;
constexpr int kTextOnline = 2802;
constexpr int kTextMapChanged = 2803;
constexpr int kTextPlayerSeen = 2804;
constexpr int kTextJoin = 2805;
constexpr int kTextJoinNow = 2806;
constexpr int kTextNoticeTitle = 2807;
constexpr int kTextWatchingServer = 2811;
constexpr int kTextWatchingPlayer = 2812;
constexpr int kTextWatchFull = 2813;
constexpr int kTextStoppedWatching = 2814;

// Timer periods: the short one while the watcher is in the middle of looking, the long one between
// looks.
constexpr int kIdleTickMs = 1000;
constexpr int kLookTickMs = 20;

struct Notice {
  std::string text;
  WatchJoinRequest server;
};

struct Service {
  CServerWatcher watcher;
  DesktopNotifier notifier;
  std::map<uint32_t, WatchJoinRequest> notified;  // by notification id
  std::deque<Notice> notices;                     // to ask in the launcher
  // Meaningful only while join_pending is set; a later acceptance overwrites an earlier one.
  WatchJoinRequest join;
  bool join_pending = false;
  // Set while a prompt is open: its modal loop can call ServeLoop again, which must not stack a
  // second prompt.
  bool in_loop_service = false;
  // The period the timer now runs at, 0 for no timer; Schedule compares against it.
  int tick_ms = 0;
};

// Null while the service is stopped, so callers test it first. The Service's address also serves
// as the owner key of its timer.
std::unique_ptr<Service>& TheService() {
  static std::unique_ptr<Service> s;
  return s;
}

std::string Where(const WatchLook& s) { return s.name.empty() ? s.address + ":" + std::to_string(s.port) : s.name; }

void Tell(Service& svc, const std::vector<WatchEvent>& events) {
  for (const WatchEvent& e : events) {
    const std::string text = WatchEventText(e);
    if (text.empty()) continue;
    WatchJoinRequest target{e.server.address, e.server.port};
    if (svc.notifier.Available()) {
      // An id of 0 means the notification was not shown, and the event falls through to the prompt
      // queue.
      const uint32_t id = svc.notifier.Notify(TextByNumber(kTextNoticeTitle), text, "join", TextByNumber(kTextJoin));
      if (id) {
        svc.notified[id] = target;
        // At most 64 are remembered. The lowest id goes first, and a later click on a dropped one
        // finds no entry in Tick and is ignored.
        if (svc.notified.size() > 64) svc.notified.erase(svc.notified.begin());
        continue;
      }
    }
    // With eight prompts already waiting, further ones are dropped.
    if (svc.notices.size() < 8) svc.notices.push_back({text, target});
  }
}

void Schedule(Service& svc);

void Tick() {
  auto& svc = TheService();
  // In this state the watcher is not stepped, but the timer keeps its period and resumes the work
  // later.
  if (!svc || GetEngineState() == kStateFront) return;
  Tell(*svc, svc->watcher.Tick(BrowserNow()));
  for (const NotifyAction& a : svc->notifier.TakeActions()) {
    auto it = svc->notified.find(a.id);
    if (it == svc->notified.end() || (a.key != "join" && a.key != "default")) continue;
    svc->join = it->second;
    svc->join_pending = true;
  }
  // The step may have begun or ended a round of looks, which changes the period needed.
  Schedule(*svc);
}

void Schedule(Service& svc) {
  const int want = svc.watcher.List().empty() ? 0 : svc.watcher.Looking() ? kLookTickMs : kIdleTickMs;
  // An unchanged period leaves the running timer alone.
  if (want == svc.tick_ms) return;
  svc.tick_ms = want;
  if (want == 0)
    Timers().Kill(&svc, 1);
  else
    Timers().Set(&svc, 1, want, [](int) { Tick(); });
}

// The internet games dialog on the stack, if any, and whether it is on top.
CNetGameDlg* BrowserOnStack(bool* on_top) {
  const auto& stack = CDialog::Stack();
  // Searched from the top down; on_top is written only when a dialog is found.
  for (size_t i = stack.size(); i-- > 0;) {
    if (auto* d = dynamic_cast<CNetGameDlg*>(stack[i]); d && d->mode() == CNetGameDlg::Mode::kServers &&
                                                     std::string(d->section()) == "Settings") {
      *on_top = i + 1 == stack.size();
      return d;
    }
  }
  return nullptr;
}

// Runs where a modal loop may open prompts and dialogs.
void ServeLoop() {
  auto& svc = TheService();
  if (!svc || svc->in_loop_service || GetEngineState() == kStateFront || CDialog::Stack().empty()) return;
  if (!svc->notices.empty()) {
    // Copied and removed before the prompt opens, since timer ticks during its modal loop can add
    // to the queue. One notice is asked per call.
    Notice n = svc->notices.front();
    svc->notices.pop_front();
    svc->in_loop_service = true;
    const bool join = ShowPrompt(kPromptKindYesNo, FormatText(kTextJoinNow, {n.text})) == kPromptYes;
    svc->in_loop_service = false;
    if (join) {
      svc->join = n.server;
      svc->join_pending = true;
    }
  }
  if (!svc->join_pending) return;
  bool on_top = false;
  CNetGameDlg* browser = BrowserOnStack(&on_top);
  if (browser && !on_top) return;  // the player is busy over it: later
  if (browser) {
    // Cleared before joining, so a loop run inside the join does not start the same one again.
    svc->join_pending = false;
    browser->JoinServerAt(svc->join.address, svc->join.port);
    return;
  }
  // No browser open: open it; its own loop comes back here and joins.
  if (auto* top = dynamic_cast<CDlgBase*>(CDialog::Stack().back())) OpenNamedDialog("internet", *top);
}

}  // namespace

// An empty result for other kinds makes Tell skip the event.
std::string WatchEventText(const WatchEvent& e) {
  const WatchLook& s = e.server;
  switch (e.kind) {
    case WatchEventKind::kFreeSlot:
      return FormatText(kTextFreeSlot, {Where(s), (long long)s.players, (long long)s.max_players});
    case WatchEventKind::kOnline:
      return FormatText(kTextOnline, {Where(s), s.map, (long long)s.players, (long long)s.max_players});
    case WatchEventKind::kMapChanged: return FormatText(kTextMapChanged, {Where(s), s.map});
    case WatchEventKind::kPlayerSeen: return FormatText(kTextPlayerSeen, {e.player, Where(s)});
    default: return {};
  }
}

void StartWatchService() {
  auto& svc = TheService();
  // A second start keeps the existing Service, with its notices and pending join, and only reloads
  // the list and interval.
  if (!svc) svc = std::make_unique<Service>();
  svc->watcher.SetList(LoadWatchList());
  svc->watcher.SetInterval(WatchInterval());
  SetLoopService(ServeLoop);
  SetRefreshSeenHook(WatchServiceSawServers);
  Schedule(*svc);
}

void StopWatchService() {
  auto& svc = TheService();
  if (!svc) return;
  // The timer and both hooks go before the Service does, as the timer is keyed by its address.
  // Unasked notices and a pending join are lost with it.
  Timers().KillAll(svc.get());
  SetLoopService(nullptr);
  SetRefreshSeenHook(nullptr);
  svc.reset();
}

bool IsWatchedServer(const std::string& address, int port) {
  auto& svc = TheService();
  return svc ? svc->watcher.List().HasServer(address, port) : LoadWatchList().HasServer(address, port);
}

bool IsWatchedPlayer(const std::string& name) {
  auto& svc = TheService();
  return svc ? svc->watcher.List().HasPlayer(name) : LoadWatchList().HasPlayer(name);
}

namespace {

// Saves even when the service is stopped. Schedule follows because the list may have become empty,
// which ends the timer, or gained its first entry, which starts it.
void Apply(const WatchList& list) {
  SaveWatchList(list);
  auto& svc = TheService();
  if (!svc) return;
  svc->watcher.SetList(list);
  Schedule(*svc);
}

WatchList CurrentList() {
  auto& svc = TheService();
  return svc ? svc->watcher.List() : LoadWatchList();
}

}  // namespace

void ToggleWatchServer(const std::string& address, int port, const std::string& name) {
  WatchList list = CurrentList();
  const std::string shown = name.empty() ? address + ":" + std::to_string(port) : name;
  // Removal is tried first, and its success tells that the server was being watched. The list is a
  // copy, so a refused addition below changes nothing.
  if (list.RemoveServer(address, port)) {
    Apply(list);
    ShowTextFormatted(1, kTextStoppedWatching, {shown});
    return;
  }
  if (!list.AddServer(address, port)) {
    ShowTextFormatted(1, kTextWatchFull, {(long long)kMaxWatchedServers});
    return;
  }
  Apply(list);
  ShowTextFormatted(1, kTextWatchingServer, {shown});
}

void ToggleWatchPlayer(const std::string& name) {
  WatchList list = CurrentList();
  if (list.RemovePlayer(name)) {
    Apply(list);
    ShowTextFormatted(1, kTextStoppedWatching, {name});
    return;
  }
  if (!list.AddPlayer(name)) {
    ShowTextFormatted(1, kTextWatchFull, {(long long)kMaxWatchedPlayers});
    return;
  }
  Apply(list);
  ShowTextFormatted(1, kTextWatchingPlayer, {name});
}

void WatchServiceSawServers(const CServerInfo* head) {
  auto& svc = TheService();
  // Refresh results are used only to spot watched players, so without any the records are not
  // walked.
  if (!svc || svc->watcher.List().players.empty()) return;
  std::vector<WatchLook> looks;
  for (const CServerInfo* s = head; s; s = s->next)
    if (s->has_players) looks.push_back(LookFromRecord(*s));
  if (!looks.empty()) Tell(*svc, svc->watcher.Seen(looks));
}

bool TakePendingWatchJoin(WatchJoinRequest* out) {
  auto& svc = TheService();
  if (!svc || !svc->join_pending) return false;
  *out = svc->join;
  // Cleared on hand-over, so one acceptance gives one join, whether taken here or by ServeLoop.
  svc->join_pending = false;
  return true;
}

}  // namespace kv
