// LAN discovery: where the broadcast goes, what comes back, and the LAN
// servers of the test network found on loopback.
#include <cstdlib>
#include <random>
#include <sstream>

#include "browser/lan_settings.h"
#include "browser/lan_socket.h"
#include "browser/net_game_doc.h"
#include "browser_fixture.h"
#include "platform/async_socket.h"
#include "query_tool.h"
#include "test_network.h"

namespace kv::test {
namespace {

// Only the settings are resolved here: nothing is sent to any address.
TEST(LanSettings, SwitchBeatsEnvironmentBeatsTheGamesDefaults) {
  // The fourth row gives two switches that cannot be used, a host name and port 0, so both values
  // fall back to the environment and a warning is set. In the last row the search would cover ten
  // ports from the base, and 65527 + 9 = 65536 is past the highest port. The environment's "x" is
  // no number either, which leaves the default 27015.
  struct Case {
    std::string sw_addr, sw_port;
    const char *env_addr, *env_port;
    const char* address;
    uint16_t port;
    bool warned;
  } cases[] = {
      {"", "", nullptr, nullptr, kLanDefaultBroadcast, 27015, false},
      {"", "", "127.255.255.255", "27500", "127.255.255.255", 27500, false},
      {"127.0.0.255", "40000", "127.255.255.255", "27500", "127.0.0.255", 40000, false},
      {"lan.example", "0", "127.255.255.255", "27500", "127.255.255.255", 27500, true},
      {"", "65527", nullptr, "x", kLanDefaultBroadcast, 27015, true},
  };
  for (const auto& c : cases) {
    std::string error;
    LanSettings s = ResolveLanSettings(c.sw_addr, c.sw_port, c.env_addr, c.env_port, &error);
    EXPECT_EQ(s.broadcast_text, c.address) << c.sw_addr << c.sw_port;
    EXPECT_EQ(s.base_port, c.port) << c.sw_addr << c.sw_port;
    // The error text doubles as the warning: it is filled when a value was passed over, even
    // though usable settings still come back.
    EXPECT_EQ(!error.empty(), c.warned) << error;
  }
}

TEST(LanSettings, LauncherSwitchesAreRead) {
  SetParamText("korvane -lanbroadcast 127.255.255.255 -lanport 31000");
  LanSettings s = LauncherLanSettings();
  EXPECT_EQ(s.broadcast_text, "127.255.255.255");
  EXPECT_EQ(s.base_port, 31000);
  // The parameter text outlives this test, so the switches are taken out again; otherwise a later
  // reader of the launcher settings would still get port 31000.
  SetParamText("korvane");
}

// Fixture that runs LAN servers on loopback. StartLanServers picks the base port, and Settings and
// Ports both work from it, so it has to succeed before either gives a useful result.
class LanTest : public BrowserTest {
 protected:
  // LAN servers on a run of free ports: `offsets` from the base port.
  bool StartLanServers(const std::vector<std::pair<int, std::string>>& offsets_dirs, bool extra_internet = false) {
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 20; ++attempt) {
      // The upper bound keeps base + offset within 16 bits: 60000 + 10 is still a valid port. If
      // the network cannot start on these ports, the next attempt draws a new base, up to twenty
      // times.
      base = uint16_t(std::uniform_int_distribution<int>(20000, 60000)(rng));
      TestNetworkSpec plan;
      plan.master.enabled = false;
      for (const auto& [offset, dir] : offsets_dirs) {
        TestGameServerSpec s;
        s.name = "LAN " + std::to_string(offset);
        s.dir = dir;
        s.lan = true;
        s.port = uint16_t(base + offset);
        plan.servers.push_back(s);
      }
      if (extra_internet) plan.servers.emplace_back();  // not a LAN server: must not answer
      net = std::make_unique<TestNetwork>(plan);
      if (net->Start()) return true;
    }
    return false;
  }
  LanSettings Settings() const {
    LanSettings s;
    // This is the broadcast address of the loopback network, so the search packets stay on this
    // machine.
    ParseLanAddress("127.255.255.255", &s.broadcast_net);
    s.broadcast_text = "127.255.255.255";
    s.base_port = base;
    return s;
  }
  // Lets replies in for `seconds` (the dialog waits two).
  static void Wait(double seconds) {
    // Replies are handled only while socket events are pumped, so sleeping for the same time would
    // leave them unread.
    const double start = BrowserNow();
    while (BrowserNow() - start < seconds) PumpSocketEvents(5);
  }
  // Gives offsets from the base port, sorted because replies may arrive in any order. Repeated
  // ports are kept, so a server listed twice shows up as a repeated number.
  std::vector<int> Ports(CNetGameDoc& doc) {
    std::vector<int> ports;
    for (CServerInfo* s = doc.servers; s; s = s->next) ports.push_back(s->port - base);
    std::sort(ports.begin(), ports.end());
    return ports;
  }
  uint16_t base = 0;
  std::unique_ptr<TestNetwork> net;
};

TEST_F(LanTest, FindsTheTenPortsOnlyAndOnlyThisGame) {
  // Offset 9 is the last port searched and 10 the first one past it. The server at offset 3 runs
  // another game and the extra one is not a LAN server, so only 0, 5 and 9 may be listed.
  ASSERT_TRUE(StartLanServers({{0, "opl"}, {5, "opl"}, {9, "opl"}, {10, "opl"}, {3, "tessaly"}}, true));
  DocOptions options;
  options.lan = true;
  CNetGameDoc doc(options);
  ASSERT_TRUE(StartLanSearch(doc, true, Settings()));
  EXPECT_TRUE(doc.lan_socket);
  EXPECT_FALSE(doc.ipx_socket);  // no IPX here: that half is dropped
  EXPECT_TRUE(doc.refresh_after_update);
  Wait(0.5);
  // A second broadcast answered by the same servers gives no second record.
  doc.lan_socket->Broadcast(Settings());
  Wait(0.5);
  StopLanSearch(doc);
  EXPECT_EQ(Ports(doc), (std::vector<int>{0, 5, 9}));
  for (CServerInfo* s = doc.servers; s; s = s->next) {
    EXPECT_EQ(s->address, "127.0.0.1");
    EXPECT_EQ(s->dir, "opl");
    EXPECT_FALSE(s->ipx);
    EXPECT_GT(s->last_info_time, 0);
  }
  // The refresh run that follows queries what was found.
  doc.RefreshLan();
  for (CServerInfo* s = doc.servers; s; s = s->next) EXPECT_FALSE(s->noresponse) << s->port;
}

TEST_F(LanTest, RepliesAfterTheSearchStoppedAreNotRead) {
  ASSERT_TRUE(StartLanServers({{0, "opl"}}));
  DocOptions options;
  options.lan = true;
  CNetGameDoc doc(options);
  ASSERT_TRUE(StartLanSearch(doc, false, Settings()));
  // No events are pumped between start and stop, so a reply could only be read during the wait
  // that follows.
  StopLanSearch(doc);
  Wait(0.3);
  EXPECT_EQ(doc.servers, nullptr);
}

TEST_F(LanTest, OnlyInfoResponsesAreTaken) {
  DocOptions options;
  options.lan = true;
  CNetGameDoc doc(options);
  // Hands the bytes straight to the reply parser without a socket. Address and port are the same
  // each time, so successive replies concern one and the same record.
  auto take = [&](const std::string& bytes) {
    return TakeLanReply(doc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "127.0.0.1", 27015, false,
                        1.0);
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the text; a plain literal would be cut at the first
  // one.
  EXPECT_EQ(take("\xFF\xFF\xFF\xFFj\0"s), nullptr);
  EXPECT_EQ(take("\xFE\xFF\xFF\xFFinfostringresponse\0\\gamedir\\opl\0"s), nullptr);
  EXPECT_EQ(doc.servers, nullptr);
  CServerInfo* s = take("\xFF\xFF\xFF\xFFInfoStringResponse\0\\hostname\\Den\\gamedir\\opl\\max\\8\0"s);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "Den");
  EXPECT_EQ(s->maxplayers, 8);
  // A second reply from a known address updates the record in place, hence the same pointer with a
  // new name.
  EXPECT_EQ(take("\xFF\xFF\xFF\xFFinfostringresponse\0\\hostname\\Den 2\\gamedir\\opl\0"s), s);
  EXPECT_EQ(s->name, "Den 2");
  // The same address now announcing another game leaves the list.
  EXPECT_EQ(take("\xFF\xFF\xFF\xFFinfostringresponse\0\\hostname\\Den\\gamedir\\tessaly\0"s), nullptr);
  EXPECT_EQ(doc.servers, nullptr);
}

TEST_F(LanTest, QueryToolSearchesTheLan) {
  // Offset 1 rather than 0, so the port in the output has to come from the server found and cannot
  // be the base port echoed back.
  ASSERT_TRUE(StartLanServers({{1, "opl"}}));
  std::ostringstream out, err;
  const std::string port = std::to_string(base);
  const char* argv[] = {"korvane-query", "--lan", "--lan-port", port.c_str(), "--lan-broadcast", "127.255.255.255",
                        "--json"};
  ASSERT_EQ(RunQueryTool(7, argv, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("\"name\": \"LAN 1\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"port\": " + std::to_string(base + 1)), std::string::npos) << out.str();
  const char* bad[] = {"korvane-query", "--lan", "--lan-broadcast", "lan.example"};
  EXPECT_EQ(RunQueryTool(4, bad, out, err), kQueryExitUsage);
}

}  // namespace
}  // namespace kv::test
