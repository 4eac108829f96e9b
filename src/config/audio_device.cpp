/*
 * Opens and closes the shared sound device and hands event texts to one registered observer. One
 * lock guards the open flag and the device, another the observer, so an event can be reported
 * while the device lock is held.
 */
#include "config/audio_device.h"

#include "config/interface_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <mutex>

namespace kv {

namespace {

std::mutex g_lock;
bool g_open = false;
bool g_reported = false;
std::mutex g_observer_lock;
AudioObserver g_observer;

}  // namespace

bool OpenAudioDevice() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_open) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (!g_reported) std::fprintf(stderr, "Korvane: no sound: %s\n", SDL_GetError());
    g_reported = true;
    return false;
  }
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
    if (!g_reported) std::fprintf(stderr, "Korvane: no sound: %s\n", Mix_GetError());
    g_reported = true;
    // Undoes the subsystem start, so that a later call can try again from the beginning.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(2);
  g_open = true;
  return true;
}

void CloseAudioDevice() {
  // Runs before the lock is taken: std::mutex is not recursive, so code reached from here may
  // still ask for the device state.
  StopInterfaceSound();
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_open) return;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_open = false;
}

bool AudioDeviceOpen() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_open;
}

void SetAudioObserver(AudioObserver observer) {
  std::lock_guard<std::mutex> hold(g_observer_lock);
  g_observer = std::move(observer);
}

void NotifyAudio(const std::string& event) {
  // The observer runs under this lock and must not call SetAudioObserver or NotifyAudio itself.
  std::lock_guard<std::mutex> hold(g_observer_lock);
  if (g_observer) g_observer(event);
}

}  // namespace kv
