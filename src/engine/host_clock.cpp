#include "engine/host_clock.h"

#include <cstdio>
#include <cstdlib>

#include "content/messages.h"
#include "engine/engine.h"
#include "platform/clock.h"

namespace kv {

bool HostClockCore::Calibrate(uint64_t frequency) {
  if (frequency == 0) return false;
  shift_ = 0;
  while ((frequency >> 32) != 0 || frequency > 2000000) {
    frequency >>= 1;
    ++shift_;
  }
  seconds_per_count_ = 1.0 / double(frequency);
  return true;
}

double HostClockCore::Read(uint64_t counter) {
  uint32_t now = uint32_t(counter >> shift_);
  if (first_) {
    first_ = false;
    last_ = now;
    return current_;
  }
  // A counter that stepped back a little is held; an unchanged one goes on
  // below so that the repeat guard can see it.
  if (now < last_ && last_ - now < kWrapLimit) {
    last_ = now;
    return current_;
  }
  current_ += double(uint32_t(now - last_)) * seconds_per_count_;
  last_ = now;
  if (current_ == last_returned_) {
    if (++repeats_ > kMaxRepeats) {
      current_ += 1.0;
      repeats_ = 0;
    }
  } else {
    repeats_ = 0;
  }
  last_returned_ = current_;
  return current_;
}

double HostClock() {
  static HostClockCore core = [] {
    HostClockCore c;
    if (!c.Calibrate(1000000000ull)) {
      SystemMessageBox("No hardware timer available");
      std::exit(-1);
    }
    return c;
  }();
  return core.Read(MonotonicNanos());
}

}  // namespace kv
