#include "platform/event_loop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "base/utf8.h"
#include "platform/app_focus.h"
#include "platform/async_socket.h"
#include "platform/window.h"

namespace kv {
namespace {

// Built on first use, so it exists whatever the order of static initialisation.
std::deque<InputEvent>& Posted() {
  static std::deque<InputEvent> queue;
  return queue;
}

OtherWindowHandler& OtherHandler() {
  static OtherWindowHandler handler;
  return handler;
}

std::vector<int>& WatchedFds() {
  static std::vector<int> fds;
  return fds;
}

// The launcher window's connection to the display server, when the platform
// has one a wait can watch together with the sockets (X11); -1 otherwise.
int DisplayFd() {
  SDL_Window* w = MainWindow().handle();
  if (!w) return -1;
  static SDL_Window* known = nullptr;
  static int fd = -1;
  if (w == known) return fd;
  known = w;
  fd = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    fd = ConnectionNumber(info.info.x11.display);
#endif
  return fd;
}

// Open joysticks are read by polling, so a wait for them stays short.
bool JoysticksNeedPolling() { return SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0; }
constexpr int kJoystickPollMs = 10;

std::function<void()>& Poller() {
  static std::function<void()> poller;
  return poller;
}

// The window an event belongs to; 0 for events of no window.
uint32_t EventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    // Types not listed, the quit request among them, count as belonging to no window, so Route
    // keeps them for the launcher.
    default: return 0;
  }
}

// What every loop does with an event before looking at it: focus changes
// count for the whole application. False when the event was another
// window's and has been handed on.
bool Route(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) NoteWindowFocus(e.window.windowID, true);
    else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) NoteWindowFocus(e.window.windowID, false);
  }
  const uint32_t window = EventWindow(e);
  if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) NoteWindowInput(window);
  if (window == 0 || window == MainWindow().id()) return true;
  if (OtherHandler()) OtherHandler()(e);
  return false;
}

// After each batch: focus changes take effect, outside requests are served.
void AfterBatch() {
  UpdateAppActivation();
  if (Poller()) {
    // Runs a copy, so the poller may replace itself through SetLocalRequestPoller while it is
    // executing.
    auto poller = Poller();
    poller();
  }
}

int TranslateKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_BACKSPACE: return kKeyBackspace;
    case SDLK_TAB: return kKeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kKeyEnter;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_DELETE: return kKeyDelete;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_PAGEUP: return kKeyPageUp;
    case SDLK_PAGEDOWN: return kKeyPageDown;
    case SDLK_HOME: return kKeyHome;
    case SDLK_END: return kKeyEnd;
    // Codes below 127 keep their value, so the A key gives 97. Keys such as F1 lie far above and
    // become kKeyOther.
    default: return (k > 0 && k < 127) ? int(k) : kKeyOther;
  }
}

int TranslateMods(Uint16 m) {
  // Each KMOD mask covers the left and the right key, so the two are not told apart.
  return ((m & KMOD_SHIFT) ? kModShift : 0) | ((m & KMOD_CTRL) ? kModCtrl : 0) | ((m & KMOD_ALT) ? kModAlt : 0);
}

// Events of other windows (the engine's) are not the dialogs' business.
bool Translate(const SDL_Event& e, InputEvent& out) {
  uint32_t mine = MainWindow().id();
  out = InputEvent{};
  if (!Route(e)) return false;
  switch (e.type) {
    case SDL_QUIT: out.type = InputType::kQuit; return true;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != mine) return false;
      out.type = InputType::kMouseMove; out.x = e.motion.x; out.y = e.motion.y;
      MainWindow().ToPicture(&out.x, &out.y); return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID != mine) return false;
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? InputType::kMouseDown : InputType::kMouseUp;
      out.x = e.button.x; out.y = e.button.y; out.button = e.button.button;
      MainWindow().ToPicture(&out.x, &out.y);
      out.clicks = e.button.clicks >= 2 ? 2 : 1; out.mods = TranslateMods(Uint16(SDL_GetModState())); return true;
    case SDL_MOUSEWHEEL:
      if (e.wheel.windowID != mine) return false;
      out.type = InputType::kWheel; out.x = e.wheel.mouseX; out.y = e.wheel.mouseY;
      MainWindow().ToPicture(&out.x, &out.y);
      out.delta = e.wheel.y; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.windowID != mine) return false;
      out.type = e.type == SDL_KEYDOWN ? InputType::kKeyDown : InputType::kKeyUp;
      out.key = TranslateKey(e.key.keysym.sym); out.sym = int(e.key.keysym.sym); out.mods = TranslateMods(e.key.keysym.mod); return true;
    case SDL_TEXTINPUT: {
      if (e.text.windowID != mine) return false;
      // SDL types UTF-8, which is the launcher's text: kept whole, control
      // characters dropped (keys, not text).
      for (const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text); *s; ++s)
        if (*s >= 0x20 && *s != 0x7F) out.text += char(*s);
      if (!IsUtf8(out.text)) out.text = ToUtf8(out.text);
      out.type = InputType::kText; return !out.text.empty();
    }
    case SDL_WINDOWEVENT:
      if (e.window.windowID != mine) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED: out.type = InputType::kExpose; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = InputType::kActivate; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.type = InputType::kDeactivate; return true;
        case SDL_WINDOWEVENT_CLOSE: out.type = InputType::kClose; return true;
        case SDL_WINDOWEVENT_LEAVE: out.type = InputType::kMouseMove; out.x = -1; out.y = -1; return true;
        default: return false;
      }
    default: return false;
  }
}

}  // namespace

void PostInputEvent(const InputEvent& event) { Posted().push_back(event); }
void ClearPostedEvents() { Posted().clear(); }

// An empty handler ends the handing on, but Route still withholds those events from the launcher.
void SetOtherWindowHandler(OtherWindowHandler handler) { OtherHandler() = std::move(handler); }
void SetLocalRequestPoller(std::function<void()> poller) { Poller() = std::move(poller); }

bool PollInputEvent(InputEvent& event) {
  // A posted event returns before SDL is read and before AfterBatch, so on this path focus changes
  // and the poller wait until the queue is empty.
  if (!Posted().empty()) {
    event = Posted().front();
    Posted().pop_front();
    return true;
  }
  bool got = false;
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    // Bounded: only events already queued are looked at.
    for (int i = 0; i < 256 && SDL_PollEvent(&e); ++i)
      if (Translate(e, event)) {
        // The first usable event ends the batch; later ones stay in SDL's queue for the next call.
        got = true;
        break;
      }
  }
  AfterBatch();
  // The poller or the activation handler may have posted something.
  if (!got && !Posted().empty()) {
    event = Posted().front();
    Posted().pop_front();
    got = true;
  }
  return got;
}

bool WaitInputEvent(InputEvent& event, int timeout_ms) {
  if (PollInputEvent(event)) return true;
  if (timeout_ms <= 0 || !SDL_WasInit(SDL_INIT_EVENTS)) return false;
  if (const int display = DisplayFd(); display >= 0) {
    // One wait for the display, the sockets awaiting replies and the watched
    // descriptors: the loop sleeps until something happens or the caller's
    // time is up. The pump empties the display library's queue, so what
    // arrives after it shows on the descriptor.
    SDL_PumpEvents();
    if (!Posted().empty() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return PollInputEvent(event);
    std::vector<pollfd> fds{{display, POLLIN, 0}};
    if (AnySocketAwaitingRead() && SocketWaitFd() >= 0) fds.push_back({SocketWaitFd(), POLLIN, 0});
    for (int fd : WatchedFds()) fds.push_back({fd, POLLIN, 0});
    const int wait = JoysticksNeedPolling() ? std::min(timeout_ms, kJoystickPollMs) : timeout_ms;
    while (poll(fds.data(), fds.size(), wait) < 0 && errno == EINTR) {
    }
    return PollInputEvent(event);
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms) && Translate(e, event)) {
    AfterBatch();
    return true;
  }
  return PollInputEvent(event);
}

void PumpOtherWindowEvents() {
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    for (int i = 0; i < 256 && SDL_PollEvent(&e); ++i) {
      // The platform's quit request is the engine window's close while it is in front.
      if (e.type == SDL_QUIT) {
        // Passed on directly, because Route takes an event without a window for the launcher's and
        // would not forward it.
        if (OtherHandler()) OtherHandler()(e);
        continue;
      }
      Route(e);
    }
  }
  AfterBatch();
}

bool InputWaitWatchesSockets() { return DisplayFd() >= 0; }

void WatchForInput(int fd, bool on) {
  auto& fds = WatchedFds();
  std::erase(fds, fd);
  if (on && fd >= 0) fds.push_back(fd);
}

bool InputEventWaiting() {
  if (!Posted().empty()) return true;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();
  // Counts events of any type and window, so the next PollInputEvent may still return false.
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void DropPendingInput() {
  // Posted quit and expose events stay, as they are not user input; other posted types, kClose and
  // kActivate included, are removed.
  std::erase_if(Posted(), [](const InputEvent& e) {
    return e.type != InputType::kQuit && e.type != InputType::kExpose;
  });
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_PumpEvents();
    // The range goes by type number, from keys through text to the wheel, and for all windows.
    // SDL_QUIT and window events have lower numbers and stay queued.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
  }
}

}  // namespace kv
