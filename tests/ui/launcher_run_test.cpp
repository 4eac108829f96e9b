// The launcher end to end: "+map" starts the engine with no menu action and
// "+quit" ends the launcher cleanly. Runs a copy of the built game tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace kv::test
