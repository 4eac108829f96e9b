/*
 * Reports how far start-up has come: trace lines on standard error, a clock stamp in a file at the
 * first visible present, and a one-way flag that other threads can wait on. The stamp and the
 * trace are switched by environment variables; the flag works regardless of them.
 */
#include "platform/startup_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <string>

#include "platform/clock.h"

namespace kv {

bool WriteMonotonicStamp(const char* path) {
  const std::string line = std::to_string(MonotonicNanos()) + "\n";
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as failure.
  const bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  ::close(fd);
  return ok;
}

void NoteStartupStep(const char* step) {
  // Decided on the first call; later changes to the environment have no effect.
  static const bool tracing = [] {
    const char* v = std::getenv("KORVANE_STARTUP_TRACE");
    return v && *v && std::string(v) != "0";
  }();
  if (!tracing) return;
  // Taken before `now`, so the unsigned difference cannot wrap below zero.
  static const uint64_t first = MonotonicNanos();
  const uint64_t now = MonotonicNanos();
  std::fprintf(stderr, "startup %llu.%06llu  +%8.3f ms  %s\n", (unsigned long long)(now / 1000000000ULL),
               (unsigned long long)(now % 1000000000ULL / 1000), double(now - first) / 1e6, step);
}

namespace {
struct FirstPicture {
  std::mutex lock;
  std::condition_variable shown_cv;
  bool shown = false;
};
FirstPicture& Picture() {
  static FirstPicture p;
  return p;
}
}  // namespace

void NoteFirstPicture() {
  FirstPicture& p = Picture();
  {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.shown) return;
    p.shown = true;
  }
  p.shown_cv.notify_all();
}

void WaitForFirstPicture(int limit_ms) {
  FirstPicture& p = Picture();
  std::unique_lock<std::mutex> hold(p.lock);
  // The condition is tested before sleeping and after each wake-up, so a picture noted earlier
  // returns at once and a spurious wake-up does not end the wait.
  p.shown_cv.wait_for(hold, std::chrono::milliseconds(limit_ms), [&p] { return p.shown; });
}

void NoteWindowPresented(SDL_Window* window) {
  static const char* probe = std::getenv("KORVANE_STARTUP_PROBE");
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) return;
  static bool first = true;
  if (first) NoteStartupStep("first present");
  first = false;
  if (!probe || !*probe) return;
  static const char* keep = std::getenv("KORVANE_STARTUP_PROBE_KEEP");
  if (!WriteMonotonicStamp(probe)) std::fprintf(stderr, "Korvane: cannot write %s\n", probe);
  // The time benchmark measures the way to the first picture only; the
  // memory one looks at the menu as it stays, so the process goes on.
  if (keep && *keep && std::string(keep) != "0") {
    // Makes later presents return early, so the stamp is not overwritten.
    probe = nullptr;
    return;
  }
  // Skips destructors and exit handlers; the stamp file is already closed.
  std::_Exit(0);
}

}  // namespace kv
