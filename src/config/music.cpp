#include "config/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/launcher.h"
#include "base/param_text.h"
#include "config/audio_device.h"
#include "content/worker_queue.h"
#include "platform/atomic_file.h"
#include "platform/text_util.h"

namespace kv {

namespace {

const char* const kTrackFiles[kMp3Tracks] = {
    "Korvane01", "Zozavora01", "Korvane12", "Korvane07", "Korvane10", "Suspense01", "Suspense03",
    "Korvane09", "Korvane02",  "Korvane13", "Korvane04", "Korvane15", "Korvane14", "Korvane16",
    "Suspense02", "Korvane03", "Korvane08", "Zozavora02", "Korvane05", "Zozavora04", "Korvane11",
    "Korvane06", "Zozavora03", "Korvane17", "Zozavora05", "Suspense05", "Suspense07"};

constexpr size_t kMp3FileMax = 64u << 20;

struct Music {
  std::mutex lock;
  bool enabled = false, initialised = false, playing = false, paused = false, cd_valid = false;
  int track_count = 0, current_track = 0;
  bool looping = false;
  float volume = 1;  // mirror of bgmvolume: 0 or 1
  unsigned char remap[kRemapEntries] = {};
  double cd_start = 0, pause_time = 0;
  float cd_length = 0;
  bool stream_mode = false, stream_was_playing = false, resume_after_reacquire = false;
  std::string mp3_title;
  int mp3_track = 0;
  bool mp3_loop = false;
  int mp3_volume = 100;
  bool menu_pause = false;
  bool driver = false;
  Mix_Music* stream = nullptr;
  std::string stream_bytes;  // the file the stream plays from
  std::string kept_bytes;    // the stream's file while the driver is released
  // Counts every stop and shutdown: a track read without the lock is only
  // played if nothing stopped the music meanwhile.
  uint64_t generation = 0;
  std::atomic<int> reads{0};  // play requests running (they read without the lock)
};

Music& M() {
  static Music m;
  return m;
}

EngineInterface* (*g_engine)() = nullptr;
EngineInterface* Eng() { return g_engine ? g_engine() : nullptr; }

double Clock() {
  EngineInterface* e = Eng();
  if (e && e->Clock) return e->Clock();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ClearTimers(Music& m) {
  m.cd_start = 0;
  m.cd_length = 0;
}

// --- the CD side: this platform has no CD drive -----------------------------
bool CdOpen() { return true; }
// Reports success but no disc, which is what sends PlayRequest on to the MP3 files.
bool CdMediaPresent(bool* present) {
  *present = false;
  return true;
}
bool CdPlayTrack(int) { return false; }

// --- the stream side ------------------------------------------------------------

// An MP3 file as it arrives from the game data or a mod: an optional ID3v2
// tag whose size lies inside the file, then an MPEG audio frame header.
bool LooksLikeMp3(const std::string& f) {
  size_t at = 0;
  if (f.size() >= 10 && f.compare(0, 3, "ID3") == 0) {
    for (int i = 6; i < 10; ++i)
      if (uint8_t(f[size_t(i)]) & 0x80) return false;
    size_t tag = (size_t(uint8_t(f[6])) << 21) | (size_t(uint8_t(f[7])) << 14) | (size_t(uint8_t(f[8])) << 7) |
                 size_t(uint8_t(f[9]));
    // Skips the 10-byte header, the tag and, if flag 0x10 is set, a 10-byte footer. Tag sizes
    // carry seven bits per byte: 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the audio must start at
    // 267.
    at = 10 + tag + ((uint8_t(f[5]) & 0x10) ? 10 : 0);
  }
  if (at > f.size() || f.size() - at < 4) return false;
  const uint8_t b1 = uint8_t(f[at + 1]), b2 = uint8_t(f[at + 2]);
  // After eleven set sync bits, the values the MPEG header reserves or forbids are refused:
  // version 1, layer 0, bitrate index 15 and sample rate index 3.
  return uint8_t(f[at]) == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
         (b2 >> 4) != 15 && ((b2 >> 2) & 3) != 3;
}

bool StartDriver(Music& m) {
  m.driver = OpenAudioDevice();
  return m.driver;
}

void CloseStream(Music& m) {
  if (!m.stream) return;
  // The stream reads straight from stream_bytes, so it is halted and freed before the buffer is
  // cleared.
  Mix_HaltMusic();
  Mix_FreeMusic(m.stream);
  m.stream = nullptr;
  m.stream_bytes.clear();
  NotifyAudio("music stop");
}

void ApplyVolume(Music& m) {
  if (m.stream) Mix_VolumeMusic(m.mp3_volume * MIX_MAX_VOLUME / 127);
}

// Reads track n's file; called without the lock, so the engine's frame (which
// takes it for the console's music commands) never waits for the disk. A
// file larger than kMp3FileMax is refused by its size, before it is read.
bool ReadTrack(int n, std::string* bytes) {
  const std::string path = Mp3TrackPath(n);
  if (path.empty()) return false;
  bool too_large = false;
  const bool read = ReadFileUpTo(Launcher().base_dir + "/" + path, *bytes, kMp3FileMax, &too_large);
  if (!read && !too_large) return false;  // no such track: nothing
  if (too_large || !LooksLikeMp3(*bytes)) {
    std::fprintf(stderr, "Korvane: %s is not an MP3 file; it is not played\n", path.c_str());
    bytes->clear();
    return false;
  }
  return true;
}

bool OpenStream(Music& m, int n, std::string bytes) {
  if (!m.driver && !StartDriver(m)) return false;
  CloseStream(m);
  const std::string path = Mp3TrackPath(n);
  if (path.empty() || bytes.empty()) return false;
  m.stream_bytes = std::move(bytes);
  SDL_RWops* rw = SDL_RWFromConstMem(m.stream_bytes.data(), int(m.stream_bytes.size()));
  m.stream = rw ? Mix_LoadMUSType_RW(rw, MUS_MP3, 1) : nullptr;
  if (!m.stream) {
    std::fprintf(stderr, "Korvane: %s cannot be played: %s\n", path.c_str(), Mix_GetError());
    m.stream_bytes.clear();
    return false;
  }
  m.mp3_title = path;
  return true;
}

bool PlayMp3(Music& m, int n, bool loop, std::string bytes);
void Pause(Music& m);

bool PlayMp3(Music& m, int n, bool loop, std::string bytes) {
  if (n < 2 || n > m.track_count) return false;
  if (!OpenStream(m, n, std::move(bytes))) return false;
  ApplyVolume(m);
  if (Mix_PlayMusic(m.stream, loop ? -1 : 1) != 0) {
    CloseStream(m);
    return false;
  }
  NotifyAudio("music play " + m.mp3_title);
  m.stream_mode = true;
  m.stream_was_playing = true;
  m.mp3_track = n;
  m.mp3_loop = loop;
  ClearTimers(m);
  m.looping = loop;
  m.current_track = n;
  m.playing = true;
  if (m.volume == 0) Pause(m);
  return true;
}

// Restores the full MP3 track count; cd_valid stays false because no disc is found, so PlayRequest
// goes on to PlayMp3.
void DiscCheck(Music& m) {
  m.cd_valid = false;
  m.track_count = kMp3Tracks;
  bool present = false;
  if (!CdMediaPresent(&present) || !present) return;
}

void Stop(Music& m) {
  ++m.generation;
  if (!m.enabled || !(m.playing || m.paused)) return;
  m.playing = m.paused = false;
  CloseStream(m);
  ClearTimers(m);
}

void Pause(Music& m) {
  if (!m.enabled || !m.playing) return;
  if (m.stream) {
    Mix_PauseMusic();
    NotifyAudio("music pause");
  }
  m.paused = m.playing;
  m.playing = false;
  m.pause_time = Clock();
}

void Resume(Music& m) {
  if (!m.enabled || !(m.cd_valid || m.stream_mode) || !m.paused) return;
  if (m.stream) {
    Mix_ResumeMusic();
    NotifyAudio("music resume");
    m.playing = true;
    m.paused = false;
    return;
  }
  if (!CdPlayTrack(m.current_track)) {
    ClearTimers(m);
    return;
  }
  m.playing = true;
  m.paused = false;
  m.cd_start += Clock() - m.pause_time;
  m.pause_time = 0;
}

void SetMp3Volume(Music& m, int v) {
  v = v < 0 ? 0 : v > 127 ? 127 : v;
  // MusicUpdate calls this on each frame while music is enabled, so an unchanged value ends here
  // and sends no notification. The comparison follows the clamping: 150 and 127 both count as 127.
  if (v == m.mp3_volume) return;
  m.mp3_volume = v;
  if (m.stream) {
    ApplyVolume(m);
    NotifyAudio("music volume " + std::to_string(v));
  }
}

// --- queued requests (worker thread) ------------------------------------------

intptr_t Arg(void* p) { return reinterpret_cast<intptr_t>(p); }
// Requests carry two void pointers; small integers travel inside the pointer values, so nothing is
// allocated or freed for them.
void* ArgOf(intptr_t v) { return reinterpret_cast<void*>(v); }

void PlayCd(Music& m, int c, bool loop) {
  if (!CdPlayTrack(c)) return;
  ClearTimers(m);
  m.cd_start = Clock();
  m.current_track = c;
  m.playing = true;
  m.looping = loop;
  if (m.volume == 0) Pause(m);
}

// Reads track n without the lock and plays it unless the music was stopped
// (or switched off) meanwhile.
void PlayMp3Unlocked(int n, bool loop, uint64_t generation) {
  Music& m = M();
  std::string bytes;
  if (!ReadTrack(n, &bytes)) return;
  std::lock_guard<std::mutex> hold(m.lock);
  if (!m.enabled || m.generation != generation || m.playing) return;
  PlayMp3(m, n, loop, std::move(bytes));
}

void PlayRequest(void* track_arg, void* loop_arg) {
  Music& m = M();
  // From before the lock is taken to the end, so that a wait for the music
  // work never slips in between the two halves.
  struct Running {
    std::atomic<int>& n;
    explicit Running(std::atomic<int>& c) : n(c) { n.fetch_add(1); }
    ~Running() { n.fetch_sub(1); }
  } running(m.reads);
  int c = 0;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.enabled) return;
    const intptr_t t = Arg(track_arg);
    // The track number comes from the console: only the table's own entries are read.
    if (t < 0 || t >= kRemapEntries) return;
    c = m.remap[t];
    if (c == 0 || c > m.track_count) return;
    if (m.playing) {
      if (c == m.current_track) return;
      Stop(m);
    }
    if (m.cd_valid || (DiscCheck(m), m.cd_valid)) {
      PlayCd(m, c, Arg(loop_arg) != 0);
      return;
    }
    generation = m.generation;
  }
  PlayMp3Unlocked(c, Arg(loop_arg) != 0, generation);
}


void StopRequest(void*, void*) {
  std::lock_guard<std::mutex> hold(M().lock);
  Stop(M());
}
void PauseRequest(void*, void*) {
  std::lock_guard<std::mutex> hold(M().lock);
  Pause(M());
}
void ResumeRequest(void*, void*) {
  std::lock_guard<std::mutex> hold(M().lock);
  Resume(M());
}
void DiscCheckRequest(void*, void*) {
  std::lock_guard<std::mutex> hold(M().lock);
  DiscCheck(M());
}
void DoorRequest(void*, void*) {}  // no drive door to open or close
void EndOfTrackRequest(void*, void*) {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  // A stream played once ends as a disc track does: nothing plays any more,
  // and the same track can be played again. (A looping stream never ends.)
  if (m.playing && m.stream && !Mix_PlayingMusic()) {
    m.playing = false;
    CloseStream(m);
    return;
  }
  if (!m.playing || m.cd_length == 0 || m.cd_start == 0) return;
  if (Clock() - m.cd_start >= double(m.cd_length) + 2.0) {
    m.playing = false;
    if (m.looping) QueueWork(PlayRequest, ArgOf(m.current_track), ArgOf(1));
  }
}
void MenuPauseRequest(void*, void*) {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.enabled && m.playing) {
    m.menu_pause = true;
    Pause(m);
  }
}
void MenuResumeRequest(void*, void*) {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  if (!m.menu_pause) return;
  m.menu_pause = false;
  Resume(m);
}

void Print(std::string* printed, const std::string& text) {
  if (printed) {
    *printed += text;
    return;
  }
  EngineInterface* e = Eng();
  if (e && e->ConsolePrint) e->ConsolePrint("%s", text.c_str());
}

int Number(const std::string& s) { return int(std::strtol(s.c_str(), nullptr, 10)); }

}  // namespace

std::string Mp3TrackPath(int track) {
  if (track < 2 || track > kMp3Tracks + 1) return {};
  // The table starts at track 2: track 2 gives entry 0, Korvane01, and track 28 gives entry 26,
  // Suspense07.
  return std::string("tessaly/media/") + kTrackFiles[track - 2] + ".mp3";
}

void SetMusicEngine(EngineInterface* (*engine)()) { g_engine = engine; }

void MusicStartup() {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  m.mp3_volume = 100;
  m.stream_mode = m.stream_was_playing = m.resume_after_reacquire = false;
  m.mp3_title.clear();
  m.mp3_track = 0;
  m.mp3_loop = false;
  if (FindSwitch("-nocdaudio")) return;
  ClearTimers(m);
  if (!CdOpen()) return;
  for (int i = 0; i < kRemapEntries; ++i) m.remap[i] = static_cast<unsigned char>(i);
  m.initialised = true;
  m.enabled = true;
  DiscCheck(m);
  // The sound device is opened by the first track or interface sound that
  // needs it, not here: opening it loads the sound libraries (SDL_mixer and
  // its codecs, some 4 MB resident), which a launcher that plays nothing
  // never needs. A device that cannot be opened then fails each stream, as
  // one that failed here would.
  if (m.track_count == 0) m.track_count = kMp3Tracks;
}

void MusicShutdown() {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  ++m.generation;
  m.kept_bytes.clear();
  CloseStream(m);
  m.playing = m.paused = false;
  m.enabled = m.initialised = false;
  m.driver = false;
}

void MusicPlay(int track, int loop) { QueueWork(PlayRequest, ArgOf(track), ArgOf(loop ? 1 : 0)); }
void MusicPause() { QueueWork(PauseRequest, nullptr, nullptr); }
void MusicResume() { QueueWork(ResumeRequest, nullptr, nullptr); }
void MusicMenuPause() { QueueWork(MenuPauseRequest, nullptr, nullptr); }
void MusicMenuResume() { QueueWork(MenuResumeRequest, nullptr, nullptr); }

void MusicUpdate() {
  Music& m = M();
  EngineInterface* e = Eng();
  float mp3 = 0.8f;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.enabled) return;
    if (e && e->VariableNumber) {
      // Writing the new state back to bgmvolume makes it agree with volume again, so one change
      // toggles once. With volume 1, a console value of 5 turns the music off and stores 0; with
      // volume 0, a value of 3 turns it on and stores 1.
      int bgm = e->VariableNumber("bgmvolume");
      // Any change of the console value toggles the music on or off.
      if (float(bgm) != m.volume) {
        if (m.volume == 0) {
          if (e->SetVariableNumber) e->SetVariableNumber("bgmvolume", 1.0f);
          m.volume = 1;
          QueueWork(ResumeRequest, nullptr, nullptr);
        } else {
          if (e->SetVariableNumber) e->SetVariableNumber("bgmvolume", 0.0f);
          m.volume = 0;
          QueueWork(PauseRequest, nullptr, nullptr);
        }
      }
    }
    if (e && e->VariableText) {
      const char* text = e->VariableText("MP3Volume");
      if (text && *text) mp3 = float(std::atof(text));
    }
    // MP3Volume is a fraction: the default 0.8 becomes int(101.6) = 101, and SetMp3Volume limits
    // results outside 0 to 127.
    SetMp3Volume(m, int(mp3 * 127));
  }
  QueueWork(EndOfTrackRequest, nullptr, nullptr);
}

void MusicReleaseDriver() {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  m.stream_was_playing = m.playing;
  if (m.playing && m.stream) {
    m.resume_after_reacquire = true;
    // Kept, so that taking the driver back never reads the file under the lock.
    m.kept_bytes = std::move(m.stream_bytes);
  }
  CloseStream(m);
  CloseAudioDevice();
  m.driver = false;
}

void MusicReacquireDriver() {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  StartDriver(m);
  if (m.stream_was_playing && m.resume_after_reacquire) {
    m.resume_after_reacquire = false;
    PlayMp3(m, m.mp3_track, m.mp3_loop, std::move(m.kept_bytes));
  }
  m.kept_bytes.clear();
}

void RunCdCommand(const std::vector<std::string>& args, std::string* printed) {
  if (args.size() < 2) return;
  Music& m = M();
  const std::string& action = args[1];
  auto is = [&](const char* word) { return EqualNoCase(action, word); };
  auto track_arg = [&] { return args.size() > 2 ? Number(args[2]) : 0; };
  if (is("play") || is("loop")) {
    QueueWork(PlayRequest, ArgOf(track_arg()), ArgOf(is("loop") ? 1 : 0));
    return;
  }
  if (is("stop")) QueueWork(StopRequest, nullptr, nullptr);
  else if (is("pause")) QueueWork(PauseRequest, nullptr, nullptr);
  else if (is("resume")) QueueWork(ResumeRequest, nullptr, nullptr);
  else if (is("close")) QueueWork(DoorRequest, nullptr, nullptr);
  if (is("stop") || is("pause") || is("resume") || is("close")) return;
  if (is("mp3track")) {
    // At once, but the file is read with the lock free.
    if (args.size() < 3) return;
    const int n = Number(args[2]);
    uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> hold(m.lock);
      if (n < 1 || n > m.track_count) return;
      generation = m.generation;
    }
    std::string bytes;
    if (!ReadTrack(n + 1, &bytes)) return;
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.generation != generation || !PlayMp3(m, n + 1, false, std::move(bytes))) return;
    ClearTimers(m);
    m.playing = true;
    m.current_track = n + 1;
    m.looping = false;
    return;
  }

  std::lock_guard<std::mutex> hold(m.lock);
  if (is("on")) {
    m.enabled = true;
  } else if (is("off")) {
    // Stopped here: a queued stop would find the music already disabled and leave it playing.
    Stop(m);
    m.enabled = false;
  } else if (is("reset")) {
    m.enabled = true;
    if (m.playing) QueueWork(StopRequest, nullptr, nullptr);
    for (int i = 0; i < kRemapEntries; ++i) m.remap[i] = static_cast<unsigned char>(i);
    QueueWork(DiscCheckRequest, nullptr, nullptr);
  } else if (is("remap")) {
    // Entries 1..99 only: further numbers are ignored.
    for (size_t i = 2; i < args.size() && i - 1 < size_t(kRemapEntries); ++i)
      m.remap[i - 1] = static_cast<unsigned char>(Number(args[i]) & 255);
  } else if (is("mp3info")) {
    Print(printed, "Current MP3 Title: " + m.mp3_title + "\n");
    Print(printed, "Current MP3 Track: " + std::to_string(m.mp3_track) + "\n");
    Print(printed, "Current MP3 Volume: " + std::to_string(m.mp3_volume) + "\n");
  } else if (is("eject")) {
    if (m.playing) QueueWork(StopRequest, nullptr, nullptr);
    QueueWork(DoorRequest, nullptr, nullptr);
    m.cd_valid = false;
  } else if (is("info")) {
    Print(printed, std::to_string(m.track_count) + " tracks\n");
    if (m.playing)
      Print(printed, std::string("Currently ") + (m.looping ? "looping" : "playing") + " track " +
                         std::to_string(m.current_track) + "\n");
    else if (m.paused)
      Print(printed, std::string("Paused ") + (m.looping ? "looping" : "playing") + " track " +
                         std::to_string(m.current_track) + "\n");
    char volume[64];
    std::snprintf(volume, sizeof volume, "Volume is %f\n", double(m.volume));
    Print(printed, volume);
  }
}

void MusicCdCommand() {
  EngineInterface* e = Eng();
  if (!e || !e->CommandArgCount || !e->CommandArg) return;
  std::vector<std::string> args;
  const int n = e->CommandArgCount();
  // 128 words leave room for "cd", "remap" and all 99 entries. A null argument becomes an empty
  // string, so the later ones keep their positions.
  for (int i = 0; i < n && i < 128; ++i) {
    const char* a = e->CommandArg(i);
    args.emplace_back(a ? a : "");
  }
  RunCdCommand(args);
}

MusicSnapshot MusicState() {
  Music& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  MusicSnapshot s;
  s.enabled = m.enabled;
  s.playing = m.playing;
  s.paused = m.paused;
  s.cd_valid = m.cd_valid;
  s.stream_mode = m.stream_mode;
  s.looping = m.looping;
  s.track_count = m.track_count;
  s.current_track = m.current_track;
  s.mp3_track = m.mp3_track;
  s.mp3_volume = m.mp3_volume;
  s.mp3_title = m.mp3_title;
  std::copy(std::begin(m.remap), std::end(m.remap), std::begin(s.remap));
  return s;
}

bool WaitForMusicWork(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 5) {
    if (PendingWork() == 0 && M().reads.load() == 0) {
      // The last request may still be running: taking the lock waits for it.
      std::lock_guard<std::mutex> hold(M().lock);
      if (M().reads.load() == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace kv
