/*
 * Sends the test master raw list and directory requests and checks the bytes of its replies.
 * ListRequest builds one request and FetchList repeats it, passing each returned sequence number
 * into the next request until the master returns 0. Spec makes servers in a repeating pattern, so
 * the expected counts can be worked out from the index.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>

#include "test_network.h"
#include "udp_probe.h"

namespace kv {
namespace {

// List requests carry no -1 header: the type byte comes first.
std::vector<uint8_t> ListRequest(uint32_t seq, const std::string& filter) {
  // The type byte depends on the filter: 'e' asks for everything, while '1' is followed by a
  // filter text ending in zero.
  std::vector<uint8_t> q = {static_cast<uint8_t>(filter.empty() ? 'e' : '1')};
  // The sequence goes out lowest byte first, so 0x01020304 is sent as 04 03 02 01.
  for (int i = 0; i < 4; ++i) q.push_back(static_cast<uint8_t>(seq >> (8 * i)));
  if (!filter.empty()) {
    q.insert(q.end(), filter.begin(), filter.end());
    q.push_back(0);
  }
  return q;
}

// Walks the batches as a client does; returns every port listed, in order.
std::vector<uint16_t> FetchList(uint16_t master, const std::string& filter, int* batches) {
  std::vector<uint16_t> ports;
  CMessageBuffer reply(8192);
  uint32_t seq = 0;
  *batches = 0;
  // Some masters never return sequence 0, so the walk is limited to 100 batches.
  for (int guard = 0; guard < 100; ++guard) {
    std::vector<uint8_t> q = ListRequest(seq, filter);
    if (!Probe(master, q, reply)) break;
    ++*batches;
    EXPECT_EQ(reply.ReadLong(), -1);
    EXPECT_EQ(reply.ReadByte(), 'f');
    reply.ReadByte();
    seq = static_cast<uint32_t>(reply.ReadLong());
    // The header is 4 + 1 + 1 + 4 = 10 bytes and an entry is 4 for the address plus 2 for the
    // port, so 28 bytes hold 3 entries.
    int entries = (reply.CurSize() - 10) / 6;
    for (int i = 0; i < entries; ++i) {
      EXPECT_EQ(reply.ReadLong(), static_cast<int32_t>(htonl(INADDR_LOOPBACK)));
      // The port comes high byte first, and the two reads run from left to right: 105 and 135 give
      // 105 * 256 + 135 = 27015.
      int hi = reply.ReadByte(), lo = reply.ReadByte();
      ports.push_back(static_cast<uint16_t>(hi << 8 | lo));
    }
    if (seq == 0) break;
  }
  return ports;
}

// Maps alternate from quarry, and player counts run 0, 1, 2 with two slots. Of six servers, 0 and
// 3 are therefore empty and 2 and 5 are full.
TestNetworkSpec Spec(int servers, int batch, bool duplicates) {
  TestNetworkSpec plan;
  plan.master.batch_size = batch;
  plan.master.duplicates = duplicates;
  for (int i = 0; i < servers; ++i) {
    TestGameServerSpec s;
    s.map = i % 2 ? "harbor" : "quarry";
    s.players.resize(static_cast<size_t>(i % 3));
    s.max_players = 2;
    plan.servers.push_back(s);
  }
  return plan;
}

TEST(MasterServer, ListsEveryServerInBatches) {
  TestNetwork net(Spec(7, 3, false));
  ASSERT_TRUE(net.Start());
  int batches = 0;
  auto ports = FetchList(net.MasterPort(), "", &batches);
  // Seven servers in batches of three come as 3, 3 and 1.
  EXPECT_EQ(batches, 3);
  ASSERT_EQ(ports.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(ports[i], net.ServerPort(i));
}

TEST(MasterServer, DuplicatesRepeatAddressesAcrossBatches) {
  TestNetwork net(Spec(7, 3, true));
  ASSERT_TRUE(net.Start());
  int batches = 0;
  auto ports = FetchList(net.MasterPort(), "", &batches);
  // Repeated entries make the list longer, but the set still holds just the seven real ports.
  EXPECT_GT(ports.size(), 7u);
  EXPECT_EQ(std::set<uint16_t>(ports.begin(), ports.end()).size(), 7u);
}

TEST(MasterServer, AppliesTheFilterString) {
  TestNetwork net(Spec(6, 50, false));
  ASSERT_TRUE(net.Start());
  // A value of 1 for empty or full leaves such servers out: \empty\1 keeps 1, 2, 4 and 5, \full\1
  // keeps 0, 1, 3 and 4, and both together keep 1 and 4. The OPL case shows that the directory is
  // compared without regard to letter case.
  struct Case {
    const char* filter;
    size_t count;
  } cases[] = {{"\\map\\harbor", 3}, {"\\gamedir\\OPL\\map\\quarry", 3}, {"\\empty\\1", 4},
               {"\\full\\1", 4},      {"\\empty\\1\\full\\1", 2},          {"\\gamedir\\tessaly", 0}};
  for (const auto& c : cases) {
    int batches = 0;
    EXPECT_EQ(FetchList(net.MasterPort(), c.filter, &batches).size(), c.count) << c.filter;
  }
}

TEST(MasterServer, DirectoryReplyListsServicesOrOutOfDate) {
  TestNetworkSpec plan;
  plan.directory.enabled = true;
  plan.master.masters = {{"10.0.0.3", 27010}};
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start());
  CMessageBuffer reply(8192);
  std::vector<uint8_t> v = {'v', '1', '.', '0', 0, 'K', 0};
  ASSERT_TRUE(Probe(net.MasterPort(), v, reply));
  EXPECT_EQ(reply.ReadLong(), -1);
  EXPECT_EQ(reply.ReadByte(), 'w');
  reply.ReadByte();
  // 3 section ends, one directory server, two masters.
  EXPECT_EQ(reply.CurSize(), 18 + 3 * 6);
  EXPECT_EQ(reply.ReadLong(), -1);  // section 0 is empty
  EXPECT_EQ(reply.ReadLong(), static_cast<int32_t>(htonl(INADDR_LOOPBACK)));
  int port = reply.ReadByte() << 8;
  port |= reply.ReadByte();
  EXPECT_EQ(port, net.DirectoryPort());
  EXPECT_EQ(net.DirectoryRequestsReceived(), 1);

  TestNetworkSpec old;
  old.master.out_of_date = true;
  TestNetwork net2(old);
  ASSERT_TRUE(net2.Start());
  ASSERT_TRUE(Probe(net2.MasterPort(), v, reply));
  reply.ReadLong();
  reply.ReadByte();
  reply.ReadByte();
  // An out of date master sends this word in place of the address sections.
  EXPECT_STREQ(reply.ReadString(), "outofdate");
}

TEST(MasterServer, RequestsWithAMinusOneHeaderGetNoAnswer) {
  TestNetwork net(Spec(2, 50, false));
  ASSERT_TRUE(net.Start());
  CMessageBuffer reply(8192);
  const std::vector<uint8_t> header = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const std::vector<uint8_t>& bare : {ListRequest(0, ""), ListRequest(0, "\\map\\harbor"),
                                          std::vector<uint8_t>{'v', '1', 0, 'K', 0}}) {
    std::vector<uint8_t> with = header;
    with.insert(with.end(), bare.begin(), bare.end());
    // The type byte must come first, so a leading header makes the request unreadable to the
    // master. The bare form is sent next to show that the same request is otherwise answered.
    EXPECT_FALSE(Probe(net.MasterPort(), with, reply, 300)) << static_cast<char>(bare[0]);
    ASSERT_TRUE(Probe(net.MasterPort(), bare, reply)) << static_cast<char>(bare[0]);
    EXPECT_EQ(reply.ReadLong(), -1);
  }
  // Only the bare requests are counted: two for lists and one for the directory.
  EXPECT_EQ(net.ListRequestsReceived(), 2);
  EXPECT_EQ(net.DirectoryRequestsReceived(), 1);
}

// A stuck master returns sequence 1 whatever was asked, and an endless one returns the asked
// number plus one, so 7 gives 8. Neither ever ends a client's walk.
TEST(MasterServer, StuckAndEndlessMastersFillEveryBatch) {
  for (bool endless : {false, true}) {
    TestNetworkSpec plan = Spec(3, 5, false);
    if (endless)
      plan.master.endless = true;
    else
      plan.master.stuck_sequence = 1;
    TestNetwork net(plan);
    ASSERT_TRUE(net.Start());
    CMessageBuffer reply(8192);
    for (uint32_t seq : {0u, 1u, 7u}) {
      ASSERT_TRUE(Probe(net.MasterPort(), ListRequest(seq, ""), reply));
      reply.ReadLong();
      reply.ReadByte();
      reply.ReadByte();
      EXPECT_EQ(reply.ReadLong(), endless ? static_cast<int>(seq + 1) : 1) << endless;
      // The batch is full with 5 entries although only 3 servers exist, which gives 40 bytes.
      EXPECT_EQ(reply.CurSize(), 10 + 5 * 6);
    }
  }
}

}  // namespace
}  // namespace kv
