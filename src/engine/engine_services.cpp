// The services table the launcher hands to the engine.
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/video_modes.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "engine/engine_internal.h"
#include "mods/mod_registry.h"
#include "base/launcher.h"

namespace kv {

namespace {

EngineServices g_services{};
int g_lock_depth = 0;

bool HardwareRenderer() { return Host().started_renderer == 2 || Host().started_renderer == 3; }

// The frame buffer stays locked between frames, so locking only counts.
// A hardware renderer has no frame buffer (the lock answers its type), and
// the window frame buffer of windowed play needs no counting at all.
intptr_t LockBuffer() {
  if (HardwareRenderer()) return Host().started_renderer;
  if (HaveWindowFrameBuffer()) return reinterpret_cast<intptr_t>(WindowFrameBuffer());
  if (!HostFlags().visible_video_started) return 0;
  if (++g_lock_depth > 1) return g_lock_depth;
  // The first lock refreshes the address copies the engine reads.
  VideoDescription& v = Host().video;
  v.word[kVidBuffer2] = v.word[kVidBuffer3] = v.word[kVidBuffer];
  return v.word[kVidBuffer].num ? v.word[kVidBuffer].num : 1;
}
void UnlockBuffer() {
  if (HardwareRenderer() || HaveWindowFrameBuffer() || !HostFlags().visible_video_started) return;
  if (g_lock_depth > 0) --g_lock_depth;
}
void SetLockDepth(int depth) {
  if (HardwareRenderer() || (!HaveWindowFrameBuffer() && !HostFlags().visible_video_started)) return;
  if (!HaveWindowFrameBuffer() && depth != 0) {
    g_lock_depth = 0;
    LockBuffer();
  }
  g_lock_depth = depth < 0 ? 0 : depth;
}
int ReleaseAllLocks() {
  if (HardwareRenderer() || (!HaveWindowFrameBuffer() && !HostFlags().visible_video_started)) return 0;
  int previous = g_lock_depth;
  g_lock_depth = 0;
  return previous;
}

void ReleaseVideo() {
  EngineHostState& h = Host();
  if (HardwareRenderer() && Engine().HardwareVideoShutdown)
    Engine().HardwareVideoShutdown(EngineWindow(), h.hw_word1, h.hw_word2);
  HostFlags().visible_video_started = false;
}

void PresentFrame() {
  if (HardwareRenderer()) {
    if (Engine().HardwarePresent) Engine().HardwarePresent(0);
    if (SDL_Window* w = EngineWindow())
      SDL_SetWindowGrab(w, HostFlags().window_shown && Launcher().video.windowed_mouse ? SDL_TRUE : SDL_FALSE);
    return;
  }
  // A full-screen picture is not shown while another application is in front.
  if (!HostFlags().app_active && Launcher().video.windowed == 0) return;
  PresentWindowFrame();
}

void RestartVideoMode0() {
  if (HostFlags().visible_video_started) EnsureEngine(0);
  if (Engine().ReleaseMouse) Engine().ReleaseMouse();
}

// Texts handed to the engine stay valid for a while: the engine copies them.
const char* KeepText(std::string text) {
  static std::array<std::string, 8> ring;
  static size_t next = 0;
  std::string& slot = ring[next++ % ring.size()];
  slot = std::move(text);
  return slot.c_str();
}

const char* ModeDescription(int index) {
  if (!ModeByIndex(index)) return nullptr;
  return KeepText(ModeLongDescription(index));
}

void CopyVideoDescription(VideoDescription* out) {
  if (out) *out = Host().video;
}

void Nothing() {}
void AppActivated(int active) { EngineActivation(active != 0); }

EngineSoundServices g_sound{};

// The table holds plain functions: these pass each call on, or do nothing.
void MusicPlay(int track, int loop) {
  if (g_sound.play) g_sound.play(track, loop);
}
void MusicPause() {
  if (g_sound.pause) g_sound.pause();
}
void MusicResume() {
  if (g_sound.resume) g_sound.resume();
}
void MusicUpdate() {
  if (g_sound.update) g_sound.update();
}
void MusicReleaseDriver() {
  if (g_sound.release_driver) g_sound.release_driver();
}
void MusicReacquireDriver() {
  if (g_sound.reacquire_driver) g_sound.reacquire_driver();
}

void RegisterCdCommand() {
  if (Engine().RegisterCommand && g_sound.cd_command) Engine().RegisterCommand("cd", g_sound.cd_command);
}
EngineInterface* LiveEngine() { return &Engine(); }

[[noreturn]] void EngineFatalError(int, const char* text) {
  ShowLauncher();
  SystemMessageBox(text ? text : "");
  std::exit(1);
}

const ModRecord* FindMod(const char* dir) { return dir ? FindRegisteredMod(dir) : nullptr; }
const char* TextLookup(int number) { return KeepText(TextByNumber(number)); }

}  // namespace

EngineServices& Services() { return g_services; }

void FillEngineServices() {
  EngineServices s{};
  s.mmx = Launcher().mmx;
  s.cpu_speed = Launcher().cpu_mhz;  // made final at each engine start (CpuMhz)
  s.LockBuffer = LockBuffer;
  s.UnlockBuffer = UnlockBuffer;
  s.ReleaseVideo = ReleaseVideo;
  s.PresentFrame = PresentFrame;
  s.SetLockDepth = SetLockDepth;
  s.ReleaseAllLocks = ReleaseAllLocks;
  s.RestartVideoMode0 = RestartVideoMode0;
  s.ModeDescription = ModeDescription;
  s.CopyVideoDescription = CopyVideoDescription;
  s.Nothing11 = Nothing;
  s.Nothing12 = Nothing;
  s.AppActivated = AppActivated;
  s.MusicPlay = MusicPlay;
  s.MusicPause = MusicPause;
  s.MusicResume = MusicResume;
  s.MusicUpdate = MusicUpdate;
  s.RegisterCdCommand = RegisterCdCommand;
  s.FatalError = EngineFatalError;
  s.SurfaceCacheSize = SurfaceCacheSize;
  s.Nothing21 = Nothing;
  s.FindMod = FindMod;
  s.TextByNumber = TextLookup;
  s.SoundReacquire = MusicReacquireDriver;
  s.SoundRelease = MusicReleaseDriver;
  g_services = s;
  if (g_sound.set_engine) g_sound.set_engine(LiveEngine);
  // Music playing under the menu pauses while the launcher is in front.
  EngineHostHooks& hooks = HostHooks();
  if (!hooks.pause_music && g_sound.menu_pause) hooks.pause_music = g_sound.menu_pause;
  if (!hooks.resume_music && g_sound.menu_resume) hooks.resume_music = g_sound.menu_resume;
  if (!hooks.stop_interface_sound && g_sound.stop_interface_sound)
    hooks.stop_interface_sound = g_sound.stop_interface_sound;
  // The engine may have changed the config file while it was in front.
  if (!hooks.reload_profile && g_sound.reload_profile) hooks.reload_profile = g_sound.reload_profile;
}

void SetEngineSoundServices(const EngineSoundServices& services) { g_sound = services; }

}  // namespace kv
