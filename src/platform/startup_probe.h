// Start-up timing for the start-up benchmark: with KORVANE_STARTUP_PROBE set
// to a file name, the first present of a shown launcher window writes the
// monotonic clock (nanoseconds) to that file and ends the process at once.
#pragma once
#include <cstdint>

struct SDL_Window;

namespace kv {

// Called after every present of the launcher window.
void NoteWindowPresented(SDL_Window* window);
// Writes the monotonic clock in nanoseconds and a line feed to `path`.
bool WriteMonotonicStamp(const char* path);

}  // namespace kv
