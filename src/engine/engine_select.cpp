// Loading, switching, starting and unloading the engine module.
#include <SDL.h>

#include <cstdio>
#include <strings.h>

#include "engine/video_modes.h"
#include "content/text_table.h"
#include "engine/engine_internal.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

// Keeps at most one engine module loaded and replaces it when the module name, driver or video
// settings change. EnsureEngine picks the module from the renderer; SelectEngine unloads the old
// one, loads the new one and starts it, video before Initialise. Host() carries the name, the
// loaded flag and the saved-game flag across these steps. Results are 0 for success or the number
// of the text to show.
constexpr const char* kSaveName = "KVSave";
constexpr const char* kSaveComment = "Mode Switch";

int NoWindowText(int renderer) { return renderer == 2 ? 428 : renderer == 3 ? 429 : 430; }

// Clears `loaded` before calling SelectEngine, so that call only resets the table and name and
// does not run the unload path on an engine that never started. Hands `number` back so callers can
// return it directly.
int StartFailure(int number) {
  CopyDefaultEngineTable();
  Host().loaded = false;
  FreeModule(Host().module);
  SelectEngine(nullptr, 1);
  SetHostState(kStateStopped);
  return number;
}

int StartLoadedEngine() {
  EngineHostState& h = Host();
  EngineHostFlags& f = HostFlags();
  // While `starting` is set, StartEngineVideo leaves the window unshown; it appears only at the
  // end. The earlier value is put back on every way out.
  const bool guard_before = f.starting;
  f.starting = true;
  if (!Services().LockBuffer) FillEngineServices();
  SDL_Window* window = StartEngineVideo();
  if (!window) {
    f.starting = guard_before;
    return StartFailure(NoWindowText(Launcher().video.renderer));
  }
  // Without parameters the engine gets the word "empty"; with the browser open that becomes "empty
  // -console".
  std::string command_line = ParamText().empty() ? std::string("empty") : ParamText();
  if (Launcher().browser_open) command_line += " -console";
  EngineInterface& e = Engine();
  if (e.SetHidden) e.SetHidden(f.hidden ? 1 : 0);
  // A speed measurement begun at start-up has to be finished by now.
  Services().cpu_speed = CpuMhz();
  int ok = e.Initialise(command_line.c_str(), EngineHeap(), intptr_t(EngineHeapSize()), &Services(),
                        static_cast<void**>(EngineWindowHandleSlot()), 0);
  if (!ok || !EngineWindow()) {
    if (ok && e.Shutdown) e.Shutdown();
    f.starting = guard_before;
    return StartFailure(137);
  }
  RemoveSwitch("+connect");
  if (e.SetStarting) e.SetStarting(1);
  if (e.ResumeNotice) e.ResumeNotice();
  // Set by UnloadEngineModule when the previous module wrote its save, so the game continues in
  // the new one. Cleared first, so it is loaded once.
  if (h.mode_switch_saved) {
    h.mode_switch_saved = false;
    RunEngineFrame(1);
    if (Engine().LoadNamedSave) Engine().LoadNamedSave(kSaveName);
  } else if (FindSwitch("-gamegauge", true)) {
    const std::string value = SwitchValue();
    ExecuteCommand("gg " + (value.empty() ? std::string("gg") : value) + "\n");
    RunEngineFrame(1);
  }
  f.starting = guard_before;
  if (Engine().SetStarting) Engine().SetStarting(0);
  if (!f.hidden)
    ShowEngine(0);
  else
    ShowEngineWindow(false);
  return 0;
}

}  // namespace

bool EngineLoaded() { return Host().loaded; }
const std::string& EngineModuleName() { return Host().module_name; }

// SelectEngine consumes the settings flag, but EnsureEngine must only look: if it cleared the
// flag, SelectEngine could find the same module unchanged and skip the restart.
bool VideoRestartNeeded(bool consume_flag) {
  EngineHostState& h = Host();
  const VideoSettings& v = Launcher().video;
  bool restart = EngineSettingsChanged();
  if (consume_flag) EngineSettingsChanged() = false;
  // Before the first video start this is true, since current_mode begins at -1 and started_mode at
  // -2.
  if (h.current_mode != h.started_mode || v.renderer != h.started_renderer || v.windowed != h.started_windowed)
    restart = true;
  // Software engines always draw into the window frame buffer here.
  if (v.renderer != 2 && v.renderer != 3 && !HostFlags().hidden && !HaveWindowFrameBuffer()) restart = true;
  return restart;
}

void UnloadEngineModule(bool next_named) {
  EngineHostState& h = Host();
  EngineHostFlags& f = HostFlags();
  if (!h.loaded) return;
  h.mode_switch_saved = false;
  bool multiplayer = IsMultiplayerGame();
  // Must come before Shutdown, while the engine can still write the game.
  if (next_named && !multiplayer && !Launcher().browser_open && Engine().SaveNamed)
    h.mode_switch_saved = Engine().SaveNamed(kSaveName, kSaveComment) != 0;
  if (multiplayer) {
    bool was_hidden = f.hidden;
    f.hidden = true;
    ExecuteCommand("disconnect\n");
    RunEngineFrame(1);
    f.hidden = was_hidden;
  }
  EngineInterface& e = Engine();
  if (e.UnloadNotice) e.UnloadNotice();
  if (e.Shutdown) e.Shutdown();
  // module_name still holds the outgoing module here; SelectEngine changes it only after the
  // unload.
  if (strcasecmp(h.module_name.c_str(), "hw.dll") == 0) {
    if (e.HardwareVideoShutdown) e.HardwareVideoShutdown(EngineWindow(), h.hw_word1, h.hw_word2);
    h.hw_word1 = h.hw_word2 = 0;
    RecreateEngineWindow(Launcher().video.windowed);
  }
  // The table goes back to defaults before FreeModule, so no entry points into unloaded code.
  CopyDefaultEngineTable();
  h.loaded = false;
  FreeModule(h.module);
  f.visible_video_started = false;
  h.state = kStateStopped;
}

void UnloadEngine() { SelectEngine(nullptr, 0); }

int SelectEngine(const char* module, int /*flag*/) {
  EngineHostState& h = Host();
  const bool named = module && *module;
  bool restart = VideoRestartNeeded(true);
  std::string gl = Launcher().video.gl_driver;
  bool gl_changed = gl != h.last_gl_driver;
  h.last_gl_driver = gl;
  // The driver name was already stored above, so a changed driver forces one restart, not one per
  // call.
  if (named && h.loaded && strcasecmp(h.module_name.c_str(), module) == 0 && !restart && !gl_changed) return 0;
  if (HostHooks().stop_interface_sound) HostHooks().stop_interface_sound();
  if (h.loaded) UnloadEngineModule(named);
  if (!named) {
    CopyDefaultEngineTable();
    h.module_name.clear();
    h.loaded = false;
    return 0;
  }
  std::string error;
  EngineInterface table{};
  if (!LoadModuleFile(ProgramRoot(), module, h.module, table, &error)) {
    std::fprintf(stderr, "engine: %s: %s\n", module, error.c_str());
    CopyDefaultEngineTable();
    // The refused name is kept for ShowEngineFailure; with `loaded` false, asking for it again
    // still retries the file.
    h.module_name = module;
    h.load_error = error;
    h.loaded = false;
    h.mode_switch_saved = false;
    SetHostState(kStateStopped);
    return kTextEngineRefused;
  }
  Engine() = table;
  SetHostState(kStateFront);
  h.module_name = module;
  h.loaded = true;
  return StartLoadedEngine();
}

void ShowEngineFailure(int failure) {
  if (failure == kTextEngineRefused)
    ShowTextFormatted(0, kTextEngineRefused, {Host().module_name, Host().load_error});
  else
    ShowText(0, failure);
}

SDL_Window* EnsureEngine(int mode_index) {
  EngineHostState& h = Host();
  if (mode_index == -1) {
    h.current_mode = -1;
    return nullptr;
  }
  h.current_mode = mode_index;
  // Passes false so the flag survives for SelectEngine below.
  if (!HostFlags().busy && h.loaded && !VideoRestartNeeded(false)) return EngineWindow();
  int renderer = Launcher().video.renderer;
  int failure = SelectEngine(renderer == 2 || renderer == 3 ? "hw.dll" : "sw.dll", 1);
  if (failure) {
    ShowEngineFailure(failure);
    return nullptr;
  }
  return EngineWindow();
}

}  // namespace kv
