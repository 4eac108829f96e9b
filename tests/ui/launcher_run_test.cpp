// The launcher end to end: "+map" starts the engine with no menu action and
// "+quit" ends the launcher cleanly. Runs a copy of the built game tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

TEST(LauncherRun, MapSwitchStartsTheEngineAndQuitEndsCleanly) {
  const fs::path game(KV_GAME_DIR);
  if (!fs::exists(game / "korvane") || !fs::exists(game / "sw.dll") || !fs::exists(game / "tessaly/maps/outpost.bsp"))
    GTEST_SKIP() << "the runnable tree is not built";
  const fs::path tree = fs::temp_directory_path() / ("kv_run_" + std::to_string(::getpid()));
  fs::remove_all(tree);
  fs::copy(game, tree, fs::copy_options::recursive);
  ::setenv("KORVANE_CONFIG_DIR", (tree / "config").c_str(), 1);
  // Its own single-instance lock, so a launcher running elsewhere does not stop this one.
  ::setenv("XDG_RUNTIME_DIR", tree.c_str(), 1);

  pid_t pid = StartProcess((tree / "korvane").string(), {"-windowed", "-condebug", "+map", "outpost", "+quit"});
  ASSERT_GT(pid, 0);
  int status = -1;
  // Bounded wait: the launcher is expected to be gone long before this runs out.
  for (int i = 0; i < 600; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    ::usleep(50000);
    if (i == 599) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the launcher did not end";
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log;
  for (const auto& e : fs::recursive_directory_iterator(tree))
    if (e.path().filename() == "console.log") {
      std::ifstream in(e.path());
      std::stringstream s;
      s << in.rdbuf();
      log += s.str();
    }
  EXPECT_NE(log.find("]map outpost"), std::string::npos) << log;
  fs::remove_all(tree);
}

// The runnable tree started as the player starts it, with its settings, lock
// and output kept in a folder of the test's own.
class LauncherProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = KV_GAME_DIR;
    if (!fs::exists(game_ / "korvane") || !fs::exists(game_ / "tessaly/gfx/shell/splash.bmp"))
      GTEST_SKIP() << "the runnable tree is not built";
    work_ = fs::temp_directory_path() / ("kv_proc_" + std::to_string(::getpid()) + "_" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work_);
    fs::create_directories(work_ / "config");
    ::setenv("KORVANE_CONFIG_DIR", (work_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", work_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KORVANE_STARTUP_PROBE");
    fs::remove_all(work_);
  }
  // Starts the launcher with its standard error going to `err_name` in the work folder.
  pid_t Start(const std::vector<std::string>& args, const std::string& err_name) {
    int saved = ::dup(2);
    int fd = ::open((work_ / err_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    pid_t pid = StartProcess((game_ / "korvane").string(), args);
    ::dup2(saved, 2);
    ::close(fd);
    ::close(saved);
    return pid;
  }
  // Exit status, or -1 when it did not end within the limit (it is then killed).
  static int Wait(pid_t pid, int seconds) {
    int status = -1;
    for (int i = 0; i < seconds * 20; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      ::usleep(50000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(work_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path game_, work_;
};

TEST_F(LauncherProcess, OversizedLauncherOpensWithinTheDisplay) {
  // The first present of the shown menu writes a stamp and ends the process.
  ::setenv("KORVANE_STARTUP_PROBE", (work_ / "stamp").c_str(), 1);
  pid_t pid = Start({"-windowed", "-lw", "17000", "-lh", "480"}, "err");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid, 30), 0);
  EXPECT_TRUE(fs::exists(work_ / "stamp")) << "the menu was painted\n" << Read("err");
  EXPECT_NE(Read("err").find("does not fit"), std::string::npos) << Read("err");
}

// The way to the first picture loads none of the libraries that only
// transfers, zip archives and sound need (the dynamic loader lists every
// object it loads; the process ends at its first present), and the start-up
// trace names its steps up to that present.
TEST_F(LauncherProcess, FirstPictureNeedsNoOptionalLibrary) {
  ::setenv("KORVANE_STARTUP_PROBE", (work_ / "stamp").c_str(), 1);
  ::setenv("KORVANE_STARTUP_TRACE", "1", 1);
  ::setenv("LD_DEBUG", "files", 1);
  ::setenv("LD_DEBUG_OUTPUT", (work_ / "ld").c_str(), 1);
  pid_t pid = Start({}, "err");
  ::unsetenv("LD_DEBUG");
  ::unsetenv("LD_DEBUG_OUTPUT");
  ::unsetenv("KORVANE_STARTUP_TRACE");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid, 30), 0);
  ASSERT_TRUE(fs::exists(work_ / "stamp")) << Read("err");
  std::string loaded;
  for (const auto& e : fs::directory_iterator(work_))
    if (e.path().filename().string().rfind("ld.", 0) == 0) loaded += Read(e.path().filename().string());
  ASSERT_NE(loaded.find("libSDL2-2.0.so"), std::string::npos) << "the loader wrote no list";
  for (const char* lib : {"libcurl", "libzip", "libSDL2_mixer"}) EXPECT_EQ(loaded.find(lib), std::string::npos) << lib;
  const std::string err = Read("err");
  for (const char* step : {"main", "video", "menu opened", "button images", "first present"})
    EXPECT_NE(err.find(std::string("ms  ") + step + "\n"), std::string::npos) << step << "\n" << err;
}

TEST_F(LauncherProcess, SecondLauncherBringsTheFirstForwardAndSaysWhy) {
  pid_t first = Start({"-windowed", "-cpumhz", "1"}, "first.err");
  ASSERT_GT(first, 0);
  // Bounded: the first launcher's socket appears once it holds the lock.
  const fs::path sock = work_ / ("KORVANELAUNCHER-" + std::to_string(::getuid()) + ".sock");
  for (int i = 0; i < 200 && !fs::exists(sock); ++i) ::usleep(50000);
  ASSERT_TRUE(fs::exists(sock)) << Read("first.err");
  pid_t second = Start({"-windowed", "-cpumhz", "1"}, "second.err");
  ASSERT_GT(second, 0);
  EXPECT_EQ(Wait(second, 30), 5);
  const std::string said = Read("second.err");
  EXPECT_NE(said.find("already running"), std::string::npos) << said;
  EXPECT_NE(said.find("brought to the front"), std::string::npos) << said;
  // The first one is still there, and ends normally when asked to by the system.
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);
  ::kill(first, SIGTERM);
  EXPECT_EQ(Wait(first, 30), 0) << Read("first.err");
  EXPECT_FALSE(fs::exists(sock)) << "the socket goes with its launcher";
}

}  // namespace
}  // namespace kv::test
