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
  std::string base_dir;               // the game data's folder (in a build tree the launcher's own), no trailing separator
  // The player's own game folder laid over base_dir: read first, and every
  // file the launcher writes goes there. Empty: base_dir itself (a build tree).
  std::string user_dir;
  // The engine modules' and kvds's folder. Empty: base_dir.
  std::string program_dir;
  std::string game_dir = "tessaly";   // current game directory
  std::string product_version = "1.0.1.4";
  std::string product_ident = "KORVANE";
  int launcher_width = 640, launcher_height = 480, launcher_bpp = 16;
  // The window's size when it differs from the launcher's picture (the
  // dialogs are laid out at the picture's size and shown scaled); 0: same.
  int window_width = 0, window_height = 0;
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

// Where the game data is: the executable's folder when the data is there
// (a build tree), else the installed data folder, found from the programs'
// folder by the installed layout's relative path.
std::string GameDataDirectory();
// Whether the running program is an installed one (its data lives apart).
bool RunningInstalled();
// The per-user game folder: $KORVANE_USER_DIR, else for an installed
// program $XDG_DATA_HOME/korvane, else ~/.local/share/korvane. Empty for a
// build tree without the variable: the build tree is written as it is.
std::string DefaultUserDirectory();
// Where files are written: Launcher().user_dir, else base_dir.
const std::string& WriteRoot();
// Programs' folder: Launcher().program_dir, else base_dir.
const std::string& ProgramRoot();

}  // namespace kv
