#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "browser/server_info.h"
#include "base/utf8.h"
#include "query_output.h"

#include "browser_fixture.h"
#include "query_tool.h"
#include "test_network.h"

namespace kv::test {
namespace {

class QueryToolTest : public BrowserTest {
 protected:
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "korvane-query");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    out.str("");
    err.str("");
    return RunQueryTool(static_cast<int>(argv.size()), argv.data(), out, err);
  }
  std::ostringstream out, err;
};

TEST_F(QueryToolTest, MasterListWithPlayersAndRulesAsJson) {
  TestNetworkSpec plan;
  plan.master.batch_size = 2;
  plan.servers.resize(3);
  plan.servers[0].name = "Harbor \\ \"Nights\"\xe9";
  plan.servers[0].players = {{"Vex", 12, 301.5f}};
  plan.servers[0].rules = {{"mp_timelimit", "20"}};
  plan.servers[1].name = "Dock";
  plan.servers[2].name = "Quiet";
  plan.servers[2].silent = true;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  const std::string master = "127.0.0.1:" + std::to_string(net.MasterPort());
  ASSERT_EQ(Run({"--master", master, "--players", "--rules", "--json", "--timeout", "1", "--retries", "2"}), 0)
      << err.str();
  const std::string json = out.str();
  EXPECT_NE(json.find("\"name\": \"Dock\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"players\": [{\"id\": 0, \"name\": \"Vex\", \"frags\": 12, \"time\": 301}]"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"rules\": {\"mp_timelimit\": \"20\"}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"noresponse\": true"), std::string::npos) << json;
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NE(json.find("\"port\": " + std::to_string(net.ServerPort(i))), std::string::npos) << i;
  // Whatever bytes a server sends, the output stays valid JSON text.
  EXPECT_EQ(json.find('\xe9'), std::string::npos);
  EXPECT_NE(json.find("\\u00e9"), std::string::npos);
  // No ping series was asked for, so there is no loss to tell.
  EXPECT_NE(json.find("\"packetloss\": null"), std::string::npos) << json;
  ASSERT_EQ(Run({"127.0.0.1:" + std::to_string(net.ServerPort(1)), "--ping", "--json"}), 0) << err.str();
  EXPECT_NE(out.str().find("\"packetloss\": 0,"), std::string::npos) << out.str();

  ASSERT_EQ(Run({"127.0.0.1:" + std::to_string(net.ServerPort(1)), "--filter", "map=nowhere", "--json"}), 0);
  EXPECT_EQ(out.str(), "[]\n");

  const std::string list = (dir_ / "servers.txt").string();
  std::ofstream(list) << "# two of them\n127.0.0.1:" << net.ServerPort(1) << "\n127.0.0.1:" << net.ServerPort(0) << "\n";
  ASSERT_EQ(Run({"--servers", list}), 0) << err.str();
  const std::string table = out.str();
  EXPECT_LT(table.find("Dock"), table.find("Harbor"));  // in the order given
  EXPECT_EQ(Run({"--servers", list + ".missing"}), 2);
}

TEST_F(QueryToolTest, BadArgumentsAndSilentMasters) {
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"--bogus"}, {"--master"}, {"--master", "host:99999"}, {"h:1", "--filter", "colour=red"},
           {"h:1", "--timeout", "x"}, {"h:1", "--retries", "-1"}, {"h:1", "--maxsockets", "0"}}) {
    EXPECT_EQ(Run(bad), 2) << (bad.empty() ? "" : bad[0]);
    EXPECT_NE(err.str().find("usage:"), std::string::npos);
  }
  TestNetworkSpec plan;
  plan.master.silent = true;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  // Each call of the stepped clock moves a quarter second, so the 4-second
  // silences pass in a few passes.
  static double now = 0;
  SetBrowserClock([] { return now += 0.25; });
  EXPECT_EQ(Run({"--master", "127.0.0.1:" + std::to_string(net.MasterPort())}), 3);
  EXPECT_NE(err.str().find("no master answered"), std::string::npos);
}

TEST_F(QueryToolTest, HelpSaysWhatTheFiltersAndTheMasterWaitDo) {
  for (const char* flag : {"--help", "-h"}) {
    ASSERT_EQ(Run({flag}), 0) << flag;
    const std::string usage = out.str();
    EXPECT_NE(usage.find("empty=1      leave out empty servers"), std::string::npos);
    EXPECT_NE(usage.find("full=1       leave out full servers"), std::string::npos);
    EXPECT_NE(usage.find("--master-timeout"), std::string::npos);
    EXPECT_NE(usage.find("8 seconds"), std::string::npos);
    EXPECT_EQ(err.str(), "");
  }
}

// A word that is not an address is refused alike on the command line and in
// a --servers file (which names the line); nothing is looked up to decide.
TEST_F(QueryToolTest, ServerWordsAreCheckedAlikeInFilesAndArguments) {
  const std::string list = (dir_ / "servers.txt").string();
  for (const char* bad : {"host=1", "a..b", "host:0", "host:70000", "1.2.3", "256.1.1.1", "bad_host", "-x.org", "*",
                          "host.", "x:y:1"}) {
    EXPECT_EQ(Run({bad}), 2) << bad;
    std::ofstream(list) << "127.0.0.1:1\n# fine so far\n" << bad << "\n";
    EXPECT_EQ(Run({"--servers", list}), 2) << bad;
    EXPECT_NE(err.str().find("line 3: " + std::string(bad)), std::string::npos) << err.str();
  }
  std::pair<std::string, int> hp;
  for (const char* good : {"127.0.0.1", "localhost:27016", "play-1.example.org", "x9"})
    EXPECT_TRUE(ParseServerAddress(good, 27015, &hp)) << good;
  EXPECT_EQ(hp, (std::pair<std::string, int>{"x9", 27015}));
}

TEST_F(QueryToolTest, MasterTimeoutShortensTheWaitForADeadMaster) {
  TestNetworkSpec plan;
  plan.master.silent = true;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"--master", "127.0.0.1:" + std::to_string(net.MasterPort()), "--master-timeout", "0.2"}), 3);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(took, 0.4);  // the request, one resend, and the second wait
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(Run({"--master", "127.0.0.1:1", "--master-timeout", "0"}), 2);
}

// The second master is asked for the same game as the first, and whatever
// it lists of another game is not shown.
TEST_F(QueryToolTest, EveryMastersListIsOfTheGameAskedFor) {
  TestNetworkSpec other_plan;
  other_plan.master.enabled = false;
  other_plan.servers.resize(1);
  other_plan.servers[0].name = "Elsewhere";
  other_plan.servers[0].dir = "tessaly";
  TestNetwork other(other_plan);
  ASSERT_TRUE(other.Start()) << other.Error();
  TestNetworkSpec silent_plan;
  silent_plan.master.silent = true;
  TestNetwork silent(silent_plan);
  ASSERT_TRUE(silent.Start()) << silent.Error();
  TestNetworkSpec plan;
  plan.servers.resize(2);
  plan.servers[0].name = "Ours";
  plan.servers[1].name = "Theirs";
  plan.servers[1].dir = "tessaly";
  plan.master.extra_servers = {{"127.0.0.1", other.ServerPort(0)}};
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(Run({"--master", "127.0.0.1:" + std::to_string(silent.MasterPort()), "--master",
                 "127.0.0.1:" + std::to_string(net.MasterPort()), "--master-timeout", "0.2", "--json"}),
            0)
      << err.str();
  EXPECT_NE(out.str().find("\"Ours\""), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("\"Theirs\""), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("\"Elsewhere\""), std::string::npos) << out.str();
}

TEST_F(QueryToolTest, ListCutShortIsKeptWithAWarning) {
  TestNetworkSpec plan;
  plan.master.stuck_sequence = 1;
  plan.servers.resize(2);
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(Run({"--master", "127.0.0.1:" + std::to_string(net.MasterPort()), "--json", "--timeout", "1"}), 0)
      << err.str();
  EXPECT_NE(err.str().find("warning: Stopped receiving list"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("repeated a batch"), std::string::npos) << err.str();
  for (size_t i = 0; i < 2; ++i)
    EXPECT_NE(out.str().find("\"port\": " + std::to_string(net.ServerPort(i))), std::string::npos) << i;
}

// Names are UTF-8 when they are valid UTF-8, else Latin-1; JSON escapes
// everything beyond ASCII, the table cuts and pads by characters.
TEST_F(QueryToolTest, ServerTextsAreDecodedOnceAndCutByCharacters) {
  struct Case {
    const char* bytes;
    const char* json;
  } cases[] = {
      {"Caf\xc3\xa9", "\"Caf\\u00e9\""},
      {"Caf\xe9", "\"Caf\\u00e9\""},                                  // not UTF-8: Latin-1
      {"\xf0\x9f\x98\x80!", "\"\\ud83d\\ude00!\""},                  // beyond the 16-bit plane
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                                // an overlong form is no UTF-8
      {"a\"b\\c\x01\x7f", "\"a\\\"b\\\\c\\u0001\\u007f\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.bytes;

  std::string e40;
  for (int i = 0; i < 40; ++i) e40 += "\xc3\xa9";
  EXPECT_EQ(TerminalCell(e40, 32), e40.substr(0, 64));
  EXPECT_EQ(TerminalCell("ab", 4), "ab  ");
  EXPECT_EQ(TerminalCell("\x1b[31mX", 6), "?[31mX");
  EXPECT_EQ(TerminalCell("\xe9t\xe9", 4), "\xc3\xa9t\xc3\xa9 ");
  // Wide characters take two columns; one that would not fit is left out.
  EXPECT_EQ(TerminalCell("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 5), "\xe6\x97\xa5\xe6\x9c\xac ");
  EXPECT_EQ(TerminalCell("e\xcc\x81x", 3), "e\xcc\x81x ");  // a combining accent takes none

  CServerInfo a("127.0.0.1", 27015), b("127.0.0.1", 27016);
  a.name = e40;
  b.name = "plain";
  a.map = b.map = "harbor";
  PrintServersTable({&a, &b}, false, false, out);
  std::istringstream lines(out.str());
  std::string header, first, second;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // The map column starts at the same character in every row.
  auto column = [](const std::string& line) { return DecodeText(line).find(U"harbor"); };
  EXPECT_EQ(column(first), column(second));
  EXPECT_EQ(column(first), DecodeText(header).find(U"MAP"));
}

TEST_F(QueryToolTest, WatchWaitsForAFreeSlotAndAFriend) {
  TestNetworkSpec plan;
  plan.servers.resize(2);
  plan.servers[0].name = "Full House";
  plan.servers[0].max_players = 2;
  plan.servers[0].players = {{"Ann", 1, 10}, {"Bo", 2, 20}};
  plan.servers[0].players[1].leaves = 1.5;  // frees a slot
  plan.servers[0].players.push_back({"Vex", 0, 5});
  plan.servers[0].players.back().leaves = 1.5;
  plan.servers[0].max_players = 3;
  plan.servers[1].name = "Dock";  // full all the while: one leaves as Vex arrives
  plan.servers[1].max_players = 2;
  plan.servers[1].players = {{"Cy", 0, 5}, {"Di", 0, 5}, {"Vex", 0, 5}};
  plan.servers[1].players[1].leaves = 1.5;
  plan.servers[1].players[2].arrives = 1.5;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  const std::string a = "127.0.0.1:" + std::to_string(net.ServerPort(0));
  const std::string b = "127.0.0.1:" + std::to_string(net.ServerPort(1));

  ASSERT_EQ(Run({"--watch", a, b, "--player", "vex", "--interval", "1", "--until", "free", "--for", "10",
                 "--timeout", "0.5"}),
            0)
      << err.str() << out.str();
  const std::string lines = out.str();
  EXPECT_NE(lines.find(" state " + a + " \"Full House\" harbor 3/3"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" player \"vex\" on " + a), std::string::npos) << lines;
  EXPECT_NE(lines.find(" free " + a + " \"Full House\" harbor 1/3"), std::string::npos) << lines;
  // The move is told once, where the player arrived.
  EXPECT_NE(lines.find(" player \"vex\" on " + b), std::string::npos) << lines;
  EXPECT_EQ(lines.find(" player \"vex\" on " + b), lines.rfind(" player \"vex\" on " + b));

  // JSON lines; a server that never answers gives up with status 1.
  ASSERT_EQ(Run({"--watch", "127.0.0.1:9", "--json", "--interval", "1", "--until", "online", "--for", "2",
                 "--timeout", "0.3", "--retries", "0"}),
            1)
      << err.str();
  EXPECT_NE(out.str().find("{\"time\": \""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"event\": \"state\", \"address\": \"127.0.0.1\", \"port\": 9, \"answered\": false}"),
            std::string::npos)
      << out.str();
}

TEST_F(QueryToolTest, WatchWordsNeedWatch) {
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"127.0.0.1:1", "--player", "x"}, {"--watch", "--master", "127.0.0.1:1"},
           {"--watch", "127.0.0.1:1", "--until", "player"}, {"--watch", "127.0.0.1:1", "--until", "soon"},
           {"--watch", "127.0.0.1:1", "--interval", "0"}}) {
    EXPECT_EQ(Run(bad), 2) << bad[0] << " " << bad[1];
    EXPECT_NE(err.str().find("usage:"), std::string::npos);
  }
}

// A script's query tool starts without the display, font and sound libraries
// the launcher needs: loading them took most of a small refresh's time. The
// system's loader lists what the program would load.
TEST_F(QueryToolTest, ToolStartsWithoutDisplayLibraries) {
  FILE* p = popen("LD_TRACE_LOADED_OBJECTS=1 " KV_GAME_DIR "/korvane-query --help 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string listed;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) listed.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  ASSERT_NE(listed.find("libc.so"), std::string::npos) << listed;
  for (const char* lib : {"libSDL2", "libX11", "libfreetype", "libasound", "libpulse"})
    EXPECT_EQ(listed.find(lib), std::string::npos) << lib << " in\n" << listed;
}

// The program ends right after its table: every row must still reach a pipe
// (fully buffered), and the exit status stays that of a finished run.
TEST_F(QueryToolTest, TheProgramFlushesEveryRowBeforeItEnds) {
  TestNetworkSpec plan;
  plan.servers.resize(40);
  for (size_t i = 0; i < plan.servers.size(); ++i) plan.servers[i].name = "Row " + std::to_string(i) + " end";
  plan.servers[7].silent = true;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  const std::string list = (dir_ / "many.txt").string();
  {
    std::ofstream f(list);
    for (size_t i = 0; i < plan.servers.size(); ++i) f << "127.0.0.1:" << net.ServerPort(i) << "\n";
  }
  const std::string command = "KORVANE_CONFIG_DIR=" + dir_.string() + " " KV_GAME_DIR "/korvane-query --servers " + list +
                              " --timeout 1 --retries 1 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string table;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) table.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << table;
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 41) << table;  // the heading and a row a server
  for (size_t i = 0; i < plan.servers.size(); ++i) {
    if (i == 7) continue;
    EXPECT_NE(table.find("Row " + std::to_string(i) + " end"), std::string::npos) << i;
  }
  EXPECT_NE(table.find("no response"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
