/*
 * Starts a TestNetwork and sends its game servers UDP queries, then reads each reply field by
 * field from one CMessageBuffer. Every read moves the buffer's position on, so the order of the
 * reads is itself the check of the reply layout. The later tests call BuildServerInfoString and
 * BuildQueryReply directly, without a socket.
 */
#include <gtest/gtest.h>

#include "test_network.h"
#include "test_replies.h"
#include "udp_probe.h"

namespace kv {
namespace {

// Tests address these servers by their index in the plan. Server 0 answers everything, and its
// second player has a negative score so that a lost sign would show. Server 1 differs in that it
// leaves rules queries unanswered.
TestNetworkSpec TwoServers() {
  TestNetworkSpec plan;
  TestGameServerSpec a;
  a.name = "Harbor Nights";
  a.map = "harbor";
  a.max_players = 12;
  a.password = true;
  a.players = {{"Vex", 21, 1204.5f}, {"Marrow", -2, 30.0f}};
  a.rules = {{"mp_timelimit", "20"}, {"sv_gravity", "800"}};
  TestGameServerSpec b;
  b.name = "Quiet";
  b.answer_rules = false;
  plan.servers = {a, b};
  return plan;
}

class GameServerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test probes a network that did not
  // start.
  void SetUp() override { ASSERT_TRUE(net.Start()) << net.Error(); }
  TestNetwork net{TwoServers()};
  CMessageBuffer reply{8192};
};

TEST_F(GameServerTest, AnswersPing) {
  ASSERT_TRUE(Probe(net.ServerPort(0), Query("ping"), reply));
  EXPECT_EQ(reply.ReadLong(), -1);
  EXPECT_EQ(reply.ReadByte(), 'j');
}

TEST_F(GameServerTest, AnswersInfoWithTheRecordKeys) {
  ASSERT_TRUE(Probe(net.ServerPort(0), Query("infostring\n"), reply));
  EXPECT_EQ(reply.ReadLong(), -1);
  EXPECT_STREQ(reply.ReadString(), "infostringresponse");
  std::string info = reply.ReadString();
  // Each pair is searched for on its own, so the order of keys is free. The player count of 2
  // comes from the length of the list.
  for (const char* pair : {"\\hostname\\Harbor Nights", "\\map\\harbor", "\\gamedir\\opl", "\\players\\2",
                           "\\max\\12", "\\password\\1", "\\type\\d", "\\os\\l"})
    EXPECT_NE(info.find(pair), std::string::npos) << pair << " in " << info;
}

// A player entry is an index byte, a name, a long score and a float time, so skipping one field
// would shift all later reads.
TEST_F(GameServerTest, AnswersPlayersAndRules) {
  ASSERT_TRUE(Probe(net.ServerPort(0), Query("players"), reply));
  EXPECT_EQ(reply.ReadLong(), -1);
  EXPECT_EQ(reply.ReadByte(), 'D');
  ASSERT_EQ(reply.ReadByte(), 2);
  EXPECT_EQ(reply.ReadByte(), 0);
  EXPECT_STREQ(reply.ReadString(), "Vex");
  EXPECT_EQ(reply.ReadLong(), 21);
  EXPECT_FLOAT_EQ(reply.ReadFloat(), 1204.5f);
  EXPECT_EQ(reply.ReadByte(), 1);
  EXPECT_STREQ(reply.ReadString(), "Marrow");
  EXPECT_EQ(reply.ReadLong(), -2);

  ASSERT_TRUE(Probe(net.ServerPort(0), Query("rules"), reply));
  EXPECT_EQ(reply.ReadLong(), -1);
  EXPECT_EQ(reply.ReadByte(), 'E');
  // The rules count takes two bytes, while the player count above takes one.
  EXPECT_EQ(reply.ReadShort(), 2);
  EXPECT_STREQ(reply.ReadString(), "mp_timelimit");
  EXPECT_STREQ(reply.ReadString(), "20");
}

TEST_F(GameServerTest, ServerWithoutRulesAnswersInfoOnly) {
  EXPECT_TRUE(Probe(net.ServerPort(1), Query("infostring\n"), reply));
  EXPECT_FALSE(Probe(net.ServerPort(1), Query("rules"), reply, 200));
  EXPECT_FALSE(Probe(net.ServerPort(1), Query("nonsense"), reply, 200));
  // Unanswered queries count too: infostring, rules and nonsense make 3.
  EXPECT_EQ(net.QueriesReceived(1), 3);
}

TEST(GameServer, SilentAndLossyServersAnswerNothing) {
  TestNetworkSpec plan;
  plan.servers.resize(3);
  plan.servers[0].silent = true;
  plan.servers[1].loss = 1.0;
  plan.servers[2].answer_players = false;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start());
  CMessageBuffer reply(8192);
  EXPECT_FALSE(Probe(net.ServerPort(0), Query("ping"), reply, 200));
  EXPECT_FALSE(Probe(net.ServerPort(1), Query("infostring\n"), reply, 200));
  EXPECT_FALSE(Probe(net.ServerPort(2), Query("players"), reply, 200));
  EXPECT_TRUE(Probe(net.ServerPort(2), Query("rules"), reply));
  // The counters are still readable after Stop, and they include queries that were left
  // unanswered.
  net.Stop();
  EXPECT_EQ(net.QueriesReceived(0), 1);
  EXPECT_EQ(net.QueriesReceived(1), 1);
}

TEST(GameServer, AnnouncedPlayersCanDifferFromTheList) {
  TestGameServerSpec s;
  s.players = {{"A", 1, 1}, {"B", 2, 2}};
  s.announced_players = 40;
  std::string info = BuildServerInfoString(s);
  EXPECT_NE(info.find("\\players\\40"), std::string::npos);
  // The name holds one backslash, which would split the info string into a false key, so it has to
  // be dropped from the value.
  s.name = "back\\slash";
  EXPECT_NE(BuildServerInfoString(s).find("\\hostname\\backslash\\"), std::string::npos);
}

TEST(GameServer, TooLongPlayersReplyDoesNotSilenceTheNextReplies) {
  TestGameServerSpec s;
  // Each entry needs 1 + 61 + 4 + 4 = 70 bytes, so 200 players need 14000 and cannot fit in 8192.
  for (int i = 0; i < 200; ++i) s.players.push_back({std::string(60, 'p'), i, 1});
  s.rules = {{"mp_timelimit", "20"}};
  CMessageBuffer out(8192);
  const uint8_t players[] = {0xFF, 0xFF, 0xFF, 0xFF, 'p', 'l', 'a', 'y', 'e', 'r', 's', 0};
  const uint8_t rules[] = {0xFF, 0xFF, 0xFF, 0xFF, 'r', 'u', 'l', 'e', 's', 0};
  EXPECT_FALSE(BuildQueryReply(s, players, sizeof players, out));
  // The same buffer is used again on purpose: the failed build must not spoil this one.
  ASSERT_TRUE(BuildQueryReply(s, rules, sizeof rules, out));
  out.BeginReading();
  EXPECT_EQ(out.ReadLong(), -1);
  EXPECT_EQ(out.ReadByte(), 'E');
  EXPECT_EQ(out.ReadShort(), 1);
}

}  // namespace
}  // namespace kv
