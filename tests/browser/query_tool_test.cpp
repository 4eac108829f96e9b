#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace kv::test
