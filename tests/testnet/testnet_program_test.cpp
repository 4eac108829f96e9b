/*
 * Runs the korvane-testnet program itself. The first test starts it with a good configuration,
 * reads the comm list it writes, queries the master named there and ends it with SIGTERM. The
 * second gives it a bad configuration and checks the message and the exit code.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "online/server_lists.h"
#include "udp_probe.h"

namespace kv {
namespace {

TEST(TestnetProgram, RunsAConfigAndWritesItsCommList) {
  auto dir = std::filesystem::temp_directory_path() / ("kv-testnet-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string config = (dir / "net.cfg").string(), comm = (dir / "comm.lst").string();
  std::ofstream(config) << "master { batch 1 }\nserver { name \"Only One\" }\ndirectory { }\n";

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    // The argument list is variadic, so the end marker is cast to make sure that a pointer is
    // passed.
    execl(KV_GAME_DIR "/korvane-testnet", "korvane-testnet", config.c_str(), "--comm", comm.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The comm list appearing is the sign of readiness, awaited for up to 100 * 50 ms = 5 seconds.
  for (int i = 0; i < 100 && !std::filesystem::exists(comm); ++i) usleep(50000);
  std::stringstream text;
  text << std::ifstream(comm).rdbuf();

  ServerLists lists;
  EXPECT_EQ(lists.Read(text.str(), "comm.lst"), 0);
  auto masters = lists.Addresses(ServerListKind::kMaster);
  auto dirs = lists.Addresses(ServerListKind::kDirectory);
  CMessageBuffer reply(8192);
  bool listed = false;
  // A plain condition is used instead of an assertion, so the child is still stopped and the
  // directory removed on failure.
  if (masters.size() == 1) {
    std::vector<uint8_t> request = {'e', 0, 0, 0, 0};
    // One listed server gives 10 header bytes plus 6, hence 16.
    listed = Probe(static_cast<uint16_t>(masters[0].second), request, reply) && reply.CurSize() == 16;
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(listed);
  EXPECT_EQ(dirs.size(), 1u);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TestnetProgram, BadConfigEndsWithAMessage) {
  auto path = std::filesystem::temp_directory_path() / ("kv-testnet-bad-" + std::to_string(getpid()) + ".cfg");
  std::ofstream(path) << "server { max lots }\n";
  // popen captures standard output only, so the error stream is joined to it.
  std::string cmd = std::string(KV_GAME_DIR "/korvane-testnet ") + path.string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512] = {};
  std::string out;
  while (fgets(line, sizeof line, p)) out += line;
  // pclose returns a wait status and not the exit code, which WEXITSTATUS extracts below.
  int status = pclose(p);
  std::filesystem::remove(path);
  EXPECT_NE(out.find("bad value \"lots\" for max"), std::string::npos) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace kv
