// The real substitute engines through the real loader, headless.
#include <SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fstream>
#include <iterator>
#include <set>

#include "config/joystick.h"
#include "config/key_bindings.h"
#include "config/key_lists.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "engine/engine_internal.h"
#include "mods/mod_registry.h"
#include "engine_fixture.h"

namespace kv {
namespace {

using EngineModules = EngineFixture;

TEST_F(EngineModules, SoftwareEngineStartsRunsCommandLineAndDraws) {
  AddMap("start1");
  // The -condebug switch is kept because Log() reads the console log file. The +map command needs
  // the file that AddMap wrote.
  SetParamText("korvane -condebug +map start1");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  EXPECT_TRUE(EngineLoaded());
  EXPECT_EQ(GetEngineState(), kStateFront);
  EXPECT_NE(EngineWindow(), nullptr);
  ASSERT_NE(WindowFrameBuffer(), nullptr);
  EXPECT_EQ(WindowFrameBuffer()[0], 0xFFFF);  // filled with bytes 255 at the start
  // The buffer is checked on both sides of this call, which shows that the picture comes from the
  // frame and not from the start.
  EXPECT_EQ(RunEngineFrame(0), kStateFront);
  ClientStatus s = Status();
  EXPECT_EQ(s.local_game, 1);
  EXPECT_EQ(s.connection_state, kConnInGame);
  EXPECT_NE(WindowFrameBuffer()[0], 0xFFFF);  // the engine drew its frame
  std::string log = Log();
  EXPECT_NE(log.find("command line: korvane -condebug +map start1"), std::string::npos);
  EXPECT_NE(log.find("Engine initialised (software)"), std::string::npos);
  EXPECT_NE(log.find("]map start1"), std::string::npos);
}

TEST_F(EngineModules, EscapeStepsBackAndQuitShutsDown) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  RunEngineFrame(0);
  // 27 is the escape key. The event alone changes no state; the step back shows in the result of
  // the next frame.
  Engine().KeyEvent(27, 1);
  EXPECT_EQ(RunEngineFrame(0), kStateBehind);
  EXPECT_EQ(RunEngineFrame(0), 0);
  // The engine is behind the menu, where an unforced frame would not run and the command would
  // wait. Send forces the frame that carries it out.
  EXPECT_EQ(Send("quit\n"), kStateStopped);
  EXPECT_TRUE(HostFlags().quit_requested);
  EXPECT_FALSE(EngineLoaded());
  EXPECT_EQ(Engine().Frame, nullptr);
  EXPECT_NE(Log().find("Engine shut down"), std::string::npos);
}

// The window's close box sends "quit prompt": the engine steps back with
// the quit request, so the launcher asks before anything ends.
TEST_F(EngineModules, QuitPromptAsksTheLauncherInsteadOfQuitting) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  RunEngineFrame(0);
  EXPECT_EQ(Send("quit prompt\n"), kStateBehind);
  // Request 3 belongs to result code 4. The step back and the request arrive from the same frame,
  // while the module stays loaded.
  EXPECT_TRUE(HostFlags().request[3]);
  EXPECT_FALSE(HostFlags().quit_requested);
  EXPECT_TRUE(EngineLoaded());
}

TEST_F(EngineModules, ConsoleCommandsAndExec) {
  std::filesystem::create_directories(work_ / "tessaly");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // engine reads it.
  std::ofstream(work_ / "tessaly" / "extra.cfg") << "name \"Big Bob\"\nbind k \"echo pressed k\"\nsetinfo model red\n";
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  Send("exec extra.cfg\nexec ../../etc/passwd\n");
  EXPECT_STREQ(Engine().VariableText("name"), "Big Bob");
  // The binding runs on the press, and its echo reaches the log in the forced frame that follows.
  Engine().KeyEvent('k', 1);
  Engine().KeyEvent('k', 0);
  RunEngineFrame(1);
  // Set from the launcher's side and read back through the engine's table, so both work on the
  // same variable.
  SetVariableText("scr_connectmsg", "Hello");
  EXPECT_STREQ(Engine().VariableText("scr_connectmsg"), "Hello");
  std::string log = Log();
  EXPECT_NE(log.find("pressed k"), std::string::npos);
  EXPECT_NE(log.find("]setinfo model red"), std::string::npos);
  EXPECT_NE(log.find("usage: exec"), std::string::npos);  // the path outside was refused
  Send("cd info\n");
  EXPECT_NE(Log().find(" tracks\nVolume is "), std::string::npos);  // the launcher's handler
}

TEST_F(EngineModules, SecretSettingsAreMaskedInTheConsoleLog) {
  SetParamText("korvane -condebug +sv_password cmdl1ne +map outpost");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  // Four forms at once: a bare value, a quoted value with a space, a setinfo pair, and the name
  // alone. The semicolon ends the secret part, so the name command behind it must stay readable.
  Send("password hunter2\nsv_password \"s3 cret\"\nsetinfo password pw9; name Vex\npassword\n");
  EXPECT_STREQ(Engine().VariableText("password"), "hunter2");  // kept, only not shown
  const std::string log = Log();
  for (const char* secret : {"hunter2", "s3 cret", "pw9", "cmdl1ne"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  EXPECT_NE(log.find("]password ***\n"), std::string::npos) << log;
  EXPECT_NE(log.find("]setinfo password ***\n"), std::string::npos) << log;
  EXPECT_NE(log.find("]name Vex\n"), std::string::npos) << log;
  // Only the value after the switch is replaced; the rest of the command line stays as it was.
  EXPECT_NE(log.find("+sv_password *** +map outpost"), std::string::npos) << log;
}

// One set of key names: every key the controls dialog can capture (keys,
// mouse buttons, the wheel, joystick buttons and hat) has a slot in the
// bundled key list, and the engine's console binds every name of that list.
TEST_F(EngineModules, EveryKeyTheEditorCanProduceIsListedAndBindsInTheEngine) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/data/game/tessaly/gfx/shell/kb_keys.lst");
  const std::string list((std::istreambuf_iterator<char>(in)), {});
  KeyListRead read = ParseKeyList(list);
  ASSERT_EQ(read.message, 0);
  const KeyNames names = KeyNamesOf(read.keys);
  std::set<std::string> produced;
  // Goes through every scan code with and without alt. CaptureKeyName gives an empty name for a
  // key the dialog cannot capture, and those are skipped.
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const SDL_Keycode sym = SDL_GetKeyFromScancode(SDL_Scancode(code));
    for (bool alt : {false, true})
      if (std::string k = CaptureKeyName(sym, alt); !k.empty()) produced.insert(k);
  }
  // The loop above sees only what the current keyboard layout yields, so these keys are added by
  // their key codes.
  for (SDL_Keycode sym : {SDLK_KP_MULTIPLY, SDLK_CAPSLOCK, SDLK_KP_ENTER, SDLK_a, SDLK_z})
    produced.insert(CaptureKeyName(sym, false));
  for (int b = 1; b <= 5; ++b) produced.insert(MouseButtonName(b));
  produced.insert(WheelName(1));
  produced.insert(WheelName(-1));
  for (int b = 1; b <= 32; ++b) produced.insert(JoystickButtonName(b));
  for (int d = 0; d < 4; ++d) produced.insert(JoystickHatName(d));
  // The direct inserts above do not filter, so an empty name may have got in; it stands for no key
  // and needs no slot.
  produced.erase("");
  for (const std::string& k : produced) EXPECT_GE(FindKeySlot(names, k), 0) << k << " has no slot in kb_keys.lst";

  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  std::string binds;
  // The list can hold slots without a name, and there is nothing to bind for those.
  for (const std::string& k : names)
    if (!k.empty()) binds += "bind \"" + k + "\" \"echo bound\"\n";
  Send(binds);
  const std::string log = Log();
  // The text after the check is evaluated only on failure, when the phrase was found. On success
  // find gives npos, and substr from there would throw.
  EXPECT_EQ(log.find("isn't a valid key"), std::string::npos) << log.substr(log.find("isn't a valid key") - 40, 80);
  // The default Fire and Alternate fire reach the game: the buttons press their keys.
  Send("bind MOUSE1 \"echo fire one\"\nbind MOUSE2 \"echo fire two\"\n");
  // The argument is the full mask of held buttons, not a change: left down, then left and right,
  // then none. The engine works out the MOUSE1 and MOUSE2 presses by itself.
  Engine().MouseButtons(1);
  Engine().MouseButtons(3);
  Engine().MouseButtons(0);
  RunEngineFrame(1);
  EXPECT_NE(Log().find("fire one"), std::string::npos);
  EXPECT_NE(Log().find("fire two"), std::string::npos);
}

// A player's config.cfg of ten thousand bindings reaches the game whole:
// the name at its end applies.
TEST_F(EngineModules, ALargeConfigFileRunsToItsEnd) {
  std::filesystem::create_directories(work_ / "tessaly");
  {
    // The enclosing block closes the stream, which writes out its buffer before exec reads the
    // file.
    std::ofstream out(work_ / "tessaly" / "big.cfg");
    // The letters repeat every 26 lines (i = 25 is z, i = 26 is a again), so the file is long in
    // commands but binds only 26 keys.
    for (int i = 0; i < 10000; ++i) out << "bind \"" << char('a' + i % 26) << "\" \"echo " << i << "\"\n";
    out << "name \"Last Line\"\n";
  }
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  Send("exec big.cfg\n");
  EXPECT_STREQ(Engine().VariableText("name"), "Last Line");
  EXPECT_EQ(Log().find("Too many commands"), std::string::npos);
}

TEST_F(EngineModules, EngineWalksTheModRecordThroughServices) {
  std::filesystem::create_directories(work_ / "tessaly");
  std::ofstream(work_ / "tessaly" / "liblist.gam") << "game \"Outpost Legion\"\ngamedll \"dlls/kv.so\"\n";
  // One directory with a liblist.gam gives one record. It has to be loaded before the engine
  // starts, since the game's name is looked for in the log straight after SelectEngine.
  ASSERT_EQ(LoadModRegistry(work_.string()), 1);
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  EXPECT_NE(Log().find("Game: Outpost Legion"), std::string::npos);
  // The fixture's TearDown does not free the registry, so the test that loaded it does.
  FreeModRegistry();
}

TEST_F(EngineModules, SameModuleIsNotReloaded) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  // The repeated call succeeds without starting anything: the log still holds one start line, and
  // EnsureEngine returns the window already there.
  EXPECT_EQ(SelectEngine("sw.dll", 1), 0);
  EXPECT_EQ(Count(Log(), "Engine initialised"), 1);
  EXPECT_EQ(EnsureEngine(Host().current_mode), EngineWindow());
  EXPECT_EQ(Count(Log(), "Engine initialised"), 1);
  EXPECT_EQ(SelectEngine(nullptr, 0), 0);  // unloaded: state 0, default table
  EXPECT_EQ(GetEngineState(), kStateStopped);
  EXPECT_EQ(Engine().Frame, nullptr);
  // One shutdown in total, from the unloading; the repeated selection did not stop and restart the
  // engine.
  EXPECT_EQ(Count(Log(), "Engine shut down"), 1);
}

TEST_F(EngineModules, SwitchToHardwareKeepsTheSinglePlayerGame) {
  AddMap("outpost");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  Send("map outpost\n");
  // The renderer setting changes together with the module name, before the switch.
  Launcher().video.renderer = 2;
  ASSERT_EQ(SelectEngine("hw.dll", 1), 0);
  EXPECT_EQ(EngineModuleName(), "hw.dll");
  std::string log = Log();
  size_t saved = log.find("Saved KVSave (Mode Switch)");
  size_t started = log.find("Engine initialised (hardware)");
  size_t loaded = log.find("Loaded KVSave (outpost)");
  // All three must be found before their order is compared: npos is the largest value, so a
  // missing later line would pass the less-than checks.
  ASSERT_NE(saved, std::string::npos);
  ASSERT_NE(started, std::string::npos);
  ASSERT_NE(loaded, std::string::npos);
  // The old engine has to save before the new one starts, and the new one can load only once it is
  // initialised.
  EXPECT_LT(saved, started);
  EXPECT_LT(started, loaded);
  ClientStatus s = Status();
  EXPECT_EQ(s.local_game, 1);
  EXPECT_EQ(RunEngineFrame(0), kStateFront);  // draws through SDL's renderer
  EXPECT_NE(Host().hw_word1, 0);
}

TEST_F(EngineModules, MultiplayerGameIsDisconnectedNotSavedOnSwitch) {
  AddMap("outpost");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  // Eight slots make even a local game a multiplayer one, as the 1, 8, 5 row of the status test
  // shows.
  Send("ip 127.0.0.1\nport 0\nmaxplayers 8\nmap outpost\n");
  // Confirms that a game is running; otherwise the missing save line below would prove nothing.
  ASSERT_EQ(Status().local_game, 1);
  Launcher().video.renderer = 2;
  ASSERT_EQ(SelectEngine("hw.dll", 1), 0);
  std::string log = Log();
  EXPECT_EQ(log.find("Saved KVSave"), std::string::npos);
  EXPECT_NE(log.find("]disconnect"), std::string::npos);
}

TEST_F(EngineModules, InitialiseFailureLeavesTheDefaultTable) {
  // A module that loads but fails to initialise returns its own number here, unlike the broken
  // files below, which all give kTextEngineRefused.
  EXPECT_EQ(SelectEngine("failinit.dll", 1), 137);
  EXPECT_FALSE(EngineLoaded());
  EXPECT_EQ(GetEngineState(), kStateStopped);
  EXPECT_EQ(Engine().Frame, nullptr);
  // The default table has no frame function but still carries the interface size.
  EXPECT_EQ(Engine().size, kInterfaceSize);
}

TEST_F(EngineModules, BrokenModuleFilesGiveTheFailureText) {
  namespace fs = std::filesystem;
  fs::path base = work_ / "base";
  fs::create_directories(base);
  fs::copy_file(fs::path(KV_GAME_DIR) / "sw.dll", base / "sw.dll");
  // Keeps the first third, so the file begins as a real module and ends too early.
  fs::resize_file(base / "sw.dll", fs::file_size(base / "sw.dll") / 3);
  std::ofstream(base / "junk.dll") << "not a module at all";
  // Intact header and offsets, one byte of the payload changed: the system's
  // loader must never see it.
  fs::copy_file(fs::path(KV_GAME_DIR) / "sw.dll", base / "flipped.dll");
  {
    std::fstream f(base / "flipped.dll", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(4096);
    char c = 0;
    f.get(c);
    // A file stream needs a seek between reading and writing. This one also returns to the byte
    // just read, which get() had moved past.
    f.seekp(4096);
    // The exclusive or flips one bit, so the byte changes whatever its value was.
    f.put(static_cast<char>(c ^ 0x10));
  }
  // Replaces the game directory set by the fixture, so module names are looked up among the broken
  // copies.
  Launcher().base_dir = base.string();
  LoadResourceTexts(KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst");
  std::vector<std::string> shown;
  // The hook answers at once in place of a dialog and collects the text. It refers to the local
  // vector, so it is removed below before the test ends.
  SetPromptHook([&](int, const std::string& text) {
    shown.push_back(text);
    return kPromptOk;
  });
  // The messages are checked by position further down: 0 is the shortened file, 2 the missing one
  // and 4 the one with the changed byte.
  for (const char* name : {"sw.dll", "junk.dll", "missing.dll", "../sw.dll", "flipped.dll"}) {
    const int failure = SelectEngine(name, 1);
    EXPECT_EQ(failure, kTextEngineRefused) << name;
    EXPECT_FALSE(EngineLoaded());
    EXPECT_EQ(Engine().Frame, nullptr);
    EXPECT_EQ(GetEngineState(), kStateStopped);
    // Shown inside the loop, so each collected text belongs to the attempt just made.
    ShowEngineFailure(failure);
  }
  SetPromptHook({});
  FreeTextTables();
  ASSERT_EQ(shown.size(), 5u);
  // The loader's reason is on screen, not only on standard error.
  EXPECT_NE(shown[0].find("The game engine sw.dll could not be loaded: "), std::string::npos) << shown[0];
  EXPECT_NE(shown[2].find("module file not found"), std::string::npos) << shown[2];
  EXPECT_NE(shown[4].find("checksum"), std::string::npos) << shown[4];
}

// A port on 127.0.0.1 that never answers.
class Peer {
 public:
  Peer() {
    // The socket is bound but never read. Packets sent to it are accepted by the system and get no
    // answer, whereas a closed port could be reported as unreachable before the timeout.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the system picks a free one; getsockname reads back
    // which.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Peer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(EngineModules, SilentServerFailsWithAMessage) {
  Peer silent;
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  // The timeout is set before the connect in the same text, so the attempt already runs under it.
  Send("cl_timeout 0.05\nconnect 127.0.0.1:" + std::to_string(silent.port()) + "\n");
  int state = kConnConnecting;
  // Bounds the wait: 1000 rounds of 2 ms are about two seconds plus the frames, well above the
  // 0.05 set above. The sleep lets real time pass between frames.
  for (int i = 0; i < 1000 && state == kConnConnecting; ++i) {
    RunEngineFrame(0);
    state = Status().connection_state;
    if (state == kConnConnecting) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ClientStatus s = Status();
  EXPECT_EQ(s.connection_state, kConnNotConnected);
  EXPECT_NE(std::string(s.message).find("did not answer"), std::string::npos);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(EngineModules, ServicesDescribeTheWindowFrameBuffer) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  EngineServices& s = Services();
  VideoDescription v;
  s.CopyVideoDescription(&v);
  const ModeRecord* mode = ModeByIndex(Modes().current);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(v.word[kVidWidth].num, mode->width);
  EXPECT_EQ(v.word[kVidHeight].num, mode->height);
  // The pitch is in bytes, at two bytes for each 16-bit pixel: a width of 640 gives 1280.
  EXPECT_EQ(v.word[kVidPitch].num, mode->width * 2);
  EXPECT_EQ(v.word[kVidBitsPerPixel].num, 16);
  // Height over width times 4/3, so a 640 by 480 mode gives 0.75 * 1.3333334, or about 1.
  EXPECT_FLOAT_EQ(v.word[kVidAspect].real, float(mode->height) / float(mode->width) * 1.3333334f);
  EXPECT_EQ(v.word[kVid320].num, 320);
  EXPECT_EQ(v.word[kVid200].num, 200);
  EXPECT_EQ(v.word[kVidStarted].num, 1);
  EXPECT_EQ(v.word[kVidRenderer].num, 1);
  EXPECT_EQ(v.word[kVidBuffer].ptr, WindowFrameBuffer());
  // LockBuffer returns the address as an integer, so it is cast back before the comparison.
  EXPECT_EQ(reinterpret_cast<uint16_t*>(s.LockBuffer()), WindowFrameBuffer());
  s.UnlockBuffer();
  EXPECT_EQ(s.ReleaseAllLocks(), 0);
  EXPECT_NE(std::string(s.ModeDescription(Modes().current)).find(" windowed"), std::string::npos);
  EXPECT_EQ(s.ModeDescription(-1), nullptr);
  EXPECT_EQ(s.SurfaceCacheSize(640, 480), SurfaceCacheSize(640, 480));
  s.ReleaseVideo();
  EXPECT_FALSE(HostFlags().visible_video_started);
}

TEST_F(EngineModules, WindowFrameBufferLocksAreNotCounted) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  EngineServices& s = Services();
  EXPECT_EQ(reinterpret_cast<uint16_t*>(s.LockBuffer()), WindowFrameBuffer());
  EXPECT_EQ(reinterpret_cast<uint16_t*>(s.LockBuffer()), WindowFrameBuffer());
  // Two locks without an unlock still leave a count of 0.
  EXPECT_EQ(s.ReleaseAllLocks(), 0);
  // A depth set by hand survives UnlockBuffer. ReleaseAllLocks returns the old depth and clears
  // it, so the first call gives 3 and the second 0.
  s.SetLockDepth(3);
  s.UnlockBuffer();
  EXPECT_EQ(s.ReleaseAllLocks(), 3);
  EXPECT_EQ(s.ReleaseAllLocks(), 0);
  // A hardware renderer has no frame buffer: the lock answers its type.
  Launcher().video.renderer = 2;
  ASSERT_EQ(SelectEngine("hw.dll", 1), 0);
  EXPECT_EQ(s.LockBuffer(), 2);
  EXPECT_EQ(s.ReleaseAllLocks(), 0);
}

TEST_F(EngineModules, FullScreenPictureWaitsWhileInactive) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  SDL_Surface* shown = SDL_GetWindowSurface(EngineWindow());
  ASSERT_NE(shown, nullptr);
  // Reads the red part of the window surface's first pixel, which is where the picture ends up,
  // not the engine's frame buffer.
  auto corner = [&] {
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(*static_cast<const Uint32*>(shown->pixels), shown->format, &r, &g, &b);
    return r;
  };
  // corner reads a pixel as a 32-bit value, so this must hold before its first call.
  ASSERT_EQ(shown->format->BytesPerPixel, 4);
  // 0xF800 sets all five red bits of a 5-6-5 pixel, which expand to 255. The first 16 pixels are
  // enough, as only the corner is read.
  std::fill_n(WindowFrameBuffer(), 16, uint16_t(0xF800));  // red
  Launcher().video.windowed = 0;
  HostFlags().app_active = false;
  Services().PresentFrame();
  // The frame buffer is already red, so a corner still at 0 shows that the inactive full-screen
  // launcher copied nothing.
  EXPECT_EQ(corner(), 0);
  HostFlags().app_active = true;
  Services().PresentFrame();
  EXPECT_EQ(corner(), 255);
}

TEST_F(EngineModules, FullScreenFollowsTheSettingAtAWindowSize) {
  // OpenGL always plays at one of the window sizes; full screen is the
  // player's setting, not the record's kind.
  Launcher().video.windowed = 0;
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  const ModeRecord* mode = ModeByIndex(Host().started_mode);
  ASSERT_NE(mode, nullptr);
  // The record is of the window kind although the window is full screen, so code must not take one
  // from the other.
  EXPECT_EQ(mode->kind, kModeWindow);
  // SDL's desktop full-screen flag contains this bit too, so the check accepts either kind of full
  // screen.
  EXPECT_NE(SDL_GetWindowFlags(EngineWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
}

}  // namespace
}  // namespace kv
