// Starting kvds the way the create-server dialog does, against a master of
// the test network: detached, logged, its password off the command line,
// listed while it runs and gone when it stops.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../testnet/game_peer.h"
#include "hosting/dedicated_server.h"
#include "hosting/server_setup.h"
#include "test_network.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Ends a started kvds whatever the test did.
struct Reaper {
  // Zero and negative values must never reach kill, where they address a process group or every
  // process the user may signal, so Stop acts only on a positive pid.
  pid_t pid = -1;
  int Stop() {
    int status = 0;
    if (pid > 0) {
      // SIGTERM asks kvds to end by itself, and waitpid then blocks until it has, so whatever
      // follows Stop sees a finished server.
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      pid = -1;
    }
    // A server killed by the signal has not exited by itself and gives -1, so a 0 after a real
    // stop means kvds handled SIGTERM. With no process to stop, status stays 0 and so does the
    // result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Reaper() { Stop(); }
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// korvane-query's JSON for one master.
std::string MasterJson(uint16_t master) {
  std::string cmd = std::string(KV_GAME_DIR "/korvane-query --master 127.0.0.1:") + std::to_string(master) +
                    " --json --timeout 1 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class DedicatedServer : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running side by side out of each other's
    // directories.
    work = fs::path(testing::TempDir()) / ("kv_dedicated_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work);
    fs::create_directories(work);
    TestNetworkSpec plan;
    plan.master.listing_seconds = 30;
    net = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net->Start()) << net->Error();
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before kvds is pointed at it.
    std::ofstream(work / "comm.lst") << net->CommListText();
    // The peer serves only to obtain a port number. It is destroyed when SetUp returns, before
    // kvds is told to open the same port.
    GamePeer probe;
    port = probe.port();
  }
  void TearDown() override { fs::remove_all(work); }

  // Only fills in the launch description, so a test can still alter a field before passing it to
  // StartDedicatedServer. The password travels in its own field, apart from the arguments.
  DedicatedStart Start(const ServerChoices& c) {
    DedicatedStart s;
    s.program = KV_GAME_DIR "/kvds";
    s.working_dir = KV_GAME_DIR;
    s.log_path = (work / "kvds.log").string();
    s.args = DedicatedServerArgs(c, false, false, "");
    s.args.insert(s.args.end(), {"+ip", "127.0.0.1", "+port", std::to_string(port), "-comm", (work / "comm.lst").string()});
    s.password = c.password;
    return s;
  }

  fs::path work;
  std::unique_ptr<TestNetwork> net;
  uint16_t port = 0;
};

TEST_F(DedicatedServer, RunsDetachedIsListedTakesAJoinAndLeavesTheListWhenStopped) {
  ServerChoices c = MakeServerChoices("6", "Dedicated Den", "hunter2", "relay.bsp", {"relay.bsp"}, true);
  // A descriptor of ours that must not reach kvds.
  const int ours = open("/dev/null", O_RDONLY);
  DedicatedResult r = StartDedicatedServer(Start(c));
  // Must exist before the first ASSERT, which returns from the test and would otherwise leave kvds
  // running.
  Reaper reaper{r.pid};
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_GT(r.pid, 0);

  const fs::path proc = "/proc/" + std::to_string(r.pid);
  std::string cmdline = Slurp(proc / "cmdline");
  // Finding the name shows the command line really was read, which gives the missing password on
  // the next check its meaning.
  EXPECT_NE(cmdline.find("Dedicated Den"), std::string::npos);
  EXPECT_EQ(cmdline.find("hunter2"), std::string::npos);
  EXPECT_EQ(fs::read_symlink(proc / "cwd"), fs::canonical(KV_GAME_DIR));
  EXPECT_EQ(getsid(r.pid), r.pid);  // a session of its own
  std::vector<std::string> fds;
  for (const auto& e : fs::directory_iterator(proc / "fd")) fds.push_back(e.path().filename().string());
  // Its own socket(s) besides 0, 1 and 2; nothing of ours.
  for (const auto& fd : fds) {
    if (fd == "0" || fd == "1" || fd == "2") continue;
    // rfind from position 0 is a prefix test: the link of a socket descriptor reads like
    // "socket:[1234]".
    EXPECT_EQ(fs::read_symlink(proc / "fd" / fd).string().rfind("socket:", 0), 0u) << fd;
  }
  close(ours);

  std::string json;
  // Listing happens some time after the start, so the master is asked up to 20 times, 100 ms
  // apart, until the name appears.
  for (int i = 0; i < 20 && json.find("Dedicated Den") == std::string::npos; ++i) {
    json = MasterJson(net->MasterPort());
    if (json.find("Dedicated Den") == std::string::npos) usleep(100000);
  }
  EXPECT_NE(json.find("\"name\": \"Dedicated Den\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"map\": \"relay\""), std::string::npos) << json;

  GamePeer client;
  // The refusal shows that kvds did receive a password, although none stood on its command line.
  EXPECT_EQ(client.Join(port, "Vex", "wrong").byte, eng::kRejectPassword);
  EXPECT_EQ(client.Join(port, "Vex", "hunter2").kind, eng::GameMessage::kAccept);

  EXPECT_EQ(reaper.Stop(), 0);
  // Asked once, without a retry loop: the entry must be gone by the time the process has ended.
  EXPECT_EQ(MasterJson(net->MasterPort()).find("Dedicated Den"), std::string::npos);
  std::string log = Slurp(work / "kvds.log");
  EXPECT_NE(log.find("kvds: serving \"Dedicated Den\""), std::string::npos) << log;
  EXPECT_NE(log.find("Vex (127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

// The record names the started server by pid, start time and program: the
// next launcher finds it while it runs, and nothing else by that record.
TEST_F(DedicatedServer, RecordFindsTheServerWhileItRunsAndNothingElse) {
  ServerChoices c = MakeServerChoices("6", "Recorded", "", "outpost.bsp", {"outpost.bsp"}, true);
  DedicatedStart s = Start(c);
  DedicatedResult r = StartDedicatedServer(s);
  Reaper reaper{r.pid};
  ASSERT_TRUE(r.started) << r.error;
  const std::string record = (work / "kvds.run").string();
  ASSERT_TRUE(RecordDedicatedServer(record, r.pid, s.program));
  EXPECT_EQ(RecordedDedicatedServer(record), r.pid);
  // Our own pid with the server's start time and program: not ours to stop.
  std::string text = Slurp(record);
  std::ofstream(record) << getpid() << text.substr(text.find('\n'));
  EXPECT_EQ(RecordedDedicatedServer(record), -1);
  EXPECT_FALSE(fs::exists(record)) << "a record that names nothing of ours goes";
  ASSERT_TRUE(RecordDedicatedServer(record, r.pid, s.program));
  reaper.Stop();
  EXPECT_EQ(RecordedDedicatedServer(record), -1);
}

TEST_F(DedicatedServer, ServerThatCannotStartIsAFailureWithItsReason) {
  ServerChoices c = MakeServerChoices("6", "Broken", "", "outpost.bsp", {"outpost.bsp"}, true);
  DedicatedStart s = Start(c);
  s.program = (work / "missing-kvds").string();
  DedicatedResult r = StartDedicatedServer(s);
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("Failed to launch dedicated server"), std::string::npos);

  // Runs, but cannot open its port: it ends at once and says why.
  GamePeer holder;
  s = Start(c);
  s.args.insert(s.args.end(), {"+port", std::to_string(holder.port())});
  r = StartDedicatedServer(s);
  Reaper reaper{r.pid};
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("cannot open 127.0.0.1:" + std::to_string(holder.port())), std::string::npos) << r.error;

  // A bad command line: its error, not the usage text that follows it.
  s = Start(c);
  s.args.insert(s.args.end(), {"+exec", "x", "+maxplayers", "99"});
  r = StartDedicatedServer(s);
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("bad +maxplayers value"), std::string::npos) << r.error;

  s = Start(c);
  s.log_path = (work / "no" / "such" / "dir" / "kvds.log").string();
  r = StartDedicatedServer(s);
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("log"), std::string::npos);
}

}  // namespace
}  // namespace kv
