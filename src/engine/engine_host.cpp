// Engine states, the frame driver and the switches between engine and menu.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/engine_internal.h"
#include "platform/app_focus.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {
EngineHostState g_host;
EngineHostFlags g_flags;
EngineHostHooks g_hooks;

void Hook(const std::function<void()>& f) {
  if (f) f();
}
bool Fullscreen() { return Launcher().video.windowed == 0; }

// The longest time one frame is told has passed: the first frame would
// get the clock's whole reading and a resume the whole stay in the menus.
constexpr double kMaxFrameTime = 0.1;

// Frames per second while the engine is in front: the setting, else the
// display's refresh rate (60 when unknown); 0 for no pacing.
int FrameRate() {
  const int cap = Launcher().video.frame_cap;
  if (cap != 0) return std::max(cap, 0);
  SDL_DisplayMode mode{};
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

// Waits for the next frame's turn, so a game in front does not take a
// whole core drawing pictures nobody sees.
void PaceFrame() {
  static double last = 0;
  const int rate = FrameRate();
  if (rate <= 0) return;
  const double period = 1.0 / rate, now = MonotonicSeconds();
  const double wait = std::min(last + period - now, period);
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  last = std::max(MonotonicSeconds(), last + period);
}
uint32_t MainWindowId() { return MainWindow().id(); }

// With the windowed-mouse option the engine window holds the mouse; otherwise it lets it go.
void ApplyMouseMode(EngineInterface& e, SDL_Window* w) {
  if (Launcher().video.windowed_mouse) {
    if (w) SDL_SetWindowGrab(w, SDL_TRUE);
    if (e.CaptureMouse) e.CaptureMouse();
  } else {
    if (w) SDL_SetWindowGrab(w, SDL_FALSE);
    if (e.ReleaseMouse) e.ReleaseMouse();
  }
}
}  // namespace

EngineHostState& Host() { return g_host; }
EngineHostFlags& HostFlags() { return g_flags; }
EngineHostHooks& HostHooks() { return g_hooks; }

int GetEngineState() { return g_host.state; }

// Keeps the host's record and the engine's own state in step. Writing g_host.state alone leaves
// the engine uninformed.
void SetHostState(int state) {
  g_host.state = state;
  if (Engine().SetEngineState) Engine().SetEngineState(state);
}

void ExecuteCommand(std::string_view text) {
  if (!Engine().ExecuteCommand) return;
  // A string_view need not end in a zero byte, and the engine takes a C string.
  std::string copy(text);
  Engine().ExecuteCommand(copy.c_str());
}

void SetVariableText(const char* name, const char* text) {
  if (Engine().SetVariableText && name && text) Engine().SetVariableText(name, text);
}

bool QueryClientStatus(ClientStatus& record) {
  std::memset(&record, 0, sizeof record);
  if (!Engine().QueryClientStatus) return false;
  if (Engine().QueryClientStatus(&record, 0)) return true;
  // A failed query may have filled part of the record, so it is cleared again. Callers see zeros
  // whenever the result is false.
  std::memset(&record, 0, sizeof record);
  return false;
}

bool IsMultiplayerGame() {
  ClientStatus s;
  if (!QueryClientStatus(s)) return false;
  // A local game counts once it allows more than one player; a game hosted elsewhere counts as
  // soon as the connection state leaves kConnNotConnected. A local game with max_players 1 is
  // single-player.
  return (s.local_game != 0 && s.max_players > 1) || (s.connection_state != kConnNotConnected && s.local_game == 0);
}

void ReleaseEveryKey() {
  EngineInterface& e = Engine();
  if (e.KeyEvent)
    for (int k = 0; k < 256; ++k) e.KeyEvent(k, 0);
  if (e.ClearKeys) e.ClearKeys();
  if (e.ResetInput) e.ResetInput();
}

int RunEngineFrame(int force) {
  EngineHostState& h = g_host;
  EngineInterface& e = Engine();
  if (h.state != kStateFront && !force) return 0;
  if (!g_flags.app_active && !Launcher().browser_open && !Launcher().video.windowed) return 0;
  if (e.SetHidden) e.SetHidden(g_flags.hidden ? 1 : 0);
  if (h.state != kStateStopped) {
    if (!g_flags.app_active) WaitForWakeUp(h.state == kStateBehind ? 50 : 20);
    if (h.state == kStateFront && !force) {
      PaceFrame();
      PumpEngineWindowEvents();
    }
    double t = e.Clock ? e.Clock() : HostClock();
    double frame_time = t - h.last_frame_time;
    if (frame_time < 0) frame_time = 0.02;
    frame_time = std::min(frame_time, kMaxFrameTime);
    int result = 0;
    int next = e.Frame ? e.Frame(float(frame_time), h.state, &result) : h.state;
    g_flags.result_code = result;
    if (result >= 1 && result <= 4) g_flags.request[result - 1] = true;
    // Result 5 asks to bring the level editor forward; there is none here.
    if (h.grace > 0) {
      --h.grace;
      if (next == kStateBehind) {
        SetHostState(kStateFront);
        next = kStateFront;
        h.pending_step_back = true;
      } else if (next == kStateJustFront) {
        next = kStateFront;
      }
      if (h.grace == 0 && h.pending_step_back) {
        SetHostState(kStateFront);
        next = kStateBehind;
        h.pending_step_back = false;
      }
    } else if (next == kStateJustFront) {
      next = kStateFront;
      h.grace = 5;
      if (Engine().SetEngineState) Engine().SetEngineState(kStateFront);
    }
    if (next != h.state) {
      SetHostState(next);
      if (next == kStateBehind && !g_flags.starting && !g_flags.hidden) ShowLauncher();
    }
    h.last_frame_time = t;
  }
  static bool quitting = false;  // the shutdown below may run forced frames
  if (h.state == kStateQuit && !quitting) {
    quitting = true;
    if (!g_flags.hidden) ShowLauncher();
    g_flags.quit_requested = true;
    if (g_hooks.quit_launcher) g_hooks.quit_launcher(1);
    if (Services().ReleaseVideo) Services().ReleaseVideo();
    SelectEngine(nullptr, 0);
    EnsureEngine(-1);
    SetHostState(kStateStopped);
    g_flags.result_code = 0;
    quitting = false;
  }
  return h.state;
}

// Swaps the engine window for the launcher. The engine is notified first in any case, but windows,
// sound and mouse are touched only while the application is active.
void ShowLauncher() {
  EngineInterface& e = Engine();
  if (e.DeactivateNotice) e.DeactivateNotice();
  if (e.Deactivating) e.Deactivating(0);
  if (!g_flags.app_active) return;
  if (e.SoundBlock) e.SoundBlock();
  g_flags.window_shown = false;
  Hook(g_hooks.lay_out_menu);
  Hook(g_hooks.pause_music);
  if (MainWindow().exists()) {
    MainWindow().Show();
    MainWindow().Raise();
  }
  Hook(g_hooks.show_menu);
  // The engine window is hidden after the launcher is up, so there is no moment with neither on
  // screen.
  ShowEngineWindow(false);
  if (SDL_Window* w = EngineWindow()) SDL_SetWindowGrab(w, SDL_FALSE);
  if (e.ReleaseMouse) e.ReleaseMouse();
  // The key-up events for keys held at the switch will go to another window, so the engine would
  // otherwise think them still pressed.
  ReleaseEveryKey();
  if (e.Deactivating) Hook(g_hooks.reload_profile);
}

void ShowEngine(int flag) {
  if (g_flags.window_shown) return;
  // Set before EnsureEngine on purpose: a restart ends in StartLoadedEngine, which calls
  // ShowEngine again, and that inner call must return at once.
  g_flags.window_shown = true;
  ShowEngineWindow(true);
  if (MainWindow().exists()) MainWindow().Hide();
  Hook(g_hooks.hide_menu);
  // A mode picked in the menu takes effect here, since EnsureEngine restarts the engine when the
  // current mode differs from the started one.
  if (g_host.current_mode != g_host.started_mode) EnsureEngine(g_host.current_mode);
  EngineInterface& e = Engine();
  ApplyMouseMode(e, EngineWindow());
  Hook(g_hooks.resume_music);
  if (e.SoundClear) e.SoundClear();
  if (e.SoundUnblock) e.SoundUnblock();
  if (e.ActivateInput) e.ActivateInput();
  if (e.ActivateNotice) e.ActivateNotice(flag);
}

void ShowEngineFromMenu() {
  // An inactive application may go on only in windowed mode, where the engine is shown but
  // suspended further down.
  if (g_flags.hidden || (!g_flags.app_active && !Launcher().video.windowed) || g_host.state != kStateFront) return;
  SDL_Window* w = EngineWindow();
  if (!w) return;
  if (!EngineWindowVisible()) SDL_ShowWindow(w);
  if (MainWindow().visible()) {
    MainWindow().Hide();
    Hook(g_hooks.hide_menu);
  }
  EngineInterface& e = Engine();
  // Read once so that the engine gets SetSuspended only when its suspension really has to change.
  const bool suspended = e.IsSuspended && e.IsSuspended();
  // Active means the launcher's or the engine's window is in the foreground.
  if (g_flags.app_active) {
    if (suspended && e.SetSuspended) e.SetSuspended(0);
    SetEngineWindowTopmost(!g_flags.console && !FindSwitch("-notopmost"));
    if (Launcher().video.windowed_mouse) SDL_SetWindowGrab(w, SDL_TRUE);
    // The focus goes to the engine window when the menu still holds it.
    if (FocusedWindowId() == MainWindowId() && MainWindowId() != 0) SDL_RaiseWindow(w);
  } else {
    if (!suspended && e.SetSuspended) e.SetSuspended(1);
    SetEngineWindowTopmost(false);
    SDL_SetWindowGrab(w, SDL_FALSE);
  }
}

// The counterpart of ResumeEngineDisplay. Sound and mouse are given up in both modes, but the
// window is hidden and the engine told so only in full screen.
void PauseEngineDisplay() {
  EngineInterface& e = Engine();
  if (e.SoundBlock) e.SoundBlock();
  if (e.SoundClear) e.SoundClear();
  if (Fullscreen()) {
    // Hiding the full-screen window gives the desktop its own mode back. The
    // launcher window stays behind, minimised, as the way back to the game:
    // activating it resumes play.
    ShowEngineWindow(false);
    if (MainWindow().exists()) {
      Hook(g_hooks.lay_out_menu);
      // Shown, not raised: the player went elsewhere on purpose, and a focus
      // the window gets just for being shown does not resume play.
      IgnoreFocusFromShowing(MainWindow().id());
      MainWindow().Show();
      MainWindow().Minimize();
    }
  }
  if (SDL_Window* w = EngineWindow()) SDL_SetWindowGrab(w, SDL_FALSE);
  if (e.ReleaseMouse) e.ReleaseMouse();
  if (e.SetDisplayHidden) e.SetDisplayHidden(Fullscreen() ? 1 : 0);
}

void ResumeEngineDisplay() {
  ShowEngineWindow(true);
  // Settings may have changed while the game was away. EnsureEngine restarts the engine in that
  // case and otherwise leaves it running; the video description is passed on afterwards so that it
  // matches the result.
  EnsureEngine(g_host.current_mode);
  EngineInterface& e = Engine();
  if (e.VideoChanged) e.VideoChanged(&g_host.video);
  ApplyMouseMode(e, EngineWindow());
  if (e.SoundUnblock) e.SoundUnblock();
  if (e.ActivateInput) e.ActivateInput();
  if (e.SetDisplayHidden) e.SetDisplayHidden(0);
}

// Handles focus gained or lost. The mouse follows only when the engine window is shown and its
// video is up. A windowed game without the windowed-mouse option releases the mouse even on
// activation.
void EngineActivation(bool active) {
  EngineInterface& e = Engine();
  if (!g_flags.busy && !g_flags.hidden && g_flags.visible_video_started && g_flags.window_shown) {
    bool capture = active && (Fullscreen() || Launcher().video.windowed_mouse);
    if (capture) {
      if (e.CaptureMouse) e.CaptureMouse();
    } else if (e.ReleaseMouse) {
      e.ReleaseMouse();
    }
  }
  // Starting the engine can itself move the focus. Such changes leave app_active alone and neither
  // pause nor resume the display.
  if (!g_flags.starting) {
    g_flags.app_active = active;
    if (active) {
      if (g_host.state == kStateFront) ResumeEngineDisplay();
      Hook(g_hooks.resume_music);
    } else {
      if (g_host.state == kStateFront) PauseEngineDisplay();
      Hook(g_hooks.pause_music);
    }
  }
  // Done for both directions, so a key held across the switch does not stay down.
  ReleaseEveryKey();
}

void BringLauncherForward() {
  SDL_Window* w = EngineWindow();
  // With a visible game in front it is the engine window that gets raised; the launcher comes
  // forward only otherwise.
  if (g_host.state == kStateFront && !g_flags.hidden && w) {
    SDL_ShowWindow(w);
    SDL_RestoreWindow(w);
    SDL_RaiseWindow(w);
    return;
  }
  if (!MainWindow().exists()) return;
  MainWindow().Show();
  SDL_RestoreWindow(MainWindow().handle());
  MainWindow().Raise();
}

void ResetEngineHost() {
  SetOtherWindowHandler(nullptr);
  ResetAppFocus();
  // Unloading still uses the engine window and may recreate it, so the window is destroyed later.
  // The state is reset last because the steps before it read the module and its name.
  if (g_host.loaded) UnloadEngineModule(false);
  FreeModule(g_host.module);
  CopyDefaultEngineTable();
  ReleaseWindowFrameBuffer();
  DestroyEngineWindow();
  g_host = EngineHostState{};
  g_flags = EngineHostFlags{};
}

}  // namespace kv
