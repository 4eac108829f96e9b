// The mode table: the window sizes and full-screen display modes the engine
// may use, built once before the engine's first video start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

enum ModeKind : int { kModeWindow = 0, kModeFullscreen = 1, kModeFullscreenDib = 2 };

struct ModeRecord {
  int kind = kModeWindow;
  int width = 0;
  int height = 0;
  int index = 0;           // position at which it was added, before sorting
  int fifteen_bit = 0;     // 5-5-5 pixels
  int half_size = 0;
  int window_size = 0;
  int direct = 0;          // a full-screen display mode
  int bits_per_pixel = 16;
  int reserved = 0;
  int refresh = 0;
  std::string label;       // "%d x %d"
};

inline constexpr int kMaxModes = 50;

// A display mode the platform offers.
struct DisplayMode {
  int width = 0, height = 0, bits_per_pixel = 0;
  bool fifteen_bit = false;
};

struct ModeTableInput {
  int64_t heap_size = 0;            // the engine heap settled at start-up
  int64_t surfcache_kib = -1;       // "-surfcachesize", -1 when absent
  int desired_depth = 16;           // 16, 24 or 32
  bool display_available = true;   // the platform could list its modes
  std::vector<DisplayMode> display_modes;
  bool want_windowed = false;       // windowed setting on, or OpenGL
  int desktop_width = 0, desktop_height = 0;  // window sizes above it are left out; 0: unknown
  int want_width = 640, want_height = 480, want_bpp = 16;
};

struct ModeTable {
  std::vector<ModeRecord> modes;
  int current = 0;
  int desired_depth = 16;
  int width = 640, height = 480, bits_per_pixel = 16;
};

// Whether a width x height leaves the engine enough of its heap.
bool ModeFits(int width, int height, int64_t heap_size, int64_t surfcache_kib);
// Builds the table from `in` (pure; used by BuildModeTable and tests).
ModeTable MakeModeTable(const ModeTableInput& in);

// The process-wide table. Build reads the switches, the settings and the
// platform's display modes; it does nothing when the table is not empty.
ModeTable& Modes();
void BuildModeTable(int64_t heap_size);
void ClearModeTable();
const ModeRecord* ModeByIndex(int index);
// "%s windowed", or "%s fullscreen DIB" for kind 2; "" outside the table.
std::string ModeLongDescription(int index);

// Set when the renderer, the OpenGL driver or sound settings change; the
// engine selection reads and clears it.
bool& EngineSettingsChanged();

}  // namespace kv
