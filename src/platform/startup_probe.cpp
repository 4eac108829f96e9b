#include "platform/startup_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"

namespace kv {

bool WriteMonotonicStamp(const char* path) {
  const std::string line = std::to_string(MonotonicNanos()) + "\n";
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  ::close(fd);
  return ok;
}

void NoteWindowPresented(SDL_Window* window) {
  static const char* probe = std::getenv("KORVANE_STARTUP_PROBE");
  if (!probe || !*probe || !window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) return;
  if (!WriteMonotonicStamp(probe)) std::fprintf(stderr, "Korvane: cannot write %s\n", probe);
  // The benchmark measures the way to the first picture only.
  std::_Exit(0);
}

}  // namespace kv
