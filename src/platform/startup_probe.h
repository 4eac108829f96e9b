// Start-up timing for the start-up benchmark: with KORVANE_STARTUP_PROBE set
// to a file name, the first present of a shown launcher window writes the
// monotonic clock (nanoseconds) to that file and ends the process at once
// (with KORVANE_STARTUP_PROBE_KEEP set too, the process goes on).
// With KORVANE_STARTUP_TRACE set (to anything but "0"), each start-up step
// noted below is written to standard error with the monotonic clock, so the
// way to the first picture can be read step by step.
#pragma once
#include <cstdint>

struct SDL_Window;

namespace kv {

// Called after every present of the launcher window.
void NoteWindowPresented(SDL_Window* window);
// Writes the monotonic clock in nanoseconds and a line feed to `path`.
bool WriteMonotonicStamp(const char* path);
// Notes that a start-up step has been reached (nothing unless tracing).
void NoteStartupStep(const char* step);

// Start-up work that the first picture does not need (the worker's music
// start-up) waits until the launcher's first
// picture is up, so it does not compete with it. The main menu notes its
// first picture; the launcher notes it too when no menu runs.
void NoteFirstPicture();
// Waits until NoteFirstPicture has been called, or at most `limit_ms`.
void WaitForFirstPicture(int limit_ms);

}  // namespace kv
