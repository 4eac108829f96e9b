/*
 * Feeds made-up counter values to HostClockCore, so its arithmetic is checked without real time
 * passing. Calibrate must come first, and the first Read sets the zero point from which later
 * reads are measured.
 */
#include <gtest/gtest.h>

#include "engine/host_clock.h"

namespace kv {
namespace {

// The shift is the smallest that brings the rate to two million or less: 1000000000 >> 8 is
// 3906250, still too fast, while >> 9 gives 1953125.
TEST(HostClock, CalibrationKeepsAtMostTwoMillionCountsPerSecond) {
  struct Case {
    uint64_t frequency;
    int shift;
  } cases[] = {{1000000000ull, 9}, {3579545, 1}, {2000000, 0}, {1, 0}, {0x100000000ull, 12}};
  for (const Case& c : cases) {
    HostClockCore clock;
    ASSERT_TRUE(clock.Calibrate(c.frequency));
    EXPECT_EQ(clock.shift(), c.shift) << c.frequency;
    EXPECT_DOUBLE_EQ(clock.seconds_per_count(), 1.0 / double(c.frequency >> c.shift));
  }
  HostClockCore none;
  EXPECT_FALSE(none.Calibrate(0));
}

TEST(HostClock, AdvancesByCountsAndHoldsSmallStepsBack) {
  HostClockCore clock;
  clock.Calibrate(1000);  // one count per millisecond
  EXPECT_EQ(clock.Read(5000), 0.0);
  EXPECT_DOUBLE_EQ(clock.Read(5500), 0.5);
  EXPECT_DOUBLE_EQ(clock.Read(5400), 0.5);   // back a little: held
  EXPECT_DOUBLE_EQ(clock.Read(5400), 0.5);   // unchanged: same time
  EXPECT_DOUBLE_EQ(clock.Read(6400), 1.5);
}

TEST(HostClock, BigStepBackCountsAsWrap) {
  HostClockCore clock;
  clock.Calibrate(1000);
  uint64_t start = 0xF0000000ull;
  clock.Read(start);
  // This comes to 0x10000000, far below start, yet stands for 0x20000000 counts forward.
  uint64_t after = start + 0x20000000ull - 0x100000000ull;  // 32-bit count wrapped
  EXPECT_DOUBLE_EQ(clock.Read(after), double(0x20000000ull) / 1000.0);
  // Exactly 2^28 back also counts as a wrap.
  HostClockCore edge;
  edge.Calibrate(1000);
  edge.Read(0x30000000ull);
  // 2^32 - 2^28 is 4026531840 counts, or about 4026532 seconds at 1000 per second.
  EXPECT_GT(edge.Read(0x30000000ull - HostClockCore::kWrapLimit), 4000000.0);
}

TEST(HostClock, StuckCounterAdvancesOneSecondAfterTooManyRepeats) {
  HostClockCore clock;
  clock.Calibrate(1000);
  clock.Read(100);
  double t = clock.Read(200);
  for (int i = 0; i < HostClockCore::kMaxRepeats; ++i) ASSERT_EQ(clock.Read(200), t);
  EXPECT_EQ(clock.Read(200), t + 1.0);
  EXPECT_EQ(clock.Read(200), t + 1.0);  // the count starts again
}

}  // namespace
}  // namespace kv
