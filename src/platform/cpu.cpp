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

int MeasureCpuMhz() {
#ifdef KV_X86
  if (!CpuHasTsc()) return 166;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  uint64_t t0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  uint64_t t1 = __rdtsc();
  return static_cast<int>((t1 - t0 + 500000) / 1000000);
#else
  return 166;
#endif
}

}  // namespace kv
