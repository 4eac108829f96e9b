/*
 * Asks one full server again and again until a look shows a free slot, the time limit passes or
 * the player cancels. WaitForFreeSlot owns one WaitLine and lends it to a popup whose StepHook
 * steps it; when the popup cannot run, a plain loop steps the same object. The last look is kept
 * there for both readers: the popup paints from it, and WaitForFreeSlot copies it into the record
 * when a slot is free.
 */
#include "browser/wait_slot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "browser/browser_clock.h"
#include "browser/browser_ui.h"
#include "browser/server_info.h"
#include "browser/server_watch.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "platform/app_focus.h"
#include "platform/async_socket.h"
#include "platform/desktop_notify.h"
#include "platform/font.h"

namespace kv {

namespace {

constexpr int kTextWaitTitle = 2821;
constexpr int kTextWaitPlayers = 2822;
constexpr int kTextWaitAsked = 2823;
constexpr int kTextWaitFreeNotice = 2824;
constexpr int kTextWaitNotAnswering = 2825;

// One wait: a watcher over the one server, its pauses growing per look.
class WaitLine {
 public:
  WaitLine(const CServerInfo& record, const WaitLineLimits& limits) : limits_(limits), start_(BrowserNow()) {
    WatchList list;
    list.AddServer(record.address, record.port);
    watcher_.SetList(list);
    // The record's own look is the one just made: the first new one waits.
    watcher_.LookAt(start_ + WaitLineDelay(limits_, 0));
  }
  // One step; true once the wait has ended (free, or out of time).
  bool Step(WaitLineResult* result) {
    const double now = BrowserNow();
    const int before = watcher_.Looks();
    // Delay 0 was used by the constructor, hence the + 1. With the default limits the pause is 3 s
    // before any look is made, 4.5 s after one, and stays at 15 s once four are made.
    watcher_.SetInterval(WaitLineDelay(limits_, before + 1));
    watcher_.Tick(now);
    // Only a changed count means there is a new look to judge; the empty check guards front().
    if (watcher_.Looks() != before && !watcher_.LastLooks().empty()) {
      last_ = watcher_.LastLooks().front();
      if (HasFreeSlot(last_)) {
        *result = WaitLineResult::kFree;
        return true;
      }
    }
    // Tested after the look, so a slot found in the very step that passes the limit still counts
    // as free.
    if (now - start_ >= limits_.give_up) {
      *result = WaitLineResult::kGaveUp;
      return true;
    }
    return false;
  }
  const WatchLook& last() const { return last_; }
  int asked() const { return watcher_.Looks(); }
  double waited() const { return BrowserNow() - start_; }

 private:
  WaitLineLimits limits_;
  CServerWatcher watcher_;
  // Holds nothing from the server until asked() is above 0.
  WatchLook last_;
  double start_;
};

class CWaitSlotPopup : public CBrowserPopup {
 public:
  CWaitSlotPopup(WaitLine& line, const CServerInfo& record, CDialog* parent)
      : CBrowserPopup(0, parent), line_(line), record_(record) {}
  WaitLineResult result() const { return result_; }

 protected:
  void PaintExtras(Canvas& mem, const Rect& client) override {
    PaintTitle(mem, client, TextByNumber(kTextWaitTitle));
    auto text = Font::Get("Arial", 14);
    const Color c = TextColor();
    mem.DrawText(*text, record_.name, {10, 44, client.w - 20, 20}, c, kTextCenter | kTextVCenter | kTextEllipsis);
    const WatchLook& l = line_.last();
    // Before the first look the record's own numbers are shown; after that the look's, or the "not
    // answering" text when it got no answer.
    const std::string players =
        line_.asked() == 0 || l.answered
            ? FormatText(kTextWaitPlayers, {(long long)(line_.asked() ? l.players : record_.currentplayers),
                                            (long long)(line_.asked() ? l.max_players : record_.maxplayers)})
            : TextByNumber(kTextWaitNotAnswering);
    mem.DrawText(*text, players, {10, 74, client.w - 20, 20}, c, kTextCenter | kTextVCenter);
    // Minutes are not folded into hours: 75 s shows as 1:15, an hour as 60:00.
    const int waited = static_cast<int>(line_.waited());
    char clock[32];
    std::snprintf(clock, sizeof clock, "%d:%02d", waited / 60, waited % 60);
    mem.DrawText(*text, FormatText(kTextWaitAsked, {(long long)line_.asked(), std::string(clock)}),
                 {10, 100, client.w - 20, 20}, c, kTextCenter | kTextVCenter);
  }
  int StepHook() override {
    PumpSocketEvents(0);
    if (line_.Step(&result_)) {
      EndDialog(kIdOk);
      return -1;
    }
    // The clock line moves once a second.
    const int second = static_cast<int>(line_.waited());
    // The painted values start at -1, so the first pass always repaints; a new look repaints too,
    // even within the same second.
    if (second != painted_second_ || line_.asked() != painted_asked_) {
      painted_second_ = second;
      painted_asked_ = line_.asked();
      Invalidate();
    }
    return 0;
  }
  void OnCancel() override {
    result_ = WaitLineResult::kCancelled;
    EndDialog(kIdCancel);
  }

 private:
  WaitLine& line_;
  const CServerInfo& record_;
  // A popup closed without Step or OnCancel setting a result counts as cancelled.
  WaitLineResult result_ = WaitLineResult::kCancelled;
  int painted_second_ = -1, painted_asked_ = -1;
};

}  // namespace

double WaitLineDelay(const WaitLineLimits& limits, int looks) {
  const double d = limits.first_delay * std::pow(limits.growth, std::max(0, looks));
  // The inner max keeps the upper bound from falling below 1.0, which std::clamp requires. A
  // negative look number counts as 0.
  return std::clamp(d, 1.0, std::max(1.0, limits.max_delay));
}

WaitLineResult WaitForFreeSlot(CServerInfo& record, CDialog* parent, const WaitLineLimits& limits) {
  WaitLine line(record, limits);
  WaitLineResult result = WaitLineResult::kCancelled;
  CWaitSlotPopup popup(line, record, parent);
  if (popup.DoModal() >= 0) {
    result = popup.result();
  } else {
    while (!line.Step(&result)) PumpSocketEvents(20);
  }
  // The record is changed only for a free slot; an empty name or map in the look leaves the old
  // one standing.
  if (result != WaitLineResult::kFree) return result;
  const WatchLook& l = line.last();
  record.currentplayers = l.players;
  record.maxplayers = l.max_players;
  if (!l.name.empty()) record.name = l.name;
  if (!l.map.empty()) record.map = l.map;
  record.last_info_time = BrowserNow();
  // Away from the launcher: the desktop says the game is starting.
  if (!AppActive()) {
    DesktopNotifier notifier;
    notifier.Notify(TextByNumber(2807), FormatText(kTextWaitFreeNotice, {record.name}));
  }
  return result;
}

}  // namespace kv
