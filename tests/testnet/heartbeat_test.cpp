// Servers announcing themselves to the test master with heartbeats.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "announced_servers.h"
#include "game_peer.h"
#include "master_list.h"
#include "test_network.h"

namespace kv {
namespace {

// Only the game directory varies, because that is what the master's list is filtered by in these
// tests.
std::string Info(const std::string& dir) {
  std::string info;
  eng::AddInfoPair(info, "hostname", "Announced");
  eng::AddInfoPair(info, "map", "outpost");
  eng::AddInfoPair(info, "gamedir", dir);
  eng::AddInfoPair(info, "players", "1");
  eng::AddInfoPair(info, "max", "8");
  return info;
}

// The two steps of a heartbeat; the master's last answer.
eng::GameDatagram Beat(GamePeer& server, uint16_t master, const std::string& info, uint8_t flags = 0) {
  // The first beat carries challenge 0, which the master answers with the number to send back.
  eng::GameDatagram c = server.Exchange(master, eng::HeartbeatDatagram(0, flags, info));
  // Any other answer goes to the caller unchanged, so its check of the kind fails visibly.
  if (c.kind != eng::GameMessage::kChallenge) return c;
  // The number must return from the same peer, since a challenge belongs to one address and port.
  // A beat with flags waits only 200 for an answer.
  return server.Exchange(master, eng::HeartbeatDatagram(c.number, flags, info), flags ? 200 : 2000);
}

TEST(Heartbeat, AnnouncedServerIsListedFilteredAndDroppedOnShutdown) {
  TestNetworkSpec plan;
  plan.master.listing_seconds = 60;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  GamePeer server, other_game;
  eng::GameDatagram ack = Beat(server, net.MasterPort(), Info("opl"));
  ASSERT_EQ(ack.kind, eng::GameMessage::kHeartbeatAck);
  // The acknowledgement carries the listing time from the plan.
  EXPECT_EQ(ack.number, 60u);
  ASSERT_EQ(Beat(other_game, net.MasterPort(), Info("tessaly")).kind, eng::GameMessage::kHeartbeatAck);
  // Both servers are held by the master; the filter matters only when a list is requested.
  EXPECT_EQ(net.AnnouncedCount(), 2);
  std::vector<int> listed = MasterListPorts(net.MasterPort());
  EXPECT_TRUE(Lists(listed, server.port()));
  EXPECT_FALSE(Lists(listed, other_game.port()));  // the game directory filter applies

  // A shutdown goes through the same challenge exchange. Afterwards only the other game's server
  // remains, hence the count of 1.
  Beat(server, net.MasterPort(), Info("opl"), eng::kHeartbeatShutdown);
  EXPECT_FALSE(Lists(MasterListPorts(net.MasterPort()), server.port()));
  EXPECT_EQ(net.AnnouncedCount(), 1);
}

TEST(Heartbeat, WithoutTheChallengeNothingIsListed) {
  // No sockets or clock are involved: the address, port and time are arguments. The 99 given here
  // must match the one given to ChallengeFor below, or no challenge would fit.
  AnnouncedServers list(30, 99);
  std::string reply;
  std::string beat = eng::HeartbeatDatagram(12345, 0, Info("opl"));
  ASSERT_TRUE(list.Handle(reinterpret_cast<const uint8_t*>(beat.data()), beat.size(), 0x0100007F, 27015, 1.0, &reply));
  EXPECT_EQ(eng::ParseGameDatagram(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()).kind,
            eng::GameMessage::kChallenge);
  EXPECT_EQ(list.count(), 0);
  // The challenge of one address does not list another.
  beat = eng::HeartbeatDatagram(eng::ChallengeFor(99, 0x0100007F, 27016), 0, Info("opl"));
  // The challenge was made for port 27016 but the beat comes from 27015, so nothing is listed.
  list.Handle(reinterpret_cast<const uint8_t*>(beat.data()), beat.size(), 0x0100007F, 27015, 1.0, &reply);
  EXPECT_EQ(list.count(), 0);
  beat = eng::HeartbeatDatagram(eng::ChallengeFor(99, 0x0100007F, 27015), 0, Info("opl"));
  list.Handle(reinterpret_cast<const uint8_t*>(beat.data()), beat.size(), 0x0100007F, 27015, 1.0, &reply);
  EXPECT_EQ(list.count(), 1);
  // The beat at 1.0 is good for 30 seconds, until 31.0: 30.5 keeps the server and 31.5 drops it.
  list.Expire(30.5);
  EXPECT_EQ(list.count(), 1);
  list.Expire(31.5);
  EXPECT_EQ(list.count(), 0);
}

TEST(Heartbeat, SilentServerLapsesAfterTheListingTime) {
  TestNetworkSpec plan;
  plan.master.listing_seconds = 1;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  GamePeer server;
  ASSERT_EQ(Beat(server, net.MasterPort(), Info("opl")).kind, eng::GameMessage::kHeartbeatAck);
  EXPECT_TRUE(Lists(MasterListPorts(net.MasterPort()), server.port()));
  // The real clock runs here, so the sleep goes well past the listing time of 1 second.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_FALSE(Lists(MasterListPorts(net.MasterPort()), server.port()));
  EXPECT_EQ(net.AnnouncedCount(), 0);
}

}  // namespace
}  // namespace kv
