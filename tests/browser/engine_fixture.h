// Joins against real peers: the substitute engine (sw.dll of the runnable
// tree) and game servers of the in-process test network on 127.0.0.1.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/music.h"
#include "browser/join.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "browser_fixture.h"
#include "engine/video_modes.h"
#include "content/file_system.h"
#include "content/text_table.h"
#include "content/worker_queue.h"
#include "engine/engine.h"
#include "test_network.h"

namespace kv::test {

// StartNet has to come before AddServer and Address, which read their ports from the network it
// creates. The document from MakeDoc gets a pointer to the fixture's master list, so it should not
// outlive the test body.
class EngineJoinTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    game_ = KV_GAME_DIR;
    // Skipping returns from here with ready_ still false, so TearDown then undoes the base set-up
    // only.
    if (!std::filesystem::exists(game_ / "sw.dll") || !std::filesystem::exists(game_ / "tessaly/gfx/shell/strings.lst"))
      GTEST_SKIP() << "the runnable tree is not built";
    old_cwd_ = std::filesystem::current_path();
    // The working folder lies inside the test's own folder, and ConsoleLog reads the engine's log
    // from there.
    std::filesystem::create_directories(dir_ / "work");
    std::filesystem::current_path(dir_ / "work");
    ShutdownSearchPath();
    // This wipes the launcher values the base set-up chose, which is why the socket budget is
    // given again below.
    Launcher() = LauncherValues{};
    Launcher().base_dir = game_.string();
    // The runnable tree is shared with the demo: what a test writes (the
    // player's config.cfg) goes to its own folder.
    Launcher().user_dir = (dir_ / "user").string();
    Launcher().video.windowed = 1;
    Launcher().video.renderer = 1;
    Launcher().video.windowed_mouse = 0;
    Launcher().socket_budget = 1000;
    Launcher().browser_open = true;
    SetParamText("korvane -condebug -nofly");
    InitSearchPath();
    LoadTextTable();
    ClearModeTable();
    InstallEngineSoundServices();
    FillEngineServices();
    ASSERT_TRUE(SetupEngineHeap());
    ResetPlayerConfigCache();
    // A non-zero result from SelectEngine counts as failure, and the host state moves to the front
    // only after success.
    HostHooks().activate_engine = [](bool hidden) {
      HostFlags().hidden = hidden;
      if (SelectEngine("sw.dll", 1) != 0) return false;
      SetHostState(kStateFront);
      return true;
    };
    SetTextPrompt([this](const std::string& message, bool, std::string* text) {
      asked.push_back(message);
      // With no password left the prompt answers as if cancelled, but the message is still
      // recorded: two passwords and three prompts leave three entries in asked.
      if (passwords.empty()) return false;
      *text = passwords.front();
      passwords.erase(passwords.begin());
      return true;
    });
    ClearConnectStatusCopy();
    ready_ = true;
  }
  void TearDown() override {
    if (ready_) {
      net.reset();
      SetTextPrompt(nullptr);
      HostHooks().activate_engine = nullptr;
      ResetEngineHost();
      FreeEngineHeap();
      StopWorkerThread();
      ClearModeTable();
      FreeTextTables();
      ShutdownSearchPath();
      // The old working folder comes back before the base TearDown deletes the tree that holds the
      // current one.
      std::filesystem::current_path(old_cwd_);
    }
    BrowserTest::TearDown();
  }
  bool StartNet(TestNetworkSpec plan) {
    // The network object is kept even when Start fails, so its error text can still be read.
    net = std::make_unique<TestNetwork>(std::move(plan));
    if (!net->Start()) return false;
    masters.masters = {{"127.0.0.1", net->MasterPort()}};
    return true;
  }
  std::unique_ptr<CNetGameDoc> MakeDoc() {
    DocOptions o;
    o.load_file = false;
    auto d = std::make_unique<CNetGameDoc>(o, &masters);
    d->timeout = 0.5;
    d->retries = 1;
    return d;
  }
  CServerInfo* AddServer(CNetGameDoc& doc, size_t index) {
    CServerInfo* s = doc.AddServer("127.0.0.1", net->ServerPort(index), false);
    doc.CheckBeforeJoining(s);
    return s;
  }
  // What the engine printed on its console (-condebug).
  std::string ConsoleLog() const {
    // If the log does not exist the stream yields nothing and the result is an empty string.
    std::ifstream in(dir_ / "work/tessaly/console.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Address(size_t index) const { return "127.0.0.1:" + std::to_string(net->ServerPort(index)); }
  static bool EngineInGame() {
    ClientStatus s{};
    return QueryClientStatus(s) && s.connection_state == kConnInGame && s.game_in_progress != 0;
  }

  std::filesystem::path game_, old_cwd_;
  std::unique_ptr<TestNetwork> net;
  ListMasters masters;
  std::vector<std::string> asked;      // password prompts shown
  std::vector<std::string> passwords;  // what the player types, in order
  bool ready_ = false;
};

}  // namespace kv::test
