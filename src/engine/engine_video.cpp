// Starting the engine's video: the window sized for the mode, the 16-bit
// window frame buffer of a software engine, and presenting it.
#include <SDL.h>

#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/video_modes.h"
#include "content/text_table.h"
#include "platform/canvas.h"
#include "platform/font.h"
#include "engine/engine_internal.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

std::vector<uint16_t> g_frame;
int g_frame_w = 0, g_frame_h = 0, g_scale = 1;

void FillVideoDescription(int w, int h, int renderer) {
  VideoDescription& v = Host().video;
  v = VideoDescription{};
  void* fb = g_frame.empty() ? nullptr : g_frame.data();
  v.word[kVidBuffer].ptr = fb;
  v.word[kVidBuffer2].ptr = fb;
  v.word[kVidBuffer3].ptr = fb;
  v.word[kVidBitsPerPixel].num = 16;
  v.word[kVidPitch].num = v.word[kVidPitch2].num = w * 2;
  v.word[kVidWidth].num = v.word[kVidWidth2].num = w;
  v.word[kVidHeight].num = v.word[kVidHeight2].num = h;
  v.word[kVidAspect].real = float(h) / float(w) * 1.3333334f;
  v.word[kVid320].num = 320;
  v.word[kVid200].num = 200;
  v.word[kVidStarted].num = 1;
  v.word[kVidRenderer].num = renderer;
}

// Black with text 576 on one line until the engine draws its first frame.
void PaintStartingScreen(SDL_Surface* surface) {
  Canvas canvas(surface->w, surface->h);
  if (!canvas.valid()) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    return;
  }
  canvas.Fill(Rgb(0, 0, 0));
  if (auto font = Font::Get("Arial", 15, kWeightHeavy, true))
    canvas.DrawText(*font, TextByNumber(576), canvas.bounds(), Rgb(255, 180, 53), kTextCenter | kTextVCenter);
  SDL_BlitSurface(canvas.surface(), nullptr, surface, nullptr);
}

bool PrepareWindowVideo(const ModeRecord& mode, int renderer) {
  const bool hardware = renderer == 2 || renderer == 3;
  if (!EnsureEngineWindowExists(hardware)) return false;
  SDL_Window* w = EngineWindow();
  const int width = mode.width, height = mode.height;
  // Full screen follows the player's setting, not the record: OpenGL plays
  // full screen at one of the window sizes.
  const bool fullscreen = !Launcher().video.windowed;
  g_scale = mode.half_size ? 2 : 1;
  if (fullscreen) {
    SDL_DisplayMode dm{};
    dm.w = width;
    dm.h = height;
    SDL_DisplayMode closest = dm;
    if (SDL_GetClosestDisplayMode(0, &dm, &closest)) SDL_SetWindowDisplayMode(w, &closest);
    // Without a window manager the window system leaves a full-screen
    // window at its old size: it gets the display mode's size and the
    // corner first. The frame is scaled to it when presented.
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowPosition(w, 0, 0);
    SDL_SetWindowSize(w, closest.w, closest.h);
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
  } else {
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowSize(w, width * g_scale, height * g_scale);
  }
  int x = 0, y = 0;
  if (!fullscreen && mode.kind != kModeFullscreen) {
    SDL_Rect screen{0, 0, width * g_scale, height * g_scale};
    SDL_GetDisplayBounds(0, &screen);
    x = std::max(0, (screen.w - width * g_scale) / 2);
    y = std::max(0, (screen.h - height * g_scale) / 2);
  }
  SDL_SetWindowPosition(w, x, y);
  ReleaseWindowFrameBuffer();
  if (!hardware) {
    // A plain memory surface: the 16-bit frame is converted on copy anyway,
    // and a renderer-backed one would load the GL stack for nothing.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface) return false;
    PaintStartingScreen(surface);
    SDL_UpdateWindowSurface(w);
    g_frame.assign(size_t(width) * size_t(height), 0xFFFF);
    g_frame_w = width;
    g_frame_h = height;
  }
  SDL_PumpEvents();
  FillVideoDescription(width, height, renderer);
  return true;
}

}  // namespace

uint16_t* WindowFrameBuffer() { return g_frame.empty() ? nullptr : g_frame.data(); }
bool HaveWindowFrameBuffer() { return !g_frame.empty(); }

void ReleaseWindowFrameBuffer() {
  g_frame.clear();
  g_frame.shrink_to_fit();
  g_frame_w = g_frame_h = 0;
}

void PresentWindowFrame() {
  SDL_Window* w = EngineWindow();
  if (!w || g_frame.empty()) return;
  SDL_Surface* dst = SDL_GetWindowSurface(w);
  if (!dst) return;
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(g_frame.data(), g_frame_w, g_frame_h, 16, g_frame_w * 2,
                                                        SDL_PIXELFORMAT_RGB565);
  if (!src) return;
  // The whole window: a full-screen display can be larger than the mode
  // (the closest size the display offers), and a picture in its corner
  // would leave the rest of the screen dark.
  SDL_Rect to{0, 0, dst->w, dst->h};
  SDL_BlitScaled(src, nullptr, dst, &to);
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurface(w);
}

SDL_Window* StartEngineVideo() {
  EngineHostState& h = Host();
  EngineHostFlags& f = HostFlags();
  const VideoSettings& v = Launcher().video;
  if (Modes().modes.empty()) BuildModeTable(EngineHeapSize() > 0 ? EngineHeapSize() : 41943040);
  if (h.current_mode < 0) h.current_mode = Modes().current;
  ModeRecord fallback;
  fallback.width = v.width > 0 ? v.width : 640;
  fallback.height = v.height > 0 ? v.height : 480;
  const ModeRecord* mode = ModeByIndex(h.current_mode);
  if (!mode) mode = &fallback;
  h.started_mode = h.current_mode;
  h.started_windowed = v.windowed;
  const int renderer = v.renderer;
  f.busy = true;
  EngineInterface& e = Engine();
  if (e.VideoStarting) e.VideoStarting(v.windowed);
  if (HostHooks().pause_music) HostHooks().pause_music();
  if (!f.hidden) {
    if (!PrepareWindowVideo(*mode, renderer)) {
      f.busy = false;
      return nullptr;
    }
    if (e.CaptureMouse) e.CaptureMouse();
  } else if (!EnsureEngineWindowExists(renderer == 2 || renderer == 3)) {
    f.busy = false;
    return nullptr;
  }
  h.started_renderer = renderer;
  h.video.word[kVidRenderer].num = renderer;
  h.video.word[kVidWidth].num = mode->width / (mode->half_size ? 2 : 1);
  h.video.word[kVidHeight].num = mode->height / (mode->half_size ? 2 : 1);
  if (HostHooks().resume_music) HostHooks().resume_music();
  if (e.VideoStarted) e.VideoStarted();
  if (!f.hidden && (renderer == 2 || renderer == 3)) {
    const std::string& name = renderer == 3 ? v.d3d_device : v.gl_driver;
    const char* driver = name.empty() || strcasecmp(name.c_str(), "default") == 0 ? nullptr : name.c_str();
    if (!e.HardwareVideoInit ||
        !e.HardwareVideoInit(EngineWindow(), &h.hw_word1, &h.hw_word2, renderer == 3, driver, ParamText().c_str())) {
      f.busy = false;
      return nullptr;
    }
    if (e.HardwareVideoReady) e.HardwareVideoReady();
  }
  if (!f.starting && !f.hidden) ShowEngineWindow(true);
  ReleaseEveryKey();
  if (e.ConsolePrint) {
    std::string text = ModeLongDescription(h.started_mode);
    if (text.empty()) text = mode->label.empty() ? std::to_string(mode->width) + " x " + std::to_string(mode->height) : mode->label;
    e.ConsolePrint("%s\n", text.c_str());
  }
  f.busy = false;
  f.visible_video_started = !f.hidden;
  if (f.hidden) SDL_ShowCursor(SDL_ENABLE);
  return EngineWindow();
}

}  // namespace kv
