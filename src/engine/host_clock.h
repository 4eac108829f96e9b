// The launcher's frame clock: a high-resolution counter scaled to at most
// two million counts per second, read as seconds that never run backwards
// and never stand still forever.
#pragma once
#include <cstdint>

namespace kv {

class HostClockCore {
 public:
  // False when there is no counter (frequency 0).
  bool Calibrate(uint64_t frequency);
  // Seconds for a raw counter reading.
  double Read(uint64_t counter);

  int shift() const { return shift_; }
  double seconds_per_count() const { return seconds_per_count_; }

  static constexpr uint32_t kWrapLimit = 1u << 28;
  static constexpr int kMaxRepeats = 100000;

 private:
  int shift_ = 0;
  double seconds_per_count_ = 0.0;
  uint32_t last_ = 0;
  double current_ = 0.0;
  double last_returned_ = 0.0;
  int repeats_ = 0;
  bool first_ = true;
};

}  // namespace kv
