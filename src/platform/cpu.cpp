/*
 * Reads feature bits through cpuid and times the time-stamp counter against the system clock.
 * Measure holds the steps and takes its sleep as a parameter: MeasureCpuMhz passes a plain one,
 * the class one that Cancel can cut short. mutex_ guards cancelled_ and result_.
 */
#include "platform/cpu.h"

#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KV_X86 1
#endif

namespace kv {

namespace {
#ifdef KV_X86
unsigned Features() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  return d;
}
#endif
}  // namespace

bool CpuHasMmx() {
#ifdef KV_X86
  return (Features() >> 23) & 1u;
#else
  return false;
#endif
}

bool CpuHasTsc() {
#ifdef KV_X86
  return (Features() >> 4) & 1u;
#else
  return false;
#endif
}

namespace {
// The measurement itself; `sleep` returns false when it should stop.
template <class SleepFn>
int Measure(SleepFn sleep) {
#ifdef KV_X86
  if (!CpuHasTsc()) return 166;
  if (!sleep(250)) return 0;
  uint64_t t0 = __rdtsc();
  if (!sleep(1000)) return 0;
  uint64_t t1 = __rdtsc();
  // Rounds to the nearest million: 2399600000 ticks in the second give 2400.
  return static_cast<int>((t1 - t0 + 500000) / 1000000);
#else
  (void)sleep;
  return 166;
#endif
}
}  // namespace

int MeasureCpuMhz() {
  return Measure([](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  });
}

void CpuSpeedMeasurement::Start() {
  // Joins an earlier thread first, since assigning over a joinable std::thread terminates the
  // process.
  Cancel();
  {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    result_ = 0;
  }
  thread_ = std::thread([this] { Run(); });
}

void CpuSpeedMeasurement::Run() {
  int mhz = Measure([this](int ms) { return Sleep(ms); });
  std::lock_guard lock(mutex_);
  result_ = mhz;
}

bool CpuSpeedMeasurement::Sleep(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(mutex_);
  // The predicate is tested before waiting, so an earlier cancel returns at once.
  wake_.wait_until(lock, deadline, [this] { return cancelled_; });
  return !cancelled_;
}

int CpuSpeedMeasurement::Wait() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return result_;
}

void CpuSpeedMeasurement::Cancel() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the wake-up cannot slip between Sleep's test and its wait.
    cancelled_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace kv
