// Joining the test network's game servers with the handshake, and what
// their info and players replies then say.
#include <gtest/gtest.h>

#include "game_peer.h"
#include "info_reply.h"
#include "online/message_buffer.h"
#include "test_network.h"
#include "udp_probe.h"

namespace kv {
namespace {

// Every test gets a fresh network. Server 0 has two slots with one taken by a bot, so a single
// join fills it. Server 1 starts without players and demands a password.
class JoinTest : public testing::Test {
 protected:
  void SetUp() override {
    TestGameServerSpec open;
    open.name = "Open";
    open.max_players = 2;
    open.players = {{"Bot", 3, 10.0f}};
    TestGameServerSpec locked;
    locked.name = "Locked";
    locked.password = true;
    locked.password_text = "secret";
    plan.servers = {open, locked};
    net = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net->Start()) << net->Error();
  }

  // Skips the -1 header and the response word to reach the info string. Without an answer the
  // result is empty.
  std::string Info(size_t server) {
    CMessageBuffer reply(8192);
    if (!Probe(net->ServerPort(server), Query("infostring\n"), reply)) return {};
    reply.ReadLong();
    reply.ReadString();
    return reply.ReadString();
  }
  // All fields of an entry are read, even unused ones, to arrive at the next name. An empty result
  // means either no players or no answer.
  std::vector<std::string> PlayerNames(size_t server) {
    CMessageBuffer reply(8192);
    std::vector<std::string> names;
    if (!Probe(net->ServerPort(server), Query("players"), reply)) return names;
    reply.ReadLong();
    reply.ReadByte();
    int count = reply.ReadByte();
    for (int i = 0; i < count; ++i) {
      reply.ReadByte();
      names.push_back(reply.ReadString());
      reply.ReadLong();
      reply.ReadFloat();
    }
    return names;
  }

  TestNetworkSpec plan;
  // Held by pointer because the network is built from the plan only after SetUp has filled it.
  std::unique_ptr<TestNetwork> net;
};

TEST_F(JoinTest, AcceptedClientIsAPlayerUntilItLeaves) {
  GamePeer client;
  eng::GameDatagram a = client.Join(net->ServerPort(0), "Kestrel");
  ASSERT_EQ(a.kind, eng::GameMessage::kAccept);
  EXPECT_EQ(eng::InfoValue(a.text, "hostname"), "Open");
  // The info reply counts the bot and the client together, while JoinedPlayers counts the client
  // alone.
  EXPECT_EQ(eng::InfoValue(Info(0), "players"), "2");
  EXPECT_EQ(PlayerNames(0), (std::vector<std::string>{"Bot", "Kestrel"}));
  EXPECT_EQ(net->JoinedPlayers(0), 1);
  // The number from the accept reply identifies the client in its later alive and leave messages.
  EXPECT_EQ(client.Exchange(net->ServerPort(0), eng::AliveDatagram(a.number)).kind, eng::GameMessage::kAlive);

  // Full now: one server bot and one joined player of two.
  GamePeer late;
  eng::GameDatagram full = late.Join(net->ServerPort(0), "Late");
  EXPECT_EQ(full.kind, eng::GameMessage::kReject);
  EXPECT_EQ(full.byte, eng::kRejectFull);

  // Send does not wait for an answer; the info query right after it expects the leave to have been
  // handled already.
  client.Send(net->ServerPort(0), eng::LeaveDatagram(a.number));
  EXPECT_EQ(eng::InfoValue(Info(0), "players"), "1");
  EXPECT_EQ(PlayerNames(0), std::vector<std::string>{"Bot"});
}

TEST_F(JoinTest, PasswordedServerRefusesAWrongOne) {
  GamePeer client;
  eng::GameDatagram r = client.Join(net->ServerPort(1), "Vex", "guess");
  EXPECT_EQ(r.kind, eng::GameMessage::kReject);
  EXPECT_EQ(r.byte, eng::kRejectPassword);
  EXPECT_FALSE(r.text.empty());
  // A missing password is refused with the same code as a wrong one. The same peer is then
  // accepted with the right one, so earlier refusals do not lock it out.
  EXPECT_EQ(client.Join(net->ServerPort(1), "Vex").byte, eng::kRejectPassword);
  EXPECT_EQ(client.Join(net->ServerPort(1), "Vex", "secret").kind, eng::GameMessage::kAccept);
  EXPECT_EQ(PlayerNames(1), std::vector<std::string>{"Vex"});
}

}  // namespace
}  // namespace kv
