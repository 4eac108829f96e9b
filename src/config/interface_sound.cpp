/*
 * Plays one short launcher sound at a time on mixer channel 0. The file is read and checked before
 * the lock is taken; the lock then guards the single chunk, its bytes and the set of names already
 * reported. A new sound replaces the old one only after its file has passed the check and the
 * audio device is open.
 */
#include "config/interface_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "base/launcher.h"
#include "config/audio_device.h"
#include "config/wav.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

const char* const kNames[] = {"launch_select1", "launch_select2", "launch_upmenu1", "launch_dnmenu1",
                              "launch_glow1",   "launch_deny1",   "launch_deny2"};

constexpr size_t kSoundFileMax = 4u << 20;

std::mutex g_lock;
Mix_Chunk* g_chunk = nullptr;  // the one playback slot
std::string g_bytes;           // the file the chunk was made from
std::set<std::string> g_reported;

// Callers hold g_lock. The channel is halted before the chunk is freed, so the mixer is not left
// playing released memory.
void ReleaseChunk() {
  if (!g_chunk) return;
  Mix_HaltChannel(0);
  Mix_FreeChunk(g_chunk);
  g_chunk = nullptr;
}

}  // namespace

const char* InterfaceSoundName(int id) { return id >= 0 && id < 7 ? kNames[id] : kNames[5]; }

void PlayInterfaceSoundById(int id) {
  const std::string name = InterfaceSoundName(id);
  const std::string path = Launcher().base_dir + "/media/" + name + ".wav";
  std::string bytes;
  bool too_large = false;
  // An unreadable file ends quietly here, but one over the size limit goes on to be reported
  // below.
  if (!ReadFileUpTo(path, bytes, kSoundFileMax, &too_large) && !too_large) return;
  if (bytes.empty()) return;
  WavInfo info;
  std::string why;
  if (too_large) why = "too large";
  if (why.empty() && !ParseWav(bytes, info, &why)) {}
  std::lock_guard<std::mutex> hold(g_lock);
  if (!why.empty()) {
    if (g_reported.insert(name).second) std::fprintf(stderr, "Korvane: %s refused: %s\n", path.c_str(), why.c_str());
    return;
  }
  if (!OpenAudioDevice()) return;
  ReleaseChunk();
  g_bytes = std::move(bytes);
  SDL_RWops* rw = SDL_RWFromConstMem(g_bytes.data(), int(g_bytes.size()));
  // The 1 makes SDL_mixer close rw itself, also when loading fails.
  g_chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!g_chunk) return;
  if (Mix_PlayChannel(0, g_chunk, 0) >= 0) NotifyAudio("sound " + name);
}

void StopInterfaceSound() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_chunk) NotifyAudio("sound stop");
  ReleaseChunk();
}

}  // namespace kv
