// Background music: the numbered tracks the engine asks for, played from
// MP3 files (there is no CD audio on this platform), and the console
// command "cd". Music work runs on the launcher's worker thread; the state
// it shares with the interface thread is guarded by one lock.
#pragma once
#include <string>
#include <vector>

#include "engine/engine_api.h"

namespace kv {

inline constexpr int kRemapEntries = 100;
inline constexpr int kMp3Tracks = 27;

// The MP3 file of a track number (2..28), "" for any other.
std::string Mp3TrackPath(int track);

// Hands the music, interface sound and profile entry points to the engine's
// services (before FillEngineServices).
void InstallEngineSoundServices();

// Where the music code finds the engine's interface table (console
// arguments, printing, variables, the clock). Null: no engine.
void SetMusicEngine(EngineInterface* (*engine)());

// Start-up: the first thing the worker thread runs ("-nocdaudio" leaves
// music off).
void MusicStartup();
// The end of the process, after the worker has been stopped: closes the stream.
void MusicShutdown();

// Engine services.
void MusicPlay(int track, int loop);  // queued
void MusicPause();                    // queued
void MusicResume();                   // queued
void MusicUpdate();                   // every engine frame
void MusicReleaseDriver();
void MusicReacquireDriver();
// The engine's "cd" command: its arguments come from the engine.
void MusicCdCommand();
// The same with the words given (args[0] is "cd"); what it prints goes to `print`.
void RunCdCommand(const std::vector<std::string>& args, std::string* printed = nullptr);

// The host: the menu replaced a running game / the game is re-entered.
void MusicMenuPause();
void MusicMenuResume();

// A copy of the state for tests and the audio dialog.
struct MusicSnapshot {
  bool enabled = false, playing = false, paused = false, cd_valid = false, stream_mode = false, looping = false;
  int track_count = 0, current_track = 0, mp3_track = 0, mp3_volume = 0;
  std::string mp3_title;
  unsigned char remap[kRemapEntries] = {};
};
MusicSnapshot MusicState();
// Waits (bounded) until the worker has run every queued request.
bool WaitForMusicWork(int timeout_ms);

}  // namespace kv
