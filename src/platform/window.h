// The launcher window: one SDL window of the launcher size in which the main
// menu and every dialog and pop-up are drawn.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/geometry.h"

struct SDL_Window;

namespace kv {

class Canvas;

class LauncherWindow {
 public:
  // Creates the window (hidden until shown). top_left: at 0,0 instead of centred.
  bool Create(int width, int height, const std::string& title, bool top_left, bool topmost, int window_width = 0,
              int window_height = 0);
  void Destroy();
  // Not destroyed at process exit: an X I/O error exits through the static
  // destructors, and talking to a display that is gone would hang there.
  // The system takes the window with the process.
  ~LauncherWindow() = default;

  bool exists() const { return window_ != nullptr; }
  uint32_t id() const { return id_; }
  SDL_Window* handle() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void SetTitle(const std::string& title);
  // Centres the window on the screen (halves rounded toward zero), or puts it at 0,0.
  // Leaves full screen. The picture is width x height; a window size given
  // (window_width > 0) shows it scaled to that size.
  void Place(int width, int height, bool top_left, int window_width = 0, int window_height = 0);
  // Full screen: the window covers the desktop and the launcher's picture
  // (width x height) is scaled to fill it, keeping its shape, with black
  // bands where the shapes differ. No display mode is changed.
  void PlaceFullScreen(int width, int height);
  bool full_screen() const { return full_screen_; }
  // Where the picture lies in the window (all of it when not scaled).
  Rect PictureRect() const;
  // Window coordinates to picture coordinates (may fall outside the picture).
  void ToPicture(int* x, int* y) const;
  void Show();
  void Hide();
  void Minimize();
  // Back from minimised, shown and in front.
  void Restore();
  void Raise();
  bool visible() const;
  bool minimized() const;
  // Copies the canvas to the window in one update.
  void Present(const Canvas& canvas);

 private:
  SDL_Window* window_ = nullptr;
  uint32_t id_ = 0;
  int width_ = 0, height_ = 0;
  bool full_screen_ = false;
};

// The one launcher window of the process.
LauncherWindow& MainWindow();
// Called with every picture presented in the launcher window (tests look at
// the frames of an animation).
void SetPresentObserver(std::function<void(const Canvas&)> observer);
// Brings up SDL's video (idempotent). False without a display.
bool InitVideo();

// The name of the video driver SDL chose when it is one that shows nothing
// ("offscreen", "dummy") and was not asked for by name in `asked` (the
// SDL_VIDEODRIVER list, or the hint); "" when the driver is fine. Without a
// display SDL falls back to them, and a launcher nobody can see runs on.
std::string RefusedVideoDriver(const char* current, const char* asked);
// The same for the driver of the video brought up by InitVideo.
std::string RefusedVideoDriver();

}  // namespace kv
