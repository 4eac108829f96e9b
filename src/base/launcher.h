// Launcher-wide values: set during start-up, read everywhere.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

enum class RendererType : int { None = 0, Software = 1, OpenGL = 2, Direct3D = 3 };

struct VideoSettings {
  std::string gl_driver;      // "EngineGLDriver"
  std::string d3d_device;     // "EngineD3DDevice"
  int renderer = 1;           // RendererType value
  std::string renderer_name;  // "VT_Software" ...
  int width = 640, height = 480, bpp = 16;
  int windowed = 0;
  int captured = 1;
  int windowed_mouse = 1;
  int a3d = 0;
  int frame_cap = 0;          // "EngineFrameCap": frames/s in front; 0 the display's rate, <0 unpaced
};

struct LauncherValues {
  std::string config_file = "config.cfg";
  std::string base_game_dir = "tessaly";
  std::string base_dir;               // launcher's own folder, no trailing separator
  std::string game_dir = "tessaly";   // current game directory
  std::string product_version = "1.0.1.4";
  std::string product_ident = "KORVANE";
  int launcher_width = 640, launcher_height = 480, launcher_bpp = 16;
  int socket_budget = 1;
  int ping_count = 1;
  bool run_updater = false;
  bool browser_open = false;
  bool hidden = false;
  int mmx = 1;
  int cpu_mhz = 0;  // read it through CpuMhz(): it may still be being measured
  VideoSettings video;
};

// The one instance, owned by the application for the whole process.
LauncherValues& Launcher();
// Back to the values of a fresh process (tests, and the start of start-up).
void ResetLauncher();

// The CPU speed value in MHz (the engine's services table, the fly rule).
// Start-up may hand over a measurement still running; the first reader
// waits for it.
int CpuMhz();
void SetPendingCpuMhz(std::function<int()> wait);
bool CpuMhzPending();

// "VT_None", "VT_Software", "VT_OpenGL", "VT_Direct3D", else "Unknown".
const char* RendererName(int type);

// The updater started when the launcher ends with the run-updater flag set,
// beside the game data. It is not part of this program: a copy may have none.
std::string UpdaterPath();
// Whether that program is there to run.
bool UpdaterInstalled();
// What the player is told instead of closing the launcher for an update
// that cannot start.
std::string NoUpdaterText();

// Folder of the running executable (/proc/self/exe), no trailing separator.
std::string ExecutableDirectory();

}  // namespace kv
