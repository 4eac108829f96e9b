// Hosting end to end: a listen server started through the launcher's engine
// from the command line the create-server path uses, announced to a master
// of the test network, seen by korvane-query, joined by a second launcher,
// and gone from the master once it stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "../testnet/game_peer.h"
#include "engine_fixture.h"
#include "platform/process.h"
#include "test_network.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::string MasterJson(uint16_t master) {
  std::string cmd = std::string(KV_GAME_DIR "/korvane-query --master 127.0.0.1:") + std::to_string(master) +
                    " --players --json --timeout 1 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::vector<std::string> PlayersOf(uint16_t port) {
  GamePeer q;
  q.Send(port, QueryWord("players"));
  std::string raw = q.Receive(1000);
  std::vector<std::string> names;
  if (raw.size() < 6 || raw[4] != 'D') return names;
  size_t at = 6;
  for (int i = 0; i < static_cast<unsigned char>(raw[5]) && at < raw.size(); ++i) {
    std::string name(raw.c_str() + at + 1);
    names.push_back(name);
    at += 1 + name.size() + 1 + 8;
  }
  return names;
}

class HostingEndToEnd : public EngineFixture {
 protected:
  // The engine plays the edition's game directory here, and logs there.
  std::string Log() const {
    std::ifstream in(work_ / "opl" / "console.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(HostingEndToEnd, ListenServerIsListedJoinedByASecondLauncherAndDroppedWhenItStops) {
  const fs::path game(KV_GAME_DIR);
  if (!fs::exists(game / "korvane") || !fs::exists(game / "tessaly/maps/outpost.bsp") ||
      !fs::exists(game / "tessaly/gfx/shell/splash.bmp"))
    GTEST_SKIP() << "the runnable tree is not built";
  TestNetworkSpec plan;
  plan.master.listing_seconds = 30;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  std::ofstream(work_ / "comm.lst") << net.CommListText();
  uint16_t port = 0;
  {
    GamePeer probe;
    port = probe.port();
  }
  AddMap("outpost");
  SetParamText("korvane -condebug -game opl -comm " + (work_ / "comm.lst").string() + " +ip 127.0.0.1 +port " +
               std::to_string(port) + " +name Host +sv_lan 0 +setmaster enable +maxplayers 8 +hostname E2E_Host +map outpost");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  for (int i = 0; i < 200 && Log().find("Listed on master") == std::string::npos; ++i) {
    RunEngineFrame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(Log().find("Listed on master 127.0.0.1:" + std::to_string(net.MasterPort())), std::string::npos) << Log();
  std::string json = MasterJson(net.MasterPort());
  EXPECT_NE(json.find("\"name\": \"E2E_Host\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"map\": \"outpost\""), std::string::npos) << json;

  // A second launcher of its own tree joins from its command line.
  const fs::path tree = work_ / "second";
  fs::copy(game, tree, fs::copy_options::recursive);
  ::setenv("XDG_RUNTIME_DIR", tree.c_str(), 1);
  ::setenv("KORVANE_CONFIG_DIR", (tree / "config").c_str(), 1);
  pid_t second = StartProcess((tree / "korvane").string(),
                              {"-windowed", "-condebug", "-cpumhz", "1000", "+name", "Second", "+connect", "127.0.0.1:" + std::to_string(port)});
  ::setenv("KORVANE_CONFIG_DIR", (work_ / "config").c_str(), 1);
  ASSERT_GT(second, 0);
  std::vector<std::string> players;
  // Generous: a sanitizer build of the launcher takes many seconds to start.
  for (int i = 0; i < 1200 && players.size() < 2; ++i) {
    players = PlayersOf(port);
    if (players.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(second, SIGKILL);
  ::waitpid(second, nullptr, 0);
  std::stringstream second_log;
  second_log << std::ifstream(tree / "opl" / "console.log").rdbuf();
  EXPECT_EQ(players, (std::vector<std::string>{"Host", "Second"})) << second_log.str();
  RunEngineFrame(1);
  EXPECT_NE(Log().find("Second (127.0.0.1:"), std::string::npos) << Log();

  Send("disconnect\n");
  EXPECT_EQ(MasterJson(net.MasterPort()).find("E2E_Host"), std::string::npos);
  EXPECT_EQ(net.AnnouncedCount(), 0);
}

}  // namespace
}  // namespace kv
