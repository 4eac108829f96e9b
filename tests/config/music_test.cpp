/*
 * Runs the music and interface-sound code end to end on small generated files. Commands go in
 * through RunCdCommand, a worker thread carries out music work, and results are read back from
 * MusicState() and from the event strings an audio observer records. Because the worker runs
 * beside the test, the helpers wait for its queue before a result is judged. The fixture starts
 * the worker after everything it may touch is ready and stops it before that is taken away.
 */
#include "config/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "config/audio_device.h"
#include "config/interface_sound.h"
#include "config_fixture.h"
#include "content/worker_queue.h"
#include "platform/optional_libs.h"

namespace kv {
namespace {

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono): a real, tiny MP3.
std::string SilentMp3() {
  // The length comes from the layer III rule 144 × 128000 / 44100 = 417.96, rounded down because
  // the header asks for no padding byte. With another length the next header would not be where a
  // decoder looks for it.
  std::string frame(417, '\0');
  frame[0] = char(0xFF);
  frame[1] = char(0xFB);
  frame[2] = char(0x90);
  frame[3] = char(0xC0);
  std::string file;
  // A frame holds 1152 samples, so 40 of them last 40 × 1152 / 44100 = about 1.04 seconds.
  for (int i = 0; i < 40; ++i) file += frame;
  return file;
}

// Eight samples of silence: 8-bit mono PCM at 22,050 Hz.
std::string TinyWav() {
  std::string wav = "RIFF";
  // The explicit lengths keep the zero bytes, which would otherwise end the strings early. The
  // RIFF size 0x2c is 44: 4 for WAVE, 8 + 16 for the format chunk and 8 + 8 for the data chunk.
  wav += std::string("\x2c\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x22\x56\0\0\x01\0\x08\0", 20);
  // Unsigned 8-bit samples rest at 0x80, so silence is not zero here.
  wav += "data" + std::string("\x08\0\0\0", 4) + std::string(8, char(0x80));
  return wav;
}

class MusicTest : public test::ConfigTest {
 protected:
  void SetUp() override {
    // Tests hear nothing: SDL's dummy driver stands for the sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ConfigTest::SetUp();
    // Entries 2 to 5 get a playable file. Entry 7 gets none, and NumbersOutOfRangeDoNothing relies
    // on that.
    for (int track : {2, 3, 4, 5}) dir.Write(Mp3TrackPath(track), SilentMp3());
    dir.Write(Mp3TrackPath(6), "ID3\x03\0\0\0\0\0\x05" "abcde" "not a frame");
    // The observer may be called on the worker thread, hence the lock around the shared list.
    SetAudioObserver([this](const std::string& e) {
      std::lock_guard<std::mutex> hold(lock);
      events.push_back(e);
    });
    // Started last, so that the files and the observer are in place before MusicStartup can run.
    StartWorkerThread(MusicStartup);
  }
  // The worker stops first so that no queued work runs during the shutdown. The observer holds
  // `this`, so it must be removed before the fixture goes away, but after the calls that may still
  // report events.
  void TearDown() override {
    StopWorkerThread();
    MusicShutdown();
    CloseAudioDevice();
    SetAudioObserver(nullptr);
    ConfigTest::TearDown();
  }
  // Waits (bounded) for the worker to bring the state to what `done` wants.
  bool WaitFor(const std::function<bool(const MusicSnapshot&)>& done) {
    // The sleeps add up to 400 × 5 ms = 2 seconds at most. The queue must be empty as well, so a
    // state that pending work is about to change is not accepted.
    for (int i = 0; i < 400; ++i) {
      if (PendingWork() == 0 && done(MusicState())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void Cd(std::vector<std::string> words) {
    words.insert(words.begin(), "cd");
    RunCdCommand(words);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(WaitForMusicWork(2000));
  }
  // Returns a copy, so callers can search it without the lock while new events arrive.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(lock);
    return events;
  }
  // Matches a whole event string at any position, so it says nothing about order or count.
  bool Saw(const std::string& e) {
    auto v = Events();
    return std::find(v.begin(), v.end(), e) != v.end();
  }

  std::mutex lock;
  std::vector<std::string> events;
};

TEST_F(MusicTest, PlayStopAndTheNoDiscPath) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  EXPECT_EQ(MusicState().track_count, 27);
  EXPECT_FALSE(MusicState().cd_valid);
  Cd({"play", "2"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing && s.current_track == 2; }));
  EXPECT_TRUE(Saw("music play tessaly/media/Korvane01.mp3"));
  EXPECT_TRUE(MusicState().stream_mode);

  Cd({"play", "2"});  // already playing: nothing
  Cd({"play", "3"});  // another track stops the first
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.current_track == 3; }));
  EXPECT_TRUE(Saw("music stop"));
  EXPECT_TRUE(Saw("music play tessaly/media/Zozavora01.mp3"));

  std::string printed;
  // Called directly because the printed text is wanted, which the Cd helper does not pass on.
  RunCdCommand({"cd", "info"}, &printed);
  EXPECT_NE(printed.find("27 tracks\nCurrently playing track 3\n"), std::string::npos);

  Cd({"stop"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return !s.playing; }));
  // The mp3track number counts from 1 while the entries start at 2, so number n plays entry n + 1.
  Cd({"mp3track", "1"});  // at once: entry 2
  EXPECT_TRUE(MusicState().playing);
  EXPECT_EQ(MusicState().current_track, 2);
}

TEST_F(MusicTest, AStreamPlayedOnceEndsAndCanBePlayedAgain) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  Cd({"play", "2"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing; }));
  // The track lasts about a second; the engine's frames look for its end.
  bool ended = false;
  // MusicUpdate has to be called in the loop, since the end of a track is noticed there. The
  // sleeps allow about 3 seconds for a track of one.
  for (int i = 0; i < 300 && !ended; ++i) {
    MusicUpdate();
    ASSERT_TRUE(WaitForMusicWork(2000));
    ended = !MusicState().playing;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended);
  std::string printed;
  RunCdCommand({"cd", "info"}, &printed);
  EXPECT_EQ(printed.find("Currently"), std::string::npos) << printed;
  const auto before = Events();
  // Counting the earlier starts proves that the second command really starts the track again; Saw
  // would be satisfied by the first start.
  const auto plays = std::count(before.begin(), before.end(), "music play tessaly/media/Korvane01.mp3");
  Cd({"play", "2"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing; }));
  auto after = Events();
  EXPECT_EQ(std::count(after.begin(), after.end(), "music play tessaly/media/Korvane01.mp3"), plays + 1);
}

TEST_F(MusicTest, NumbersOutOfRangeDoNothing) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  // 28 is one past the 27 tracks, 300 would become 44 if cut to a byte, and 99999999999 does not
  // fit in 32 bits.
  for (const char* n : {"28", "300", "-1", "100", "99999999999", "x", "0"}) {
    Cd({"play", n});
    Cd({"loop", n});
    Cd({"mp3track", n});
  }
  Cd({"play", "7"});  // no such file
  Cd({"play", "6"});  // not an MP3
  Cd({"play"});
  EXPECT_FALSE(MusicState().playing);

  // remap writes entries 1..99 and no further, however many numbers come.
  std::vector<std::string> words = {"remap"};
  // The values run from 300 to 449. Entry 1 takes 300 and entry 99 takes 398, kept as their low
  // bytes 44 and 142; the remaining 51 values must be dropped.
  for (int i = 0; i < 150; ++i) words.push_back(std::to_string(i + 300));
  Cd(words);
  MusicSnapshot s = MusicState();
  EXPECT_EQ(s.remap[0], 0);
  EXPECT_EQ(s.remap[1], (300) & 255);
  EXPECT_EQ(s.remap[99], (398) & 255);
  Cd({"reset"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.remap[99] == 99; }));

  // Maps track 1 to 3 and track 2 to 4, so the current track reported below is the mapped number,
  // not the one typed.
  Cd({"remap", "3", "4"});
  Cd({"play", "1"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing && s.current_track == 3; }));
  Cd({"play", "2"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.current_track == 4; }));
  EXPECT_TRUE(Saw("music play tessaly/media/Korvane12.mp3"));
}

TEST_F(MusicTest, PauseResumeAndTheMenu) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  Cd({"loop", "5"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing && s.looping; }));
  MusicMenuPause();
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.paused && !s.playing; }));
  EXPECT_TRUE(Saw("music pause"));
  MusicMenuResume();
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing; }));
  EXPECT_TRUE(Saw("music resume"));
  MusicReleaseDriver();
  // Releasing the driver closes the device but must keep the track. The state is read right after
  // MusicReacquireDriver without waiting, so playback has to be back when that call returns.
  EXPECT_FALSE(AudioDeviceOpen());
  MusicReacquireDriver();
  EXPECT_TRUE(MusicState().playing);
  EXPECT_EQ(MusicState().mp3_track, 5);
  Cd({"off"});
  Cd({"play", "2"});  // music off: nothing
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return !s.playing; }));
  EXPECT_FALSE(MusicState().enabled);
}

// Start-up leaves the sound device (and the sound libraries) alone; the
// first interface sound or track opens it.
TEST_F(MusicTest, TheSoundDeviceOpensWithTheFirstSoundOrTrack) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  EXPECT_FALSE(AudioDeviceOpen());
  const std::string wav = TinyWav();
  dir.Write("media/launch_select2.wav", wav);
  PlayInterfaceSoundById(1);
  EXPECT_TRUE(AudioDeviceOpen());
  EXPECT_TRUE(OptionalLibraryLoaded(OptionalLibrary::kMixer));
  // Closed again so that the track, not the earlier sound, is what opens the device the second
  // time.
  CloseAudioDevice();
  ASSERT_FALSE(AudioDeviceOpen());
  Cd({"play", "2"});
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.playing; }));
  EXPECT_TRUE(AudioDeviceOpen());
  EXPECT_TRUE(Saw("music play tessaly/media/Korvane01.mp3"));
}

// Files above their bound are refused by their size: a sparse gibibyte is
// never read (nor held) whole.
TEST_F(MusicTest, OversizedTracksAndSoundsAreRefusedUnread) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  // Growing the file keeps its valid MP3 start, so the size is the reason left for refusing it.
  std::filesystem::resize_file(dir.Write(Mp3TrackPath(7), SilentMp3()), 1ull << 30);
  std::filesystem::resize_file(dir.Write("media/launch_select2.wav", "RIFF"), 1ull << 30);
  testing::internal::CaptureStderr();
  Cd({"play", "7"});
  // Entry 7 again, reached as 6 + 1 through the other command.
  Cd({"mp3track", "6"});
  PlayInterfaceSoundById(1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(MusicState().playing);
  EXPECT_NE(said.find("Suspense01.mp3 is not an MP3 file"), std::string::npos) << said;
  EXPECT_NE(said.find("launch_select2.wav refused: too large"), std::string::npos) << said;
  EXPECT_TRUE(Events().empty());
}

TEST_F(MusicTest, InterfaceSoundsPlayAndDamagedOnesAreRefused) {
  ASSERT_TRUE(WaitFor([](const MusicSnapshot& s) { return s.enabled; }));
  const std::string wav = TinyWav();
  dir.Write("media/launch_select2.wav", wav);
  std::string bad = wav;
  // Offset 34 is the low byte of the bits-per-sample field: 12 bytes of RIFF header, 8 of chunk
  // header and 14 of earlier format fields.
  bad[34] = 4;  // four bits per sample
  dir.Write("media/launch_glow1.wav", bad);
  PlayInterfaceSoundById(1);
  PlayInterfaceSoundById(4);
  PlayInterfaceSoundById(3);  // no such file
  StopInterfaceSound();
  // Comparing the whole list also proves that the damaged and the missing sound reported nothing.
  EXPECT_EQ(Events(), (std::vector<std::string>{"sound launch_select2", "sound stop"}));
  EXPECT_STREQ(InterfaceSoundName(42), "launch_deny1");
}

}  // namespace
}  // namespace kv
