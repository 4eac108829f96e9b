// Window timers for the controls (hover, glow, repeat): one-per-(owner, id)
// periodic timers, fired by the modal loop.
#pragma once
#include <functional>
#include <vector>

namespace kv {

class TimerQueue {
 public:
  using Callback = std::function<void(int id)>;
  // Starts or restarts timer id of owner, firing every interval_ms.
  void Set(const void* owner, int id, int interval_ms, Callback callback);
  void Kill(const void* owner, int id);
  void KillAll(const void* owner);
  bool Running(const void* owner, int id) const;
  // Fires every due timer once; returns how many fired.
  int FireDue(double now_seconds);
  // Milliseconds until the next timer is due (-1 when none runs).
  int MillisUntilNext(double now_seconds) const;

 private:
  struct Entry {
    const void* owner;
    int id;
    double interval, due;
    Callback callback;
    bool alive;
  };
  std::vector<Entry> entries_;
};

TimerQueue& Timers();

}  // namespace kv
