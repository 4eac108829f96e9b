// The engine window: an SDL window of its own, whose input is turned into
// engine key numbers and mouse bits while the engine is in front.
#include <SDL.h>

#include "engine/engine_internal.h"
#include "engine/engine_keys.h"
#include "mods/mod_registry.h"
#include "platform/app_focus.h"
#include "platform/event_loop.h"
#include "base/launcher.h"

namespace kv {

namespace {

SDL_Window* g_window = nullptr;
bool g_window_for_renderer = false;
int g_window_x = 0, g_window_y = 0;
bool g_topmost = false;

std::string WindowTitle() {
  std::string title = ModValue(CurrentMod(), "game");
  while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.pop_back();
  return title.empty() ? std::string("Korvane") : title;
}

bool CreateWindow(bool for_renderer) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!Launcher().video.windowed) flags |= SDL_WINDOW_BORDERLESS;
  g_window = SDL_CreateWindow(WindowTitle().c_str(), 0, 0, 640, 480, flags);
  g_window_for_renderer = for_renderer;
  g_topmost = false;
  InstallEngineWindowHandlers();
  return g_window != nullptr;
}

// Buttons held, as the engine's bits (1 left, 2 right, 4 middle, 8 and 16
// the extra buttons). Kept from the events themselves: the platform's live
// mouse state is already past a click whose press and release wait in the
// same batch of events, and the engine would never see it.
int g_mouse_bits = 0;

int ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 8;
    case SDL_BUTTON_X2: return 16;
    default: return 0;
  }
}

Uint32 EventWindowId(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT: return ev.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return ev.key.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return ev.button.windowID;
    case SDL_MOUSEWHEEL: return ev.wheel.windowID;
    case SDL_MOUSEMOTION: return ev.motion.windowID;
    case SDL_TEXTINPUT: return ev.text.windowID;
    default: return 0;
  }
}

void PressAndRelease(int key) {
  if (!Engine().KeyEvent) return;
  Engine().KeyEvent(key, 1);
  Engine().KeyEvent(key, 0);
}

}  // namespace

SDL_Window* EngineWindow() { return g_window; }
void* EngineWindowHandleSlot() { return &g_window; }

bool EnsureEngineWindowExists(bool for_renderer) {
  if (g_window && g_window_for_renderer == for_renderer) return true;
  DestroyEngineWindow();
  return CreateWindow(for_renderer);
}

void DestroyEngineWindow() {
  ReleaseWindowFrameBuffer();
  if (g_window) {
    ForgetWindowFocus(SDL_GetWindowID(g_window));
    SDL_DestroyWindow(g_window);
  }
  g_window = nullptr;
  g_topmost = false;
}

void InstallEngineWindowHandlers() {
  SetOtherWindowHandler(EngineWindowEvent);
  SetActivationHandler(EngineActivation);
}

void SetEngineWindowTopmost(bool on_top) {
  if (!g_window) return;
  g_topmost = on_top;
  SDL_SetWindowAlwaysOnTop(g_window, on_top ? SDL_TRUE : SDL_FALSE);
}
bool EngineWindowTopmost() { return g_window && g_topmost; }

void HideEngineWindow() {
  if (EngineWindowVisible()) SDL_HideWindow(g_window);
}

bool EngineWindowVisible() { return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_SHOWN); }

void RecreateEngineWindow(int windowed) {
  bool for_renderer = g_window_for_renderer;
  DestroyEngineWindow();
  Launcher().video.windowed = windowed;
  CreateWindow(for_renderer);
}

void EngineWindowModeChanged() {
  if (g_window) RecreateEngineWindow(Launcher().video.windowed);
}

void ShowEngineWindow(bool show) {
  if (!g_window) return;
  if (show) {
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
  } else {
    SDL_HideWindow(g_window);
  }
}

// One engine-window event, after the engine's own hook has seen it. Focus
// changes reach the activation through the application's focus tracker.
void EngineWindowEvent(const SDL_Event& ev) {
  // Left over from a window that has since been made anew.
  if (ev.type != SDL_QUIT && (!g_window || EventWindowId(ev) != SDL_GetWindowID(g_window))) return;
  EngineInterface& e = Engine();
  EngineHostFlags& f = HostFlags();
  if (e.WindowMessageHook) e.WindowMessageHook(g_window, ev.type, reinterpret_cast<uintptr_t>(&ev), 0);
  const bool fullscreen = Launcher().video.windowed == 0;
  switch (ev.type) {
    case SDL_QUIT:
      if (!f.busy && Host().state != kStateQuit) ExecuteCommand("quit prompt\n");
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_MOVED:
          g_window_x = ev.window.data1;
          g_window_y = ev.window.data2;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          if (!f.busy && Host().state != kStateQuit) ExecuteCommand("quit prompt\n");
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          g_mouse_bits = 0;
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (f.busy || !e.KeyEvent) break;
      if (ev.type == SDL_KEYUP && fullscreen && (ev.key.keysym.mod & KMOD_ALT) &&
          (ev.key.keysym.sym == SDLK_TAB || ev.key.keysym.sym == SDLK_ESCAPE))
        SDL_MinimizeWindow(g_window);
      e.KeyEvent(EngineKeyFromSdl(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN ? 1 : 0);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        g_mouse_bits |= ButtonBit(ev.button.button);
      else
        g_mouse_bits &= ~ButtonBit(ev.button.button);
      if ((fullscreen || Launcher().video.windowed_mouse) && !f.busy && !f.connecting && e.MouseButtons)
        e.MouseButtons(g_mouse_bits);
      break;
    case SDL_MOUSEWHEEL: {
      // Sideways scrolling arrives here too (y == 0); it is no wheel turn.
      const int delta = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
      if (delta != 0) PressAndRelease(delta > 0 ? kKeyWheelUp : kKeyWheelDown);
      break;
    }
    default: break;
  }
}

void PumpEngineWindowEvents() { PumpOtherWindowEvents(); }

}  // namespace kv
