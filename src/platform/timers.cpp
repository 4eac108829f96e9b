/*
 * Keeps periodic timers in one list and fires them when FireDue is called with the current time.
 * Kill only marks an entry dead; FireDue drops dead ones after its walk, so indexes stay valid
 * while callbacks set or kill timers.
 */
#include "platform/timers.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace kv {

TimerQueue& Timers() {
  static TimerQueue queue;
  return queue;
}

void TimerQueue::Set(const void* owner, int id, int interval_ms, Callback callback) {
  Kill(owner, id);
  double interval = std::max(1, interval_ms) / 1000.0;
  entries_.push_back({owner, id, interval, MonotonicSeconds() + interval, std::move(callback), true});
}

void TimerQueue::Kill(const void* owner, int id) {
  for (Entry& e : entries_)
    if (e.owner == owner && e.id == id) e.alive = false;
}

void TimerQueue::KillAll(const void* owner) {
  for (Entry& e : entries_)
    if (e.owner == owner) e.alive = false;
}

bool TimerQueue::Running(const void* owner, int id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.alive && e.owner == owner && e.id == id; });
}

int TimerQueue::FireDue(double now) {
  int fired = 0;
  // Callbacks may set or kill timers: walk by index over the entries present now.
  size_t count = entries_.size();
  for (size_t i = 0; i < count && i < entries_.size(); ++i) {
    if (!entries_[i].alive || entries_[i].due > now) continue;
    // Counted from now, so a late pass causes no burst: 50 ms, due at 10.00, fired at 10.12, next
    // at 10.17.
    entries_[i].due = now + entries_[i].interval;
    // A copy, because Set inside the callback can reallocate entries_ and destroy the stored one.
    Callback cb = entries_[i].callback;
    int id = entries_[i].id;
    ++fired;
    cb(id);
  }
  std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
  return fired;
}

int TimerQueue::MillisUntilNext(double now) const {
  double best = -1;
  for (const Entry& e : entries_)
    if (e.alive && (best < 0 || e.due - now < best)) best = std::max(0.0, e.due - now);
  // Rounded up so a wait does not end early: 0.4 ms gives 1.
  return best < 0 ? -1 : int(std::ceil(best * 1000));
}

}  // namespace kv
