// Monotonic high-resolution clock (seconds as double).
#pragma once
#include <cstdint>

namespace kv {
double MonotonicSeconds();
uint64_t MonotonicNanos();
}  // namespace kv
