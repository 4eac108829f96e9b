/*
 * Runs the launcher's start-up, menu and exit inside the test process, against a small game tree
 * that the fixture writes anew for each of its tests. A test first changes files, options or
 * arguments, then starts a CNetGameApp or KorvaneMain, and reads the outcome from the stop reason,
 * the exit status, the files written and process-wide records such as Launcher(), CurrentMod() and
 * Profile(). Prompt hooks and the engine table outlive a test, so the tests that replace them put
 * them back. One test runs the real program as a child process, because it needs an environment
 * without a display.
 */
#include "shell/app.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "content/messages.h"
#include "config/profile.h"
#include "content/text_table.h"
#include "platform/window.h"
#include "ui/prompt_dlg.h"
#include "engine/engine.h"
#include "mods/mod_registry.h"
#include "platform/settings_store.h"
#include "platform/temp_dir.h"
#include "base/launcher.h"
#include "base/param_text.h"
#include "browser/player_config.h"
#include "shell/main_menu.h"

namespace kv {
namespace {

// The temporary folder serves as game folder and lock folder, and TempDir's constructor points the
// settings store into it, so no test meets the locks or settings of another.
class AppTest : public ::testing::Test {
 protected:
  // Writes the least that start-up accepts: a resource file, which may be empty, the version file,
  // two games and the key lists. Tests that need more overwrite these files before InitInstance
  // reads them.
  void SetUp() override {
    // Start-up changes the working directory to the base folder, so the old one is kept here for
    // TearDown.
    cwd_ = std::filesystem::current_path();
    base.Write("kv_res.lst", "");
    base.Write("meridian.inf", "[Ident]\nPatchVersion=2.0.0.1\nShortTitle=KVTEST\n");
    base.Write("tessaly/liblist.gam", "game \"Korvane\"\ngamedll \"dlls/mp.so\"\n");
    base.Write("opl/liblist.gam", "game \"Outpost Legion\"\ngamedll \"dlls/opl.so\"\ntype \"multiplayer_only\"\n");
    // The leading number is the key's index: SPACE is key 1, which is why the tests look at
    // config.keys[1].
    base.Write("tessaly/gfx/shell/kb_keys.lst", "0 \"<UNKNOWN>\" x -\n1 \"SPACE\" \"SPACE\" -\n");
    base.Write("tessaly/gfx/shell/kb_def.lst", "SPACE \"+jump\"\n");
    options.base_dir = base.str();
    options.lock_dir = base.path();
    // Bounds how long a second launcher waits for the first to answer; tests in which nobody
    // answers wait this long.
    options.raise_timeout_ms = 200;
    // Stands in for the menu window: Run returns at once, and the counter tells whether start-up
    // got as far as the menu.
    options.main_menu = [this] {
      ++menu_runs;
      return 0;
    };
  }
  // Runs before the member `base` is destroyed, so the process has left the folder by the time it
  // is removed.
  void TearDown() override { std::filesystem::current_path(cwd_); }

  test::TempDir base;
  AppOptions options;
  int menu_runs = 0;
  std::filesystem::path cwd_;
};

// Saves of an earlier run that was killed left their temporaries in the
// settings folder, the base folder and a game folder: the start removes them.
TEST_F(AppTest, StartRemovesTheTemporariesOfKilledSaves) {
  // Yields a process id that belonged to a real process and is no longer running. The child must
  // be reaped by waitpid, since an unreaped one still occupies its id, and _exit keeps it from
  // running the test program's exit handlers.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  // The temporaries carry the id of the process that wrote them: with id 4321 the tail is
  // ".kvtmp-4321-Ab12Cd".
  const std::string tail = ".kvtmp-" + std::to_string(gone) + "-Ab12Cd";
  const auto settings = Settings().root() / "tessaly" / (".settings.txt" + tail);
  std::filesystem::create_directories(settings.parent_path());
  std::ofstream(settings) << "x";
  base.Write(".favsvrs.dat" + tail, "x");
  base.Write("opl/.config.cfg" + tail, "x");
  const char* argv[] = {"korvane"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(1, argv)) << app.stopped_at();
  EXPECT_FALSE(std::filesystem::exists(settings));
  EXPECT_FALSE(std::filesystem::exists(base.path() / (".favsvrs.dat" + tail)));
  EXPECT_FALSE(std::filesystem::exists(base.path() / "opl" / (".config.cfg" + tail)));
  app.ExitInstance();
}

TEST_F(AppTest, StartUpBuildsLauncherStateAndForcesTheGameDirectory) {
  const char* argv[] = {"korvane", "-game", "foo", "-cpumhz", "1", "-lw", "800"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(7, argv)) << app.stopped_at();
  // The player's "-game foo" is taken out together with its value, and "-game opl" is added at the
  // end; the other switches keep their order.
  EXPECT_EQ(ParamText(), "korvane -cpumhz 1 -lw 800 -game opl");
  const LauncherValues& l = Launcher();
  EXPECT_EQ(l.base_dir, base.str());
  EXPECT_EQ(l.product_version, "2.0.0.1");
  EXPECT_EQ(l.product_ident, "KVTEST");
  EXPECT_EQ(l.launcher_width, 800);
  // The switch counts in units of 1024, so "-cpumhz 1" gives 1024.
  EXPECT_EQ(l.cpu_mhz, 1024);
  // The exact number depends on the descriptor limit of the machine, so only the lower bound is
  // checked.
  EXPECT_GE(l.socket_budget, 1);
  ASSERT_NE(CurrentMod(), nullptr);
  // The registry holds the folder name in capitals, although the folder on disk and the parameter
  // text have "opl".
  EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "OPL");
  ASSERT_NE(BaseGameMod(), nullptr);
  // The fallback is 0, so reading 1 shows that start-up stored the version in the empty settings.
  EXPECT_EQ(ReadSettingInt("Settings", "Version", 0), 1);
  EXPECT_EQ(std::filesystem::current_path(), base.path());
  // The player profile exists for the run; a first start writes the config file.
  ASSERT_NE(Profile(), nullptr);
  // The game folder has no config.cfg yet, so the binding comes from kb_def.lst.
  EXPECT_EQ(Profile()->config.keys[1].binding, "+jump");
  EXPECT_NE(base.Read("opl/config.cfg").find("bind \"SPACE\" \"+jump\""), std::string::npos);

  // A second launcher ends while the first one runs (this first one serves no
  // requests to come forward: the second says so after its wait).
  CNetGameApp second(options);
  EXPECT_FALSE(second.InitInstance(1, argv));
  EXPECT_EQ(second.stopped_at(), "lock");
  EXPECT_EQ(second.exit_status(), kExitAlreadyRunning);
  // Ending a refused launcher must not take down what the first one set up: `app` still runs its
  // menu below.
  second.ExitInstance();

  // Nor one with a runtime folder of its own: the settings folder is shared.
  AppOptions elsewhere = options;
  // The lock in this new folder is free, so the start gets past "lock" and is stopped by the one
  // on the settings folder.
  elsewhere.lock_dir = base.path() / "run2";
  std::filesystem::create_directories(elsewhere.lock_dir);
  CNetGameApp fourth(elsewhere);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fourth.InitInstance(1, argv));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("settings folder"), std::string::npos);
  EXPECT_EQ(fourth.stopped_at(), "settings lock");
  EXPECT_EQ(fourth.exit_status(), kExitAlreadyRunning);
  fourth.ExitInstance();

  app.Run();
  EXPECT_EQ(menu_runs, 1);
  app.ExitInstance();
  EXPECT_EQ(ModRegistryHead(), nullptr);
  // Starts only if ExitInstance of the first launcher gave back both locks.
  CNetGameApp third(options);
  EXPECT_TRUE(third.InitInstance(5, argv));
}

// An installed game: the player's game folder takes every write of start-up,
// finds the player's config first, and is handed on to the engine and kvds.
TEST_F(AppTest, PlayersGameFolderTakesTheWritesAndIsHandedOn) {
  test::TempDir user;
  // Only the player's folder holds a config file, so the name "Anna" can have come from nowhere
  // else.
  user.Write("opl/config.cfg", "name \"Anna\"\n");
  options.user_dir = user.str();
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  {
    CNetGameApp app(options);
    ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
    EXPECT_EQ(Launcher().user_dir, user.str());
    // Child processes inherit the environment, which is how the folder reaches them.
    ASSERT_NE(std::getenv("KORVANE_USER_DIR"), nullptr);
    EXPECT_EQ(std::string(std::getenv("KORVANE_USER_DIR")), user.str());
    ASSERT_NE(Profile(), nullptr);
    EXPECT_EQ(Profile()->config.name, "Anna");
    EXPECT_TRUE(SaveProfile());
    app.ExitInstance();
  }
  // The variable would otherwise stay set for the tests that follow in this process.
  unsetenv("KORVANE_USER_DIR");
  EXPECT_NE(user.Read("opl/config.cfg").find("name \"Anna\""), std::string::npos);
  // The test made only "opl" in the player's folder; start-up added the base game's folder itself.
  EXPECT_TRUE(std::filesystem::is_directory(user.path() / "tessaly"));
  EXPECT_FALSE(std::filesystem::exists(base.path() / "opl" / "config.cfg"));
  EXPECT_FALSE(std::filesystem::exists(base.path() / "tessaly" / "config.cfg"));
}

// The lambda set as ExecuteCommand captures nothing, so the commands it records are kept outside
// the test body.
std::vector<std::string> g_sent;

TEST_F(AppTest, SwitchingGamesDuringAGameAsksFirstAndDisconnects) {
  base.Write("kv_res.lst", "240 \"Leave the game?\"\n");
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
  // Pretends that a game is running, which is what makes ActivateMod ask before it switches.
  Engine().QueryClientStatus = [](ClientStatus* s, int) {
    s->connection_state = kConnInGame;
    s->game_in_progress = 1;
    return 1;
  };
  Engine().ExecuteCommand = [](const char* text) { g_sent.push_back(text); };
  std::vector<std::string> asked;
  int answer = kPromptCancel;
  // Captures `answer` by reference: changing the variable later changes what the next prompt
  // returns.
  SetPromptHook([&](int, const std::string& text) {
    asked.push_back(text);
    return answer;
  });
  const ModRecord* opl = CurrentMod();
  // A cancelled switch must leave no trace: the same game stays active and the engine gets no
  // command.
  EXPECT_EQ(ActivateMod(BaseGameMod()), ModActivation::Cancelled);
  EXPECT_EQ(CurrentMod(), opl);
  EXPECT_TRUE(g_sent.empty());
  answer = kPromptOk;
  EXPECT_EQ(ActivateMod(BaseGameMod()), ModActivation::Activated);
  EXPECT_EQ(CurrentMod(), BaseGameMod());
  // One entry for two attempts: only the confirmed switch disconnects.
  EXPECT_EQ(g_sent, std::vector<std::string>{"disconnect\n"});
  EXPECT_EQ(asked, (std::vector<std::string>{"Leave the game?", "Leave the game?"}));
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  SetPromptHook({});
  // Puts the default engine functions back in place of the two lambdas above.
  CopyDefaultEngineTable();
  g_sent.clear();
}

TEST_F(AppTest, TheMenuBannerFollowsTheActiveGame) {
  // Text 2401 is the banner of the game that start-up selects; "hammerfall" has no such text and
  // shows its name in capitals.
  base.Write("kv_res.lst", "2401 \"OUTPOST LEGION\"\n");
  base.Write("hammerfall/liblist.gam", "game \"Hammerfall\"\ngamedll \"dlls/hf.so\"\n");
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
  const ModRecord* edition = CurrentMod();
  EXPECT_EQ(MenuTitle(), "OUTPOST LEGION");
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "hammerfall")), ModActivation::Activated);
  EXPECT_EQ(MenuTitle(), "HAMMERFALL");
  ASSERT_EQ(ActivateMod(edition), ModActivation::Activated);
  EXPECT_EQ(MenuTitle(), "OUTPOST LEGION");
}

TEST_F(AppTest, StartUpMessagesGoToThePromptBoxWhenADisplayExists) {
  if (!InitVideo()) GTEST_SKIP() << "no display";
  options.main_menu = nullptr;  // the real launcher, with its window
  base.Write("kv_res.lst", "22 \"Too few sockets for the browser.\"\n280 \"OK\"\n");
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
  std::string shown;
  // Called for a dialog as it opens. It notes the message and ends the dialog at once, since
  // ShowText would otherwise wait for a player to press the button.
  CDialog::SetOpenObserver([&](CDialog& d) {
    if (auto* prompt = dynamic_cast<CPromptDlg*>(&d)) shown = prompt->message();
    d.EndDialog(kIdOk);
  });
  // What start-up shows when the descriptor limit is too low.
  ShowText(0, 22);
  CDialog::SetOpenObserver(nullptr);
  EXPECT_EQ(shown, "Too few sockets for the browser.");
  app.ExitInstance();
  testing::internal::CaptureStderr();
  ShowPrompt(0, "Too few sockets");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Too few sockets"), std::string::npos)
      << "after the launcher, messages go to standard error again";
  MainWindow().Destroy();
}

TEST_F(AppTest, SwitchingGamesKeepsTheProfileInTheOldDirectoryAndTakesItAlong) {
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
  ASSERT_NE(Profile(), nullptr);
  // These two changes exist only in memory; the switch itself has to save them, the name to the
  // game's config file and the colour to the settings store.
  Profile()->config.name = "Raven";
  Profile()->logo_colour = "Blue";
  ASSERT_EQ(ActivateMod(BaseGameMod()), ModActivation::Activated);
  EXPECT_NE(base.Read("opl/config.cfg").find("name \"Raven\""), std::string::npos);
  EXPECT_EQ(ReadSettingText("Settings", "Logo Color", ""), "Blue");
  // The base game had no config file: the player's settings went with them.
  EXPECT_NE(base.Read("tessaly/config.cfg").find("name \"Raven\""), std::string::npos);
  EXPECT_EQ(Profile()->config.name, "Raven");

  // A directory with a config file of its own gives that game's bindings;
  // the player (name and the player's own settings) stays who they were.
  base.Write("opl/config.cfg", "bind \"SPACE\" \"+duck\"\nname \"Kestrel\"\n");
  // Three different names tell the sources apart: "Raven" was saved earlier, "Kestrel" stands in
  // the file of the game being entered, and "Marrow" is the live one, which must win.
  Profile()->config.name = "Marrow";
  const ModRecord* opl = FindMod(ModRegistryHead(), "opl");
  ASSERT_EQ(ActivateMod(opl), ModActivation::Activated);
  EXPECT_NE(base.Read("tessaly/config.cfg").find("name \"Marrow\""), std::string::npos);
  EXPECT_EQ(Profile()->config.keys[1].binding, "+duck");
  EXPECT_EQ(Profile()->config.name, "Marrow");
  // The file that held "Kestrel" has been rewritten with the live name during the switch.
  EXPECT_NE(base.Read("opl/config.cfg").find("name \"Marrow\""), std::string::npos);
}

TEST_F(AppTest, TheBrowserReadsAndWritesTheProfileRecord) {
  base.Write("opl/config.cfg", "bind \"SPACE\" \"+jump\"\nname \"Raven\"\nrate \"3500\"\n");
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
  ASSERT_NE(Profile(), nullptr);
  EXPECT_EQ(PlayerName(), "Raven");
  EXPECT_EQ(ConnectionRate(), 3500.0f);
  // What the profile dialog changed is what the browser joins with.
  Profile()->config.name = "Kestrel";
  EXPECT_EQ(PlayerName(), "Kestrel");
  // The browser's setter changes the profile record in memory; the file follows only with
  // WritePlayerConfig.
  SetConnectionRate(9999.0f);
  EXPECT_EQ(Profile()->config.rate, 9999.0f);
  ASSERT_TRUE(WritePlayerConfig());
  const std::string text = base.Read("opl/config.cfg");
  // The rate is written as a decimal number with six places, so 9999 appears as "9999.000000".
  EXPECT_NE(text.find("rate \"9999.000000\""), std::string::npos) << text;
  EXPECT_NE(text.find("bind \"SPACE\" \"+jump\""), std::string::npos) << text;
}

TEST_F(AppTest, MissingResourceFileEndsStartUp) {
  std::filesystem::remove(base.path() / "kv_res.lst");
  CNetGameApp app(options);
  const char* argv[] = {"korvane"};
  EXPECT_FALSE(app.InitInstance(1, argv));
  EXPECT_EQ(app.stopped_at(), "resource");
}

// KorvaneMain runs once for each row in the same process, so each run must also release its locks,
// or the next would end with kExitAlreadyRunning.
TEST_F(AppTest, ExitStatusTellsFailuresFromAQuit) {
  struct Case {
    const char* name;
    bool resource_file;
    int menu_result;
    int status;
    int menu_runs;
  } cases[] = {
      {"the player quit", true, 0, kExitNormal, 1},
      {"quit message", true, -1, kExitNormal, 1},
      {"window cannot open", true, kMenuNotShown, kExitStartFailed, 1},
      {"start-up fails", false, 0, kExitStartFailed, 0},
  };
  for (const Case& c : cases) {
    // The folder is shared by all rows, so each one sets the resource file to the state it needs.
    if (c.resource_file) base.Write("kv_res.lst", "");
    else std::filesystem::remove(base.path() / "kv_res.lst");
    menu_runs = 0;
    const int result = c.menu_result;
    options.main_menu = [&] {
      ++menu_runs;
      return result;
    };
    // The last argument names a file that does not exist; the first row shows that this alone does
    // not fail the start.
    const char* argv[] = {"korvane", "-cpumhz", "1", "@missing-file"};
    EXPECT_EQ(KorvaneMain(4, argv, options), c.status) << c.name;
    EXPECT_EQ(menu_runs, c.menu_runs) << c.name;
  }
}

TEST_F(AppTest, HelpPrintsTheUsageAndStartsNothing) {
  const char* argv[] = {"korvane", "-windowed", "--help"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(KorvaneMain(3, argv, options), kExitNormal);
  const std::string said = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, so the usage must be the first thing
  // printed.
  EXPECT_EQ(said.rfind("usage: korvane", 0), 0u) << said;
  EXPECT_NE(said.find("Exit status"), std::string::npos);
  EXPECT_EQ(menu_runs, 0);
}

// An empty result means the driver is accepted. The request is compared name by name, ignoring
// case: "x11,dummy" allows "dummy", but "offscreen2" does not allow "offscreen".
TEST(DisplayCheck, DriversThatShowNothingOnlyWhenAskedForByName) {
  struct Case {
    const char* current;
    const char* asked;
    std::string refused;
  } cases[] = {
      {"x11", nullptr, ""},           {"wayland", "x11", ""},        {"offscreen", nullptr, "offscreen"},
      {"offscreen", "", "offscreen"}, {"dummy", "x11", "dummy"},     {"offscreen", "OFFSCREEN", ""},
      {"dummy", "x11,dummy", ""},     {"offscreen", "offscreen2", "offscreen"}, {nullptr, nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RefusedVideoDriver(c.current, c.asked), c.refused) << (c.current ? c.current : "-") << " "
                                                                  << (c.asked ? c.asked : "-");
}

// The real launcher without a display: it says why and ends with 4, rather
// than running unseen and holding the lock.
TEST(DisplayCheck, LauncherWithoutADisplayEndsWithFour) {
  test::TempDir home;
  std::filesystem::create_directories(home.path() / "run");
  std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(err[1], 2);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    ::setenv("HOME", home.str().c_str(), 1);
    ::setenv("KORVANE_CONFIG_DIR", home.str().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home.path() / "run").c_str(), 1);
    ::execl(KV_GAME_DIR "/korvane", "korvane", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  int status = 0;
  pid_t done = 0;
  // Waits at most 300 times 50 ms, about 15 seconds; with WNOHANG, waitpid returns 0 while the
  // child still runs.
  for (int i = 0; i < 300 && done == 0; ++i) {
    done = ::waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child that hangs is killed and reaped before any check can end the test, so it is not left
  // running.
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  std::string said;
  char buf[512];
  // The parent has closed its own write end, so read returns 0 once the child's output is used up
  // instead of blocking.
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(err[0]);
  ASSERT_NE(done, 0) << "still running without a display";
  // Rules out death by a signal. If the program could not be executed the status is 127, which
  // fails the next check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitStartFailed);
  EXPECT_NE(said.find("No display was found"), std::string::npos) << said;
}

TEST_F(AppTest, SecondLauncherAsksTheFirstToComeForwardAndSaysWhy) {
  SingleInstanceLock first;
  // The name and folder are those KorvaneMain locks, so this object plays the first launcher.
  ASSERT_TRUE(first.Acquire("KORVANELAUNCHER", base.path()));
  ASSERT_TRUE(first.listening());
  // The first launcher's loop, serving requests for a bounded time.
  std::atomic<bool> raised{false};
  // KorvaneMain below blocks while it waits for an answer, so requests are served on another
  // thread. Looking every 10 ms fits well inside the 200 ms the second launcher waits; the loop
  // gives up after about 5 seconds.
  std::thread loop([&] {
    for (int i = 0; i < 500 && !raised; ++i) {
      if (first.TakeRaiseRequest()) raised = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  testing::internal::CaptureStderr();
  const int status = KorvaneMain(3, argv, options);
  const std::string said = testing::internal::GetCapturedStderr();
  // The thread uses `first`, so it must have ended before the lock is released and taken again
  // below.
  loop.join();
  EXPECT_EQ(status, kExitAlreadyRunning);
  EXPECT_EQ(menu_runs, 0);
  EXPECT_TRUE(raised);
  EXPECT_NE(said.find("already running"), std::string::npos) << said;
  EXPECT_NE(said.find("brought to the front"), std::string::npos) << said;

  // A first launcher that cannot be called forward: the second still says why.
  first.Release();
  ASSERT_TRUE(first.Acquire("KORVANELAUNCHER", base.path()));
  // The lock is still held, but without the socket there is no way to pass on the request.
  std::filesystem::remove(SingleInstanceLock::SocketPath("KORVANELAUNCHER", base.path()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(KorvaneMain(3, argv, options), kExitAlreadyRunning);
  const std::string said2 = testing::internal::GetCapturedStderr();
  EXPECT_NE(said2.find("already running"), std::string::npos) << said2;
  EXPECT_NE(said2.find("cannot be asked"), std::string::npos) << said2;
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(AppTest, MissingKeyListEndsStartUp) {
  std::filesystem::remove(base.path() / "tessaly/gfx/shell/kb_keys.lst");
  std::vector<std::string> shown;
  SetPromptHook([&](int, const std::string& text) {
    shown.push_back(text);
    return int(kPromptOk);
  });
  const char* argv[] = {"korvane"};
  CNetGameApp app(options);
  EXPECT_FALSE(app.InitInstance(1, argv));
  EXPECT_EQ(app.stopped_at(), "profile");
  // The player is told once, not again by each step that gives up afterwards.
  EXPECT_EQ(shown.size(), 1u);
  SetPromptHook(nullptr);
}

}  // namespace
}  // namespace kv
