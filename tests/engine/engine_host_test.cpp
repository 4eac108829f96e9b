// The host loop against a scripted engine table (no module loaded).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_keys.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {
namespace {

// State shared by a test and the free functions below. Tests fill the queues and results; the
// functions take from them and record what the host passed in. An empty queue is valid and gives a
// steady default.
struct Script {
  std::deque<int> returns;          // states Frame returns, in order
  std::deque<double> clock;         // Clock readings
  std::vector<float> frame_times;
  std::vector<int> told;            // SetEngineState calls
  std::string commands;
  int launcher_shown = 0;
  int result = 0;
  ClientStatus status{};
  bool status_ok = true;
};
// Points at the running test's script_. SetUp sets it and TearDown clears it, so the scripted
// functions and the menu hook may run only between the two.
Script* g;

// Takes one state per call. With the queue empty it echoes the state it was given, so the host
// stays where it is. Each call adds an entry to frame_times, whose size therefore counts the
// frames really run.
int ScriptFrame(float t, int state, int* result) {
  g->frame_times.push_back(t);
  *result = g->result;
  if (g->returns.empty()) return state;
  int s = g->returns.front();
  g->returns.pop_front();
  return s;
}
// A test that scripts no clock sees time stand still at 0.0.
double ScriptClock() {
  if (g->clock.empty()) return 0.0;
  double t = g->clock.front();
  g->clock.pop_front();
  return t;
}
void ScriptState(int s) { g->told.push_back(s); }
void ScriptCommand(const char* text) { g->commands += text; }
// The record is filled in even when the answer is 0, so a test can pair a failed query with data
// that would otherwise count.
int ScriptStatus(ClientStatus* r, int) {
  *r = g->status;
  return g->status_ok ? 1 : 0;
}

class HostLoop : public testing::Test {
 protected:
  void SetUp() override {
    g = &script_;
    ResetEngineHost();
    Launcher() = LauncherValues{};
    Launcher().video.windowed = 1;
    SetParamText("korvane");
    // The default table goes in first and the scripted entries replace five of its members; in the
    // other order the copy would overwrite them.
    CopyDefaultEngineTable();
    EngineInterface& e = Engine();
    e.Frame = ScriptFrame;
    e.Clock = ScriptClock;
    e.SetEngineState = ScriptState;
    e.ExecuteCommand = ScriptCommand;
    e.QueryClientStatus = ScriptStatus;
    HostHooks() = EngineHostHooks{};
    HostHooks().show_menu = [] { ++g->launcher_shown; };
    SetHostState(kStateFront);
  }
  // g is cleared last, because the scripted entries and the show_menu hook dereference it without
  // a check.
  void TearDown() override {
    ResetEngineHost();
    HostHooks() = EngineHostHooks{};
    g = nullptr;
  }
  Script script_;
};

TEST_F(HostLoop, StepBackShowsTheLauncherAndStopsUnforcedFrames) {
  // The 2 steps back and shows the launcher once. The third call never reaches ScriptFrame, so the
  // count stays at 2. The forced call does, finds the queue empty and echoes the current state 2;
  // after the resume the same echo gives 1.
  script_.returns = {1, 2};
  EXPECT_EQ(RunEngineFrame(0), 1);
  EXPECT_EQ(RunEngineFrame(0), 2);
  EXPECT_EQ(script_.launcher_shown, 1);
  EXPECT_EQ(RunEngineFrame(0), 0);  // behind the menu: no frame
  EXPECT_EQ(script_.frame_times.size(), 2u);
  EXPECT_EQ(RunEngineFrame(1), 2);  // forced
  EXPECT_EQ(script_.frame_times.size(), 3u);
  SetHostState(kStateFront);  // the menu's resume action
  EXPECT_EQ(RunEngineFrame(0), 1);
}

TEST_F(HostLoop, GraceKeepsTheEngineInFrontForFiveFrames) {
  // 4, then 2 two frames later: in front until five frames have passed.
  script_.returns = {4, 1, 2, 1, 1, 1, 1};
  std::vector<int> states;
  for (int i = 0; i < 7; ++i) states.push_back(RunEngineFrame(0));
  // Call 1 gets 4 but reports 1. The 2 that arrives in call 3 is held back, calls 4 and 5 still
  // report 1, and call 6 reports the step back. Call 7 is unforced and behind the menu, so it
  // gives 0.
  EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 1, 1, 2, 0}));
  EXPECT_EQ(script_.launcher_shown, 1);
  EXPECT_EQ(script_.told.front(), 1);
  EXPECT_EQ(script_.told.back(), 2);
}

TEST_F(HostLoop, StateFourWithoutStepBackStaysInFront) {
  // No 2 arrives during the five frames here, so nothing is held back and the grace simply runs
  // out.
  script_.returns = {4, 1, 1, 1, 1, 1, 2};
  std::vector<int> states;
  for (int i = 0; i < 7; ++i) states.push_back(RunEngineFrame(0));
  EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 1, 1, 1, 2}));  // grace over: 2 steps back at once
}

TEST_F(HostLoop, QuitStateShutsTheEngineDownAndAsksToQuit) {
  // No hook call would leave -1 here, so the 1 expected below proves that the hook ran.
  int quit_code = -1;
  HostHooks().quit_launcher = [&](int code) { quit_code = code; };
  script_.returns = {3};
  EXPECT_EQ(RunEngineFrame(0), 0);
  EXPECT_EQ(quit_code, 1);
  EXPECT_TRUE(HostFlags().quit_requested);
  EXPECT_EQ(GetEngineState(), 0);
  // The scripted entries are gone after the shutdown: no frame function is left and the clock is
  // the host's own.
  EXPECT_EQ(Engine().Frame, nullptr);  // default table
  EXPECT_EQ(Engine().Clock, &HostClock);
}

// The first frame (the clock's whole reading) and a resume (the stay in the
// menus) are bounded; a clock going back gives two hundredths.
TEST_F(HostLoop, FrameTimeIsBoundedAndNeverNegative) {
  // Each frame takes one reading. 10.0 is cut to 0.1; 9.0 lies before 10.0 and gives 0.02; 9.05
  // gives 0.05, measured from 9.0, so a backward reading still becomes the new reference; 600.0 is
  // cut to 0.1 again.
  script_.clock = {10.0, 9.0, 9.05, 600.0};
  for (int i = 0; i < 4; ++i) RunEngineFrame(0);
  ASSERT_EQ(script_.frame_times.size(), 4u);
  EXPECT_FLOAT_EQ(script_.frame_times[0], 0.1f);
  EXPECT_FLOAT_EQ(script_.frame_times[1], 0.02f);
  EXPECT_FLOAT_EQ(script_.frame_times[2], 0.05f);
  EXPECT_FLOAT_EQ(script_.frame_times[3], 0.1f);
}

TEST_F(HostLoop, ResultCodesSetRequestFlags) {
  // Code n sets request[n - 1], while result_code keeps the code itself. The empty queue keeps the
  // state in front, so all four unforced frames run.
  for (int code = 1; code <= 4; ++code) {
    script_.result = code;
    RunEngineFrame(0);
    EXPECT_TRUE(HostFlags().request[code - 1]) << code;
    EXPECT_EQ(HostFlags().result_code, code);
  }
}

TEST_F(HostLoop, InactiveFullScreenLauncherRunsNoFrames) {
  // Both conditions are needed: a windowed engine goes on running frames while the launcher is
  // inactive, as the focus tests show.
  Launcher().video.windowed = 0;
  HostFlags().app_active = false;
  EXPECT_EQ(RunEngineFrame(0), 0);
  EXPECT_TRUE(script_.frame_times.empty());
}

TEST_F(HostLoop, CloseMessageAsksToQuitExceptWhenQuitting) {
  // SDL reads this hint when its video part starts, so it has to be set before the window is
  // created. The offscreen driver needs no display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_TRUE(EnsureEngineWindowExists(false));
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(EngineWindow());
  SDL_PushEvent(&close);
  PumpEngineWindowEvents();
  EXPECT_EQ(script_.commands, "quit prompt\n");
  script_.commands.clear();
  // With the state already at quit, the same close event must add no second command. SDL_PushEvent
  // copies the event, so the one struct can be sent twice.
  Host().state = kStateQuit;
  SDL_PushEvent(&close);
  PumpEngineWindowEvents();
  EXPECT_EQ(script_.commands, "");
}

// Points at a vector local to the running test. RecordKey writes through it unchecked, so a test
// sets it before any input is pumped.
std::vector<std::pair<int, int>>* g_keys;
void RecordKey(int key, int down) { g_keys->push_back({key, down}); }
// -1 is no possible button mask, so it means that no call has arrived.
int g_buttons = -1;
void RecordButtons(int bits) { g_buttons = bits; }

TEST_F(HostLoop, EngineWindowInputBecomesEngineKeys) {
  std::vector<std::pair<int, int>> keys;
  g_keys = &keys;
  Engine().KeyEvent = RecordKey;
  Engine().MouseButtons = RecordButtons;
  ASSERT_TRUE(EnsureEngineWindowExists(false));
  const Uint32 id = SDL_GetWindowID(EngineWindow());
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = id;
  key.key.keysym.scancode = SDL_SCANCODE_KP_8;
  SDL_PushEvent(&key);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id;
  // A wheel turn has no release event of its own, so one step must produce both a press and a
  // release of key 239.
  wheel.wheel.y = -1;
  SDL_PushEvent(&wheel);
  SDL_Event other = key;
  other.key.windowID = id + 1000;  // not the engine's window
  SDL_PushEvent(&other);
  PumpEngineWindowEvents();
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{161, 1}, {239, 1}, {239, 0}}));

  // Mouse buttons only in full screen or with the windowed-mouse flag, and not while busy.
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.windowID = id;
  click.button.button = SDL_BUTTON_RIGHT;
  SDL_Event release = click;
  release.type = SDL_MOUSEBUTTONUP;
  // Without the flag, a windowed engine is told neither the press nor the release, and g_buttons
  // keeps its -1.
  Launcher().video.windowed_mouse = 0;
  SDL_PushEvent(&click);
  SDL_PushEvent(&release);
  PumpEngineWindowEvents();
  EXPECT_EQ(g_buttons, -1);
  Launcher().video.windowed_mouse = 1;
  SDL_PushEvent(&click);
  PumpEngineWindowEvents();
  EXPECT_EQ(g_buttons, 2);  // the right button's bit
  HostFlags().busy = true;
  SDL_PushEvent(&release);
  PumpEngineWindowEvents();
  EXPECT_EQ(g_buttons, 2);  // busy: not passed on
  HostFlags().busy = false;
  Launcher().video.windowed = 0;  // full screen passes buttons without the flag
  Launcher().video.windowed_mouse = 0;
  // The expected mask is 4 and not 6: the right button's release was not passed on while busy, yet
  // the button no longer counts as held.
  click.button.button = release.button.button = SDL_BUTTON_MIDDLE;
  SDL_PushEvent(&click);
  PumpEngineWindowEvents();
  EXPECT_EQ(g_buttons, 4);
  SDL_PushEvent(&release);
  PumpEngineWindowEvents();
  EXPECT_EQ(g_buttons, 0);
  g_keys = nullptr;
  g_buttons = -1;
}

TEST_F(HostLoop, SidewaysScrollIsNoWheelTurn) {
  std::vector<std::pair<int, int>> keys;
  g_keys = &keys;
  Engine().KeyEvent = RecordKey;
  ASSERT_TRUE(EnsureEngineWindowExists(false));
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = SDL_GetWindowID(EngineWindow());
  // y is still 0 from the initialisation, and only y makes a wheel key. The first event must
  // therefore leave no entry in keys.
  wheel.wheel.x = 1;  // sideways only
  SDL_PushEvent(&wheel);
  wheel.wheel.x = 0;
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling: the turn is the other way
  SDL_PushEvent(&wheel);
  PumpEngineWindowEvents();
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{kKeyWheelDown, 1}, {kKeyWheelDown, 0}}));
  g_keys = nullptr;
}

TEST_F(HostLoop, QuickClickReachesTheEngine) {
  // Press and release waiting in the same batch: the engine sees both.
  std::vector<int> seen;
  // Static, so that the lambda below can reach it without a capture; only a lambda without
  // captures converts to a plain function pointer.
  static std::vector<int>* sink;
  sink = &seen;
  Engine().MouseButtons = [](int bits) { sink->push_back(bits); };
  Launcher().video.windowed_mouse = 1;
  ASSERT_TRUE(EnsureEngineWindowExists(false));
  SDL_Event click{};
  click.button.windowID = SDL_GetWindowID(EngineWindow());
  // Left is 1, right is 2 and X2 is 16. The masks run 1, 1+2=3, 2 after left is released, 2+16=18,
  // 16 after right is released, then 0. Reading the buttons once per batch would show only the
  // final 0.
  const std::pair<Uint32, Uint8> steps[] = {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT},
                                            {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT},
                                            {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT},
                                            {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2},
                                            {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT},
                                            {SDL_MOUSEBUTTONUP, SDL_BUTTON_X2}};
  for (const auto& [type, button] : steps) {
    click.type = type;
    click.button.button = button;
    SDL_PushEvent(&click);
  }
  PumpEngineWindowEvents();
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 2, 18, 16, 0}));
  sink = nullptr;
}

TEST_F(HostLoop, ActivationReleasesEveryKey) {
  std::vector<std::pair<int, int>> keys;
  g_keys = &keys;
  Engine().KeyEvent = RecordKey;
  SetHostState(kStateBehind);  // pausing and resuming play is the focus tests' business
  EngineActivation(false);
  EXPECT_FALSE(HostFlags().app_active);
  // Codes 0 to 255 each get one release, in rising order. The same happens on regaining the focus,
  // so a key let go while another window had the input does not stay down.
  ASSERT_EQ(keys.size(), 256u);
  EXPECT_EQ(keys.front(), std::make_pair(0, 0));
  EXPECT_EQ(keys.back(), std::make_pair(255, 0));
  keys.clear();
  EngineActivation(true);
  EXPECT_TRUE(HostFlags().app_active);
  EXPECT_EQ(keys.size(), 256u);
  g_keys = nullptr;
}

TEST_F(HostLoop, MultiplayerGameFromTheStatusRecord) {
  // A local game counts only with more than one slot (8 yes, 1 no). A remote one counts at
  // connection states 4 and 5 but not at 1, whatever its slots. A failed query gives false even
  // with the values of the first row.
  struct Case {
    int local, slots, state;
    bool ok, multiplayer;
  } cases[] = {{1, 8, 5, true, true},  {1, 1, 5, true, false}, {0, 0, 5, true, true},
               {0, 0, 4, true, true},  {0, 0, 1, true, false}, {1, 8, 5, false, false}};
  for (const Case& c : cases) {
    script_.status = ClientStatus{};
    script_.status.local_game = c.local;
    script_.status.max_players = c.slots;
    script_.status.connection_state = c.state;
    script_.status_ok = c.ok;
    EXPECT_EQ(IsMultiplayerGame(), c.multiplayer) << c.local << " " << c.slots << " " << c.state;
  }
}

TEST(EngineHeap, SizeFollowsPhysicalMemoryAndSwitches) {
  SetParamText("korvane");
  const int64_t MiB = 1 << 20;
  // The result is no fixed share of memory: 48 MiB gives half, 128 MiB gives only 40 MiB.
  EXPECT_EQ(EngineHeapSizeFor(16 * MiB), 14 * MiB);
  EXPECT_EQ(EngineHeapSizeFor(48 * MiB), 24 * MiB);
  EXPECT_EQ(EngineHeapSizeFor(128 * MiB), 40 * MiB);
  // The switch counts in units of 1024 bytes and replaces the size taken from memory: 20000 gives
  // 20480000 bytes.
  SetParamText("korvane -heapsize 20000");
  EXPECT_EQ(EngineHeapSizeFor(128 * MiB), 20000 * 1024);
  SetParamText("korvane -minmemory");
  EXPECT_EQ(EngineHeapSizeFor(128 * MiB), 14 * MiB);
  // The parameter text is shared by the whole process and these tests have no fixture to restore
  // it.
  SetParamText("korvane");
}

TEST(EngineHeap, SurfaceCacheSize) {
  SetParamText("korvane");
  EXPECT_EQ(SurfaceCacheSize(320, 100), 3145728);              // 2wh = 64000: small
  // 1843200 + 2953728 = 4796928 bytes. This equals the small size plus three times the amount by
  // which 2wh exceeds 64000: 3145728 + 3 * (614400 - 64000).
  EXPECT_EQ(SurfaceCacheSize(640, 480), 6 * 640 * 480 + 2953728);
  // The switch wins even where it gives less than the computed size: 4096 * 1024 = 4194304.
  SetParamText("korvane -surfcachesize 4096");
  EXPECT_EQ(SurfaceCacheSize(640, 480), 4096 * 1024);
  SetParamText("korvane");
}

TEST(EngineKeys, ScanCodesWithRemaps) {
  // The extended flag separates keys that share a scan code: 0x48 is 128 with it and 161 without,
  // 0x1C is 169 or 13. The last two rows have codes of 0x80 and above, which give 0 with or
  // without the flag.
  struct Case {
    int scan;
    bool extended;
    int key;
  } cases[] = {
      {0x01, false, 27},  {0x1E, false, 'a'}, {0x1C, false, 13},  {0x1C, true, 169},  {0x35, false, '/'},
      {0x35, true, 172},  {0x48, true, 128},  {0x48, false, 161}, {0x50, false, 167}, {0x4B, false, 163},
      {0x4D, false, 165}, {0x52, false, 170}, {0x53, false, 171}, {0x51, false, 168}, {0x49, false, 162},
      {0x47, false, 160}, {0x4F, false, 166}, {0x47, true, 151},  {0x80, false, 0},   {0xFF, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineKeyFromScan(c.scan, c.extended), c.key) << c.scan << c.extended;
  // SDL scan codes must agree with the table above: keypad 8 matches the plain 0x48 and the up
  // arrow the extended one.
  EXPECT_EQ(EngineKeyFromSdl(SDL_SCANCODE_KP_8), 161);
  EXPECT_EQ(EngineKeyFromSdl(SDL_SCANCODE_UP), 128);
  EXPECT_EQ(EngineKeyFromSdl(SDL_SCANCODE_KP_ENTER), 169);
  EXPECT_EQ(EngineKeyFromSdl(SDL_SCANCODE_ESCAPE), 27);
}

}  // namespace
}  // namespace kv
