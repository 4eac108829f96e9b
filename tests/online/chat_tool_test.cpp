// korvane-chat against rooms of the test network.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "chat_fixture.h"
#include "chat_tool.h"
#include "base/launcher.h"
#include "content/file_system.h"
#include "test_network.h"

namespace kv::test {
namespace {

// Runs the tool inside the test process against a test network with four rooms. The search path
// and the text table are shared by the whole process, so SetUp starts them afresh and TearDown
// clears them again.
class ChatToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("kv_chat_tool_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "tessaly/gfx/shell");
    // The tool reads the game directory's texts; this one has the bundled ones.
    std::filesystem::copy_file(KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst",
                               dir_ / "tessaly/gfx/shell/strings.lst");
    // The order matters: the old path goes, the directory is added, and only then can
    // LoadTextTable find the file copied above.
    ShutdownSearchPath();
    AddGameDirectory(true, dir_.string(), "tessaly");
    LoadTextTable();
    TestNetworkSpec plan;
    plan.master.enabled = false;
    plan.directory.enabled = true;
    TestChatRoomConfig lobby, chess, cafe, old;
    lobby.name = "Lobby";
    chess.name = "Chess";
    cafe.name = "Caf\xc3\xa9 Den";
    old.name = "Old Den";
    old.legacy_peer = true;
    plan.chat.rooms = {lobby, chess, cafe, old};
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start()) << net_->Error();
    comm_ = (dir_ / "comm.lst").string();
    std::ofstream(comm_) << net_->CommListText();
  }
  void TearDown() override {
    net_.reset();
    ShutdownSearchPath();
    FreeTextTables();
    std::filesystem::remove_all(dir_);
  }
  // args is a copy because the program name goes in front. argv points into its strings, so it is
  // built after that insertion. The output texts are replaced on each run, not appended to.
  int Run(std::vector<std::string> args, std::string* out_text = nullptr, std::string* err_text = nullptr) {
    args.insert(args.begin(), "korvane-chat");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    int rc = RunChatTool(static_cast<int>(argv.size()), argv.data(), out, err, -1);
    if (out_text) *out_text = out.str();
    if (err_text) *err_text = err.str();
    return rc;
  }

  std::filesystem::path dir_;
  std::unique_ptr<TestNetwork> net_;
  std::string comm_;
};

TEST_F(ChatToolTest, ArgumentsAndExitCodes) {
  std::string out, err;
  EXPECT_EQ(Run({"--help"}, &out), kChatExitOk);
  EXPECT_NE(out.find("usage: korvane-chat"), std::string::npos);
  // In turn: nothing to do, two actions at once, a room without a name, a name with a tab, a line
  // to say without a room, a negative --listen and an unknown option.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {}, {"--rooms", "--find", "Ann"}, {"--room", "Lobby"}, {"--room", "Lobby", "--name", "a\tb"},
           {"--rooms", "--say", "hi"}, {"--room", "L", "--name", "N", "--listen", "-1"}, {"--bogus"}}) {
    EXPECT_EQ(Run(bad), kChatExitUsage) << ::testing::PrintToString(bad);
  }
  EXPECT_EQ(Run({"--comm", comm_ + ".missing", "--rooms"}, &out, &err), kChatExitNoService);
  EXPECT_EQ(Run({"--comm", comm_, "--room", "Nowhere", "--name", "Ann"}, &out, &err), kChatExitNotFound);
  EXPECT_NE(err.find("No room name begins with Nowhere."), std::string::npos) << err;
  EXPECT_EQ(Run({"--comm", comm_, "--find", "Zed"}, &out, &err), kChatExitNotFound);
}

// A directory that takes the request and never answers would hold the
// tool for every pass and try; --timeout bounds the whole run.
TEST_F(ChatToolTest, TimeoutEndsAWaitOnASilentDirectory) {
  TestNetworkSpec plan;
  plan.master.enabled = false;
  plan.directory.enabled = true;
  plan.directory.silent = true;
  TestNetwork silent(plan);
  ASSERT_TRUE(silent.Start()) << silent.Error();
  const std::string comm = (dir_ / "silent.lst").string();
  std::ofstream(comm) << silent.CommListText();
  std::string err;
  EXPECT_EQ(Run({"--comm", comm, "--rooms", "--timeout", "1.5"}, nullptr, &err), kChatExitNoService);
  EXPECT_NE(err.find("gave up after 1.5 seconds (--timeout)"), std::string::npos) << err;
  // A request did arrive, so the run ended in a real wait and not because the directory could not
  // be reached.
  EXPECT_GE(silent.LodestarRequestsReceived(), 1);
  // Zero is refused as a usage error; it does not mean "no limit".
  EXPECT_EQ(Run({"--rooms", "--timeout", "0"}), kChatExitUsage);
}

TEST_F(ChatToolTest, RoomsWithTheirUsersAndWhereSomebodyIs) {
  TestClient ann("Ann", net_->DirectoryPort());
  // Ann stays in the Lobby while the tool runs, which gives the one user counted below.
  ASSERT_EQ(ann->EnterChat(), 1);
  std::string out;
  ASSERT_EQ(Run({"--comm", comm_, "--rooms", "--json"}, &out), kChatExitOk);
  EXPECT_NE(out.find("{\"name\": \"Lobby\", \"users\": 1, \"address\": \"127.0.0.1:" +
                     std::to_string(net_->RoomPort(0)) + "\", \"answered\": true}"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("{\"name\": \"Chess\", \"users\": 0"), std::string::npos) << out;
  // The name is found in any case, and the exact comparison shows that nothing but the room's name
  // is printed.
  ASSERT_EQ(Run({"--comm", comm_, "--find", "ann"}, &out), kChatExitOk);
  EXPECT_EQ(out, "Lobby\n");
}

TEST_F(ChatToolTest, TextsOfAnyScriptKeepTheirCharactersInJsonAndOnTheTerminal) {
  const std::string name = "J\xc3\xbcrgen \xe6\x9d\xb1\xe4\xba\xac";                     // "Jürgen 東京"
  // The literals are split before the e because a hex escape takes every hex digit that follows,
  // and e is one.
  const std::string said = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae";  // "Grüße 東京 🎮"
  std::string out, err;
  // "café" in lower case finds "Café Den"; so does the Latin-1 spelling.
  for (const std::string room : {"caf\xc3\xa9", "CAF\xc3\x89", "caf\xe9"}) {
    ASSERT_EQ(Run({"--comm", comm_, "--room", room, "--name", name, "--say", said, "--json"}, &out, &err),
              kChatExitOk) << err;
    EXPECT_NE(out.find("{\"type\": \"line\", \"from\": \"J\\u00fcrgen \\u6771\\u4eac\", \"text\": "
                       "\"Gr\\u00fc\\u00dfe \\u6771\\u4eac \\ud83c\\udfae\"}"),
              std::string::npos) << out;
  }
  ASSERT_EQ(Run({"--comm", comm_, "--room", "caf\xc3\xa9", "--name", name, "--say", said}, &out, &err), kChatExitOk);
  EXPECT_NE(out.find(name + ": " + said + "\n"), std::string::npos) << out;
  ASSERT_EQ(Run({"--comm", comm_, "--rooms", "--json"}, &out), kChatExitOk);
  EXPECT_NE(out.find("{\"name\": \"Caf\\u00e9 Den\""), std::string::npos) << out;
  ASSERT_EQ(Run({"--comm", comm_, "--rooms"}, &out), kChatExitOk);
  // The padding counts characters: "Café Den" is eight of them, and 24 blanks make 32 columns.
  // Counting its nine bytes would leave the column one short.
  EXPECT_NE(out.find("Caf\xc3\xa9 Den" + std::string(24, ' ') + "     0"), std::string::npos) << out;
}

TEST_F(ChatToolTest, AnOlderPeersLatin1NeverReachesTheTerminalRaw) {
  std::string out, err;
  ASSERT_EQ(Run({"--comm", comm_, "--room", "old", "--name", "Ann", "--listen", "1", "--json"}, &out, &err),
            kChatExitOk) << err;
  EXPECT_NE(out.find("{\"type\": \"joined\", \"name\": \"J\\u00fcrgen\"}"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"type\": \"line\", \"from\": \"J\\u00fcrgen\", \"text\": \"Gr\\u00fc\\u00dfe\"}"),
            std::string::npos) << out;
  // Control characters in the server's text come out as question marks, so the terminal prints the
  // rest of a sequence instead of obeying it.
  EXPECT_NE(err.find("korvane-chat:  *** Server Error : closing ?[2J?5m\n"), std::string::npos) << err;
  ASSERT_EQ(Run({"--comm", comm_, "--room", "old", "--name", "Ann", "--listen", "1"}, &out, &err), kChatExitOk);
  EXPECT_NE(out.find("J\xc3\xbcrgen: Gr\xc3\xbc\xc3\x9f" "e\n"), std::string::npos) << out;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}

TEST_F(ChatToolTest, TwoInstancesSeeEachOthersLines) {
  // Ann: a real korvane-chat process reading its lines from a pipe.
  const std::string ann_out = (dir_ / "ann.json").string();
  int to_ann[2];
  ASSERT_EQ(pipe(to_ann), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_ann[0], 0);
  // The child closes its copy of the write end; otherwise it would hold its own input open and
  // never see the end of it.
  posix_spawn_file_actions_addclose(&actions, to_ann[1]);
  posix_spawn_file_actions_addopen(&actions, 1, ann_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {KV_GAME_DIR "/korvane-chat", "--comm", comm_, "--room", "lob", "--name",
                                   "Ann", "--say", "-", "--listen", "4", "--json"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(to_ann[0]);

  auto ann_said = [&] {
    std::stringstream s;
    // The file is opened and read anew on each call, since the child keeps writing to it. An empty
    // file gives an empty string.
    s << std::ifstream(ann_out).rdbuf();
    return s.str();
  };
  TestClient watcher("watcher", net_->DirectoryPort());
  ASSERT_TRUE(PumpUntil({}, [&] {
    // The count becomes 1 once Ann is in. Bob starts after that, so she is there to see him join.
    return watcher->FetchRoomList() && watcher->rooms().FindByName("Lobby")->users == 1;
  }, 5000));

  std::string bob_out, bob_err;
  int bob_rc = -1;
  // Run returns only when the tool is done, so Bob gets a thread and this one is free to write
  // Ann's line. His results are read after the join.
  std::thread bob([&] { bob_rc = Run({"--comm", comm_, "--room", "Lobby", "--name", "Bob", "--say", "hello",
                                      "--listen", "2"}, &bob_out, &bob_err); });
  // The result is checked later because an ASSERT here would return with the thread still
  // joinable, and that ends the process. The wait also makes sure that Bob is in the room before
  // Ann speaks.
  const bool bob_seen = PumpUntil({}, [&] { return ann_said().find("\"joined\", \"name\": \"Bob\"") != std::string::npos; }, 5000);
  const std::string line = "hi Bob\n";
  EXPECT_EQ(write(to_ann[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  // This is the last open write end, so Ann's input ends here.
  close(to_ann[1]);
  bob.join();
  int status = 0;
  // Once Ann has exited, her output file is complete for the checks below.
  waitpid(pid, &status, 0);

  EXPECT_TRUE(bob_seen) << ann_said();
  EXPECT_EQ(bob_rc, kChatExitOk) << bob_err;
  EXPECT_NE(bob_out.find("Bob: hello\n"), std::string::npos) << bob_out;
  EXPECT_NE(bob_out.find("Ann: hi Bob\n"), std::string::npos) << bob_out;
  EXPECT_NE(ann_said().find("{\"type\": \"line\", \"from\": \"Bob\", \"text\": \"hello\"}"), std::string::npos)
      << ann_said();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kChatExitOk);
}

}  // namespace
}  // namespace kv::test
