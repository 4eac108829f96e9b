// The launcher's side of the engine: loading and switching modules, starting
// and unloading the engine, the host loop state and the calls every other
// subsystem uses to talk to the running engine.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine_api.h"

struct SDL_Window;

namespace kv {

// --- the interface table ----------------------------------------------------

// The live interface table: the engine's while one is loaded, else the
// default table (same header, harmless entries, the launcher's clock).
EngineInterface& Engine();
void CopyDefaultEngineTable();
// The launcher's services table (filled once by FillEngineServices).
EngineServices& Services();
void FillEngineServices();

// --- loading and starting -----------------------------------------------------

// Loads, switches or unloads (module nullptr or "") the engine. Returns 0, or
// the text-table number of the failure (137, 428, 429, 430, kTextEngineRefused) for the caller to
// show. The module name is a plain file name in the launcher's base directory.
int SelectEngine(const char* module, int flag);
// Text number SelectEngine returns when the module file was refused; the
// reason is kept for ShowEngineFailure.
inline constexpr int kTextEngineRefused = 2106;
// Shows what a failed SelectEngine returned: its text, with the module and
// the loader's reason for a refused module.
void ShowEngineFailure(int failure);
// Records `mode_index` as current (-1: no mode, returns nullptr) and returns
// the engine window, loading or restarting the right engine when needed.
SDL_Window* EnsureEngine(int mode_index);
// Unloads the engine, if any (saving a single-player game for a mode switch).
void UnloadEngine();
bool EngineLoaded();
const std::string& EngineModuleName();

// --- the host loop ------------------------------------------------------------

// Runs one engine frame when the engine is in front, or when forced.
// Returns the engine state.
int RunEngineFrame(int force);
inline int ForceEngineFrame() { return RunEngineFrame(1); }
int GetEngineState();
// Stores the state and tells the engine.
void SetHostState(int state);
// Seconds from the launcher's calibrated clock (the default Clock entry).
double HostClock();

// Queues console text (lines ending in "\n") when the engine takes commands.
void ExecuteCommand(std::string_view text);
void SetVariableText(const char* name, const char* text);
// Fills `record`; false (record cleared) when the engine cannot.
bool QueryClientStatus(ClientStatus& record);
// The launcher's game-state query built on the client status record.
bool IsMultiplayerGame();

void ShowLauncher();
void ShowEngine(int flag);
// The engine window out of sight (the menu is in front).
void HideEngineWindow();
// Every pass of the main menu's step hook: keeps a front engine's window
// shown, focused and (unless the console flag is set) on top.
void ShowEngineFromMenu();
void PauseEngineDisplay();
void ResumeEngineDisplay();
// The engine window's application-activation handling.
void EngineActivation(bool active);
// Hands the engine window's events and the application's activation to the
// host (done when the engine window is made; the main menu does it at once).
void InstallEngineWindowHandlers();
// The windowed setting changed: an engine window that exists is made again
// for the new state.
void EngineWindowModeChanged();
// Whether the engine window was last asked to stay on top of other windows.
bool EngineWindowTopmost();
// A second launcher asked this one to come forward: the engine window when
// the engine is in front, else the launcher window, restored and raised.
void BringLauncherForward();

// Launcher-wide host flags (user-interface thread only).
struct EngineHostFlags {
  bool app_active = true;
  bool hidden = false;
  bool starting = false;
  bool busy = false;
  bool window_shown = false;
  bool visible_video_started = false;
  bool console = false;        // the menu's console flag: no topmost engine window
  bool connecting = false;     // a join is under way: mouse buttons are not passed on
  int result_code = 0;         // last frame's result code
  bool request[4] = {};        // request flags A-D set by result codes 1-4
  bool quit_requested = false; // the engine asked the launcher to quit (state 3)
  bool pending_command = false;
  std::string pending_text;    // run by the main menu after its next message pass
};
EngineHostFlags& HostFlags();

// What the host loop needs from the menu and other subsystems built
// elsewhere; unset hooks are skipped.
struct EngineHostHooks {
  std::function<void()> lay_out_menu;     // for the current game state
  std::function<void()> show_menu;        // show, raise and redraw the main window
  std::function<void()> hide_menu;
  std::function<void()> reload_profile;   // after the engine stepped back
  std::function<void()> pause_music;      // paused for an engine switch
  std::function<void()> resume_music;
  std::function<void()> stop_interface_sound;
  std::function<void(int code)> quit_launcher;  // the engine asked to quit
  // Starts or resumes the engine for the current renderer (the main menu's
  // ActivateEngine); false after the failure was shown.
  std::function<bool(bool hidden)> activate_engine;
};
EngineHostHooks& HostHooks();

// Music and CD audio for the services table, interface sounds and the
// profile reload: the configuration layer above hands them over
// (InstallEngineSoundServices in config/) before the table is filled.
// Unset entries do nothing.
struct EngineSoundServices {
  void (*play)(int track, int loop) = nullptr;
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
  void (*update)() = nullptr;
  void (*cd_command)() = nullptr;       // the console command "cd"
  void (*release_driver)() = nullptr;
  void (*reacquire_driver)() = nullptr;
  // Tells the music code where the engine's interface table is.
  void (*set_engine)(EngineInterface* (*engine)()) = nullptr;
  void (*menu_pause)() = nullptr;       // paused for an engine switch
  void (*menu_resume)() = nullptr;
  void (*stop_interface_sound)() = nullptr;
  void (*reload_profile)() = nullptr;   // after the engine stepped back
};
void SetEngineSoundServices(const EngineSoundServices& services);

// --- heap and checks ------------------------------------------------------------

// Memory checks, engine heap, worker thread and mode table. False after
// showing the failure. (Windows version and display-layer probes have no
// counterpart on this platform.)
bool SetupEngineHeap();
void FreeEngineHeap();
// Heap size for a given amount of physical memory and the switches.
int64_t EngineHeapSizeFor(int64_t physical_bytes);
int64_t EngineHeapSize();
bool HardwareRenderersAvailable();
// Tests: the memory check that SetupEngineHeap makes, without the heap.
void SetHardwareRenderersAvailable(bool available);
// Signals the wake-up event a background engine host waits on.
void WakeEngineHost();
// Services slot 20.
int SurfaceCacheSize(int width, int height);

// Tears everything down (tests): unload, default table, state 0, flags reset.
void ResetEngineHost();

}  // namespace kv
