// The engine heap and the start-up checks that mean something on this
// platform (physical memory). Windows version and display-layer probes have
// no counterpart here and are not made.
#include <sys/mman.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "engine/video_modes.h"
#include "content/text_table.h"
#include "content/worker_queue.h"
#include "engine/engine_internal.h"
#include "base/param_text.h"

namespace kv {

namespace {

// Bytes: at least 15 MiB of memory to start and 23 MiB for the hardware renderers; the heap runs
// from 14 to 40 MiB.
constexpr int64_t kMinPhysical = 15728640;
constexpr int64_t kHardwarePhysical = 24117248;
constexpr int64_t kMinHeap = 14680064;
constexpr int64_t kMaxHeap = 41943040;

void* g_heap = nullptr;
int64_t g_heap_size = 0;
bool g_hardware = false;

std::mutex g_wake_mutex;
std::condition_variable g_wake;
// Guarded by g_wake_mutex; it stays set until a wait consumes it, so a wake-up sent before the
// wait is not lost.
bool g_woken = false;

int64_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page = sysconf(_SC_PAGESIZE);
  // A failed query gives 0, which SetupEngineHeap refuses as too little memory.
  return pages > 0 && page > 0 ? int64_t(pages) * page : 0;
}

}  // namespace

int64_t EngineHeapSizeFor(int64_t physical) {
  // Half the memory within the limits: 64 MiB gives 32, while 16 MiB gives 14 instead of 8.
  int64_t size = std::clamp<int64_t>(physical / 2, kMinHeap, kMaxHeap);
  if (FindSwitch("-heapsize", true)) {
    long long kib = std::atoll(SwitchValue().c_str());
    // The switch counts in KiB and bypasses the limits above; capping before the multiplication
    // keeps the product within 64 bits.
    if (kib > 0) size = std::min<int64_t>(kib, INT32_MAX) * 1024;
  }
  if (FindSwitch("-minmemory")) size = kMinHeap;
  return size;
}

bool SetupEngineHeap() {
  int64_t physical = PhysicalMemory();
  if (physical < kMinPhysical) {
    ShowTextFormatted(0, 79, {static_cast<long long>(physical / 1024)});
    return false;
  }
  g_hardware = physical >= kHardwarePhysical;
  // Unmaps the heap of an earlier call; if the new mapping fails, no heap is left.
  FreeEngineHeap();
  int64_t size = EngineHeapSizeFor(physical);
  void* p = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    ShowTextFormatted(0, 80, {static_cast<long long>(size / 1024)});
    return false;
  }
  g_heap = p;
  g_heap_size = size;
  if (!WorkerThreadRunning()) StartWorkerThread();
  BuildModeTable(size);
  return true;
}

void FreeEngineHeap() {
  // munmap needs the mapped length, so pointer and size change together.
  if (g_heap) munmap(g_heap, size_t(g_heap_size));
  g_heap = nullptr;
  g_heap_size = 0;
}

void* EngineHeap() { return g_heap; }
int64_t EngineHeapSize() { return g_heap_size; }
bool HardwareRenderersAvailable() { return g_hardware; }
void SetHardwareRenderersAvailable(bool available) { g_hardware = available; }

int SurfaceCacheSize(int width, int height) {
  if (FindSwitch("-surfcachesize", true)) {
    long long kib = std::atoll(SwitchValue().c_str());
    // Clamping first keeps the product within an int; negative or non-numeric values give 0.
    return int(std::clamp<long long>(kib, 0, INT32_MAX / 1024) * 1024);
  }
  int64_t wh = int64_t(width) * height;
  // Above 32000 pixels the size grows by 6 bytes per pixel: 640 x 480 gives 4796928.
  if (2 * wh > 64000) return int(std::min<int64_t>(6 * wh + 2953728, INT32_MAX));
  return 3145728;
}

void WakeEngineHost() {
  std::lock_guard lock(g_wake_mutex);
  g_woken = true;
  g_wake.notify_all();
}

// Waits for the wake-up event or keyboard input, at most `ms`.
void WaitForWakeUp(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(g_wake_mutex);
  while (!g_woken) {
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
      SDL_PumpEvents();
      if (SDL_HasEvents(SDL_KEYDOWN, SDL_KEYUP)) break;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // Key input does not signal the condition, so the wait wakes at least every 5 ms to poll for
    // it; the mutex is free meanwhile for WakeEngineHost.
    g_wake.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
  g_woken = false;  // auto-reset
}

}  // namespace kv
