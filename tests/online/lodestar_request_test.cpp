/*
 * Tests requests to the directory and factory servers, and what the client reports when a reply is
 * wrong. Well-formed replies come from a test network whose status values are set per case; broken
 * ones come from a peer that returns hand-made frames. A request gives a number of entries or a
 * port, with 0 for failure, and the reason goes to the diagnostic sink. The fixture collects those
 * lines, so most tests check the result and the lines together.
 */
#include "online/lodestar_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "online/online_diagnostics.h"
#include "tcp_peer.h"
#include "test_network.h"

namespace kv {
namespace {

class LodestarRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOnlineDiagnosticSink([this](const std::string& line) { lines.push_back(line); });
  }
  // The sink refers to this fixture and must not outlive it.
  void TearDown() override { SetOnlineDiagnosticSink({}); }
  std::vector<std::string> lines;
};

// Two entries lie under /Korvane/Public and one elsewhere, so a listing that ignored the path
// would show up as a wrong count.
TestNetworkSpec LodestarSpec(int16_t dir_status, int16_t factory_status) {
  TestNetworkSpec plan;
  plan.master.enabled = false;
  plan.directory.enabled = true;
  plan.directory.status = dir_status;
  plan.directory.entries = {{'S', "/Korvane/Public", "ChatServ", "Lobby", "10.1.2.3", 6200},
                            {'D', "/Korvane/Public", "Archive", "Archive", "", 0},
                            {'S', "/Elsewhere", "X", "X", "10.0.0.1", 1}};
  plan.factory.enabled = true;
  plan.factory.status = factory_status;
  plan.factory.started_port = 6100;
  return plan;
}

TEST_F(LodestarRequestTest, DirectoryListsTheEntriesOfAPath) {
  TestNetwork net(LodestarSpec(0, 2));
  ASSERT_TRUE(net.Start());
  DirRequest req("127.0.0.1", net.DirectoryPort());
  ReadBuffer reader;
  // The result is the number of entries. The reader is left at the first of them, and each
  // ReadEntry call moves on by one until it returns 0.
  ASSERT_EQ(req.GetDirectory(u"/Korvane/Public", &reader), 2);
  DirEntry e;
  ASSERT_EQ(DirRequest::ReadEntry(&reader, &e), 1);
  EXPECT_EQ(e.type, 'S');
  EXPECT_EQ(e.display_name, u"Lobby");
  EXPECT_EQ(e.port, 6200);
  // The address is kept in network byte order, as inet_addr gives it.
  EXPECT_EQ(e.address_net, inet_addr("10.1.2.3"));
  ASSERT_EQ(DirRequest::ReadEntry(&reader, &e), 1);
  EXPECT_EQ(e.type, 'D');
  EXPECT_EQ(e.name, u"Archive");
  EXPECT_EQ(e.port, 0);
  // An entry with an empty address text reads as address 0.
  EXPECT_EQ(e.address_net, 0u);
  EXPECT_EQ(DirRequest::ReadEntry(&reader, &e), 0);
  // An unknown path is an empty listing, not an error, so no diagnostic is written.
  EXPECT_EQ(req.GetDirectory(u"/Nothing", &reader), 0);
  EXPECT_TRUE(lines.empty());

  // The factory is listed under /Korvane.
  ASSERT_EQ(req.GetDirectory(u"/Korvane", &reader), 1);
  ASSERT_EQ(DirRequest::ReadEntry(&reader, &e), 1);
  EXPECT_EQ(e.name, u"LodestarFactoryServer");
  EXPECT_EQ(e.port, net.FactoryPort());
}

TEST_F(LodestarRequestTest, DirectoryStatusErrorGivesNoEntries) {
  TestNetwork net(LodestarSpec(5, 2));
  ASSERT_TRUE(net.Start());
  DirRequest req("127.0.0.1", net.DirectoryPort());
  ReadBuffer reader;
  EXPECT_EQ(req.GetDirectory(u"/Korvane/Public", &reader), 0);
  // There is no "Retrying..." line: a status error is a proper answer and is not asked for again.
  EXPECT_EQ(lines, std::vector<std::string>{"Status error getting directory: 5\n"});
}

TEST_F(LodestarRequestTest, FactoryStatusDecidesThePort) {
  struct Case {
    int16_t status;
    int port;
    const char* line;
  } cases[] = {{2, 6100, nullptr}, {0, 0, "Factory error: 0\n"}, {-3, 0, "Status error in start process: -3\n"}};
  for (const auto& c : cases) {
    lines.clear();
    TestNetwork net(LodestarSpec(0, c.status));
    ASSERT_TRUE(net.Start());
    FactoryRequest req("127.0.0.1", net.FactoryPort());
    EXPECT_EQ(req.StartProcess("KVChatServ", "127.0.0.1:6001", u"/Korvane/Public", u"My Room", "-password x"), c.port);
    if (c.line)
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(lines.empty());
  }
}

TEST_F(LodestarRequestTest, WrongMessageTypeIsRetriedOnNewConnections) {
  FramePeer peer(
      [](const std::vector<uint8_t>&) {
        WriteBuffer b;
        // The client expects message type 3 here, as the test with the short reply shows, so type
        // 4 is refused before the body matters.
        BeginLodestarMessage(b, kDirectoryService, 4);
        b.AppendShort(0);
        b.AppendShort(0);
        FinishLodestarMessage(b);
        return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
      },
      3);
  DirRequest req("127.0.0.1", peer.port());
  ReadBuffer reader;
  EXPECT_EQ(req.GetDirectory(u"/Korvane/Public", &reader), 0);
  // Three attempts are made, each on a new connection. "Retrying..." appears twice, since nothing
  // follows the last failure.
  EXPECT_EQ(peer.connections(), 3);
  std::vector<std::string> want = {"Invalid message type received from server.\n", "Retrying...\n",
                                   "Invalid message type received from server.\n", "Retrying...\n",
                                   "Invalid message type received from server.\n"};
  EXPECT_EQ(lines, want);
}

TEST_F(LodestarRequestTest, PeerThatHangsUpIsASocketError) {
  FramePeer peer([](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; }, 3);
  DirRequest req("127.0.0.1", peer.port());
  ReadBuffer reader;
  EXPECT_EQ(req.GetDirectory(u"/Korvane/Public", &reader), 0);
  ASSERT_FALSE(lines.empty());
  // The first line alone is compared, which leaves open what later attempts add.
  EXPECT_EQ(lines[0], "Socket error: ES_SHUTDOWN\n");
}

TEST_F(LodestarRequestTest, ShortDirectoryReplyIsInvalid) {
  FramePeer peer(
      [](const std::vector<uint8_t>&) {
        WriteBuffer b;
        BeginLodestarMessage(b, kDirectoryService, 3);
        // The type is right, but one byte is too short for the 16-bit status. This is reported
        // once and not retried.
        b.AppendByte(0);
        FinishLodestarMessage(b);
        return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
      },
      1);
  DirRequest req("127.0.0.1", peer.port());
  ReadBuffer reader;
  EXPECT_EQ(req.GetDirectory(u"/Korvane/Public", &reader), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"Invalid message received from directory server.\n"});
}

TEST_F(LodestarRequestTest, MalformedFactoryRepliesGiveNoPort) {
  // A good body is a 16-bit status, a one-byte count of ports and the port, low byte first: D4 17
  // is 0x17D4, or 6100. FE FF is status -2, which is reported without needing the rest.
  struct Case {
    std::vector<uint8_t> body;
    const char* line;
  } cases[] = {
      {{2, 0, 2, 0xD4, 0x17}, "Invalid message received from factory.\n"},  // two ports
      {{2, 0, 1, 0xD4}, "Invalid message received from factory.\n"},        // port cut short
      {{}, "Invalid message received from factory.\n"},
      {{0xFE, 0xFF}, "Status error in start process: -2\n"},
      {{2, 0, 1, 0xD4, 0x17}, nullptr},
  };
  for (const auto& c : cases) {
    lines.clear();
    ReadBuffer r(c.body.data(), static_cast<int32_t>(c.body.size()));
    // A case with a line expects port 0, and the one without expects 6100 and no diagnostics.
    EXPECT_EQ(FactoryRequest::ReadReply(&r), c.line ? 0 : 6100);
    EXPECT_EQ(lines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kv
