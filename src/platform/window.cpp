/*
 * Owns the launcher's single SDL window and copies finished software-drawn frames onto it. Two
 * sizes are kept apart: width_ and height_ are the picture the launcher draws, while the window
 * may be larger or of another shape. PictureRect relates the two, Present uses it to scale a
 * frame, and ToPicture uses it to turn window points back into picture points. Apart from Create,
 * the window methods do nothing until a window exists.
 */
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/canvas.h"
#include "platform/startup_probe.h"
#include "platform/text_util.h"

namespace kv {

LauncherWindow& MainWindow() {
  static LauncherWindow window;
  return window;
}

bool InitVideo() {
  // Closing the launcher window asks the quit question; it must not end the process behind its back.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The launcher draws in software and copies whole frames: a plain window
  // surface is all it needs, without bringing up a GPU renderer for it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

// Returns the name of a windowless driver in use that nobody asked for, or an empty text when all
// is well. With "offscreen" running and nothing asked the result is "offscreen"; with
// "x11,offscreen" asked it is empty.
std::string RefusedVideoDriver(const char* current, const char* asked) {
  if (!current) return {};
  const std::string driver = AsciiLowered(current);
  if (driver != "offscreen" && driver != "dummy") return {};
  std::string list = asked ? AsciiLowered(asked) : std::string();
  size_t at = 0;
  // `<=` lets an empty list pass through once, where it matches nothing. For "x11,dummy" the
  // entries start at 0 and 4, and the next start, 10, ends the loop.
  while (at <= list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    if (list.compare(at, end - at, driver) == 0) return {};
    at = end + 1;
  }
  return driver;
}

std::string RefusedVideoDriver() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!asked) asked = std::getenv("SDL_VIDEODRIVER");
  return RefusedVideoDriver(SDL_GetCurrentVideoDriver(), asked);
}

// A second call succeeds without applying its arguments; Place changes an existing window. The new
// window stays hidden until Show or Restore.
bool LauncherWindow::Create(int width, int height, const std::string& title, bool top_left, bool topmost,
                            int window_width, int window_height) {
  if (window_) return true;
  if (!InitVideo()) return false;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  int pos = top_left ? 0 : SDL_WINDOWPOS_CENTERED;
  // Both window sizes must be positive to count; otherwise the window takes the picture's size.
  const bool scaled = window_width > 0 && window_height > 0;
  window_ = SDL_CreateWindow(title.c_str(), pos, pos, scaled ? window_width : width, scaled ? window_height : height,
                             flags);
  if (!window_) return false;
  id_ = SDL_GetWindowID(window_);
  width_ = width;
  height_ = height;
  return true;
}

void LauncherWindow::Destroy() {
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  id_ = 0;
}

void LauncherWindow::SetTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void LauncherWindow::Place(int width, int height, bool top_left, int window_width, int window_height) {
  if (!window_) return;
  // Stored before the parameters are overwritten with the window's size, because the picture keeps
  // its own.
  width_ = width;
  height_ = height;
  if (window_width > 0 && window_height > 0) {
    width = window_width;
    height = window_height;
  }
  // Undoes the border and topmost settings of PlaceFullScreen.
  if (full_screen_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
    full_screen_ = false;
  }
  SDL_SetWindowSize(window_, width, height);
  int x = 0, y = 0;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (!top_left && SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
    x = (mode.w - width) / 2;
    y = (mode.h - height) / 2;
  }
  SDL_SetWindowPosition(window_, x, y);
}

void LauncherWindow::PlaceFullScreen(int width, int height) {
  if (!window_) return;
  width_ = width;
  height_ = height;
  full_screen_ = true;
  // A borderless, topmost window over the whole display: desktops take it
  // for a full-screen one, and it needs no window manager to get there.
  int display = SDL_GetWindowDisplayIndex(window_);
  // The picture's size at the origin stands if the display's bounds cannot be read.
  SDL_Rect bounds{0, 0, width, height};
  SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
}

// Tries the full window width first and falls back to the full height when that is too tall. A
// 640x480 picture in a 1920x1080 window would need 1440 rows, so it becomes 1440x1080 with its
// left edge at 240. Without a window the picture's own size is used.
Rect LauncherWindow::PictureRect() const {
  int ww = width_, wh = height_;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  if (width_ <= 0 || height_ <= 0 || ww <= 0 || wh <= 0 || (ww == width_ && wh == height_))
    return {0, 0, width_, height_};
  // The largest picture of the launcher's shape that fits, centred.
  long long w = ww, h = (long long)ww * height_ / width_;
  if (h > wh) h = wh, w = (long long)wh * width_ / height_;
  return {int((ww - w) / 2), int((wh - h) / 2), int(w), int(h)};
}

// The reverse of the scaling in Present. With a 640x480 picture shown 1440 wide from 240, x 960
// becomes 320 and x 1700 becomes 648, past the right edge. Points left of or above the picture get
// -1 explicitly, since integer division would round those just outside to 0, which is inside.
void LauncherWindow::ToPicture(int* x, int* y) const {
  Rect p = PictureRect();
  if (p.w == width_ && p.h == height_ && p.x == 0 && p.y == 0) return;
  if (p.w <= 0 || p.h <= 0) return;
  // Outside the picture the point stays outside, on the side it is on.
  *x = *x < p.x ? -1 : int((long long)(*x - p.x) * width_ / p.w);
  *y = *y < p.y ? -1 : int((long long)(*y - p.y) * height_ / p.h);
}

void LauncherWindow::Show() {
  if (window_) SDL_ShowWindow(window_);
}
void LauncherWindow::Hide() {
  if (window_) SDL_HideWindow(window_);
}
void LauncherWindow::Minimize() {
  if (window_) SDL_MinimizeWindow(window_);
}
// Brings the window back from both the minimized and the hidden state.
void LauncherWindow::Restore() {
  if (!window_) return;
  SDL_RestoreWindow(window_);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}
void LauncherWindow::Raise() {
  if (window_) SDL_RaiseWindow(window_);
}
bool LauncherWindow::visible() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN);
}
bool LauncherWindow::minimized() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED);
}

namespace {
std::function<void(const Canvas&)>& PresentObserver() {
  static std::function<void(const Canvas&)> observer;
  return observer;
}
}  // namespace

// Replaces the previous observer; an empty function switches observing off.
void SetPresentObserver(std::function<void(const Canvas&)> observer) { PresentObserver() = std::move(observer); }

void LauncherWindow::Present(const Canvas& canvas) {
  if (!window_ || !canvas.valid()) return;
  // The observer gets the unscaled canvas, even if no window surface can be had afterwards.
  if (PresentObserver()) PresentObserver()(canvas);
  // Fetched for each frame, because SDL invalidates the surface when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  if (target->w == canvas.width() && target->h == canvas.height()) {
    SDL_BlitSurface(canvas.surface(), nullptr, target, nullptr);
  } else {
    Rect p = PictureRect();
    SDL_Rect dst{p.x, p.y, p.w, p.h};
    // Clears the bars beside the picture, which the scaled copy does not cover.
    SDL_FillRect(target, nullptr, 0);
    // Smooth scaling where the formats allow it, plain scaling otherwise.
    if (target->format->format != canvas.surface()->format->format ||
        SDL_SoftStretchLinear(canvas.surface(), nullptr, target, &dst) != 0)
      SDL_BlitScaled(canvas.surface(), nullptr, target, &dst);
  }
  SDL_UpdateWindowSurface(window_);
  // Comes last, as it may end the process once the frame is on screen.
  NoteWindowPresented(window_);
}

}  // namespace kv
