// A running game server's heartbeats, seen from a master that the test
// plays itself: the challenge is answered, the ack shortens the interval,
// a join is announced at once and stopping says goodbye.
#include <gtest/gtest.h>

#include "../testnet/game_peer.h"
#include "game_host.h"
#include "info_reply.h"

namespace kv::eng {
namespace {

GameDatagram Parse(const std::string& bytes) {
  return ParseGameDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The next heartbeat the master hears, serving the host meanwhile.
GameDatagram NextBeat(GameHost& host, GamePeer& master, double& now) {
  for (int i = 0; i < 200; ++i) {
    host.Service(now);
    std::string d = master.Receive(5);
    if (!d.empty()) return Parse(d);
    now += 0.05;
  }
  return {};
}

TEST(GameHost, HeartbeatsFollowTheMastersChallengeAckAndPlayerCount) {
  GamePeer master;
  HostSettings s;
  s.bind_ip = "127.0.0.1";
  s.port = 0;
  s.announce = true;
  s.heartbeat_interval = 300;
  s.hostname = "Beating";
  s.masters = {{"127.0.0.1", master.port()}};
  GameHost host;
  double now = 100;
  std::string error;
  ASSERT_TRUE(host.Start(s, now, &error)) << error;

  GameDatagram beat = NextBeat(host, master, now);
  ASSERT_EQ(beat.kind, GameMessage::kHeartbeat);
  EXPECT_EQ(beat.number, 0u);
  EXPECT_EQ(InfoValue(beat.text, "hostname"), "Beating");
  master.Send(host.port(), ChallengeDatagram(77));
  beat = NextBeat(host, master, now);
  ASSERT_EQ(beat.kind, GameMessage::kHeartbeat);
  EXPECT_EQ(beat.number, 77u);
  // The master keeps listings 6 s: the next heartbeat comes within 2 s.
  master.Send(host.port(), HeartbeatAckDatagram(6));
  host.Service(now);
  EXPECT_EQ(host.AcknowledgingMasters(), std::vector<std::string>{"127.0.0.1:" + std::to_string(master.port())});
  const double acked = now;
  beat = NextBeat(host, master, now);
  ASSERT_EQ(beat.kind, GameMessage::kHeartbeat);
  EXPECT_LE(now - acked, 2.1);

  // A player joining is announced without waiting for the interval.
  GamePeer client;
  std::string info;
  AddInfoPair(info, "name", "Vex");
  client.Send(host.port(), JoinDatagram(0, info));
  host.Service(now);
  GameDatagram challenge = Parse(client.Receive(500));
  ASSERT_EQ(challenge.kind, GameMessage::kChallenge);
  client.Send(host.port(), JoinDatagram(challenge.number, info));
  now += 0.1;
  host.Service(now);
  EXPECT_EQ(Parse(client.Receive(500)).kind, GameMessage::kAccept);
  EXPECT_EQ(host.PlayerCount(), 1);
  beat = Parse(master.Receive(500));
  ASSERT_EQ(beat.kind, GameMessage::kHeartbeat);
  EXPECT_EQ(InfoValue(beat.text, "players"), "1");

  host.Stop("bye");
  GameDatagram goodbye = Parse(master.Receive(500));
  EXPECT_EQ(goodbye.kind, GameMessage::kHeartbeat);
  EXPECT_EQ(goodbye.byte, kHeartbeatShutdown);
}

}  // namespace
}  // namespace kv::eng
