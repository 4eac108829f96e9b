/*
 * Tests the socket wrapper and the framed message socket over real loopback connections. The first
 * tests cover error codes, misuse, refused connections and datagrams with single sockets. The
 * later ones share a fixture that connects a client to a plain descriptor, through which the test
 * decides which bytes arrive and when. Results are compared as codes, since the calls report
 * timeouts, closed peers and bad lengths that way.
 */
#include "online/easy_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "online/lodestar_socket.h"
#include "tcp_peer.h"

namespace kv {
namespace {

// A code without a name gives an empty string; 15 and 20000 + EPERM stand for such codes.
TEST(EasySocket, CodesHaveTheirNames) {
  struct {
    int code;
    const char* name;
  } cases[] = {{ES_NO_ERROR, "ES_NO_ERROR"},
               {ES_TIMED_OUT, "ES_TIMED_OUT"},
               {ES_SHUTDOWN, "ES_SHUTDOWN"},
               {10061, "ES_WSAECONNREFUSED"},
               {10101, "ES_WSAEDISCON"},
               {15, ""},
               {20000 + EPERM, ""}};
  for (const auto& c : cases) EXPECT_EQ(EsErrorName(c.code), c.name) << c.code;
}

// System errors are turned into the Winsock numbers, so callers see the same codes on each
// platform. EPERM is given a code that has no name.
TEST(EasySocket, ErrnoMapsOntoClassicNumbers) {
  EXPECT_EQ(EsCodeFromErrno(ECONNREFUSED), 10061);
  EXPECT_EQ(EsCodeFromErrno(EWOULDBLOCK), 10035);
  EXPECT_EQ(EsCodeFromErrno(ETIMEDOUT), 10060);
  EXPECT_EQ(EsCodeFromErrno(ENETDOWN), 10050);
  EXPECT_EQ(EsErrorName(EsCodeFromErrno(EPERM)), "");
}

TEST(EasySocket, MisuseGivesItsCode) {
  EasySocket none;
  EXPECT_EQ(none.Open(), ES_ERROR_NO_TYPE);
  EasySocket stream(EasySocket::kStream);
  char b[4] = {};
  int n = 0;
  // The stream was not opened either, yet the answer is about its type, so the type is checked
  // before the handle.
  EXPECT_EQ(stream.SendTo(b, 4, EsMakeAddress(0, 1), 0), ES_ERROR_STREAM_NOT_ALLOWED);
  EXPECT_EQ(stream.Receive(b, 4, &n, 0), ES_INVALID_SOCKET);
  EXPECT_EQ(stream.SendAll(b, 4, &n, 0), ES_INVALID_SOCKET);
  EXPECT_EQ(stream.ConnectToHost("", 1, 10, 1), ES_INVALID_ADDR);
  EasySocket dgram(EasySocket::kDatagram);
  EXPECT_EQ(dgram.ReceiveFrom(b, 4, static_cast<sockaddr_in*>(nullptr), &n, 0), ES_INVALID_SOCKET);
  EXPECT_FALSE(dgram.WaitReadable(0));
}

TEST(EasySocket, RefusedConnectionIsNotAConnection) {
  uint16_t port = 0;
  // Opening and closing a listener yields a port number that was free a moment ago.
  int l = ListenLoopback(&port);
  ::close(l);  // nobody listens there now
  EasySocket s(EasySocket::kStream);
  EXPECT_EQ(s.ConnectToHost("127.0.0.1", port, 2000, 1), 10061);
  EXPECT_FALSE(s.Connected());
}

TEST(EasySocket, DatagramRoundTrip) {
  EasySocket server(EasySocket::kDatagram), client(EasySocket::kDatagram);
  // The server learns its port by sending first to itself is not possible;
  // bind through a first send-to from the client instead and answer it.
  ASSERT_EQ(server.Open(), ES_NO_ERROR);
  // Port 0 lets the system choose a free port, and getsockname reads back which one it was.
  sockaddr_in any = EsMakeAddress(htonl(INADDR_LOOPBACK), 0);
  ASSERT_EQ(::bind(server.Handle(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  socklen_t len = sizeof any;
  getsockname(server.Handle(), reinterpret_cast<sockaddr*>(&any), &len);
  // The client was not opened explicitly; sending does that on demand.
  ASSERT_EQ(client.SendToHost("ping", 4, "127.0.0.1", ntohs(any.sin_port), 100), ES_NO_ERROR);
  char buf[16];
  uint32_t from = 0;
  uint16_t from_port = 0;
  int n = 0;
  ASSERT_EQ(server.ReceiveFrom(buf, sizeof buf, &from, &from_port, &n, 2000), ES_NO_ERROR);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(from, htonl(INADDR_LOOPBACK));
  // The one datagram has been taken already, and a timeout of 0 returns at once instead of
  // waiting.
  EXPECT_EQ(server.ReceiveFrom(buf, sizeof buf, &from, &from_port, &n, 0), ES_TIMED_OUT);
}

TEST(EasySocket, DisconnectKeepsADatagramSocketButClosesAStream) {
  EasySocket dgram(EasySocket::kDatagram);
  // Connecting a datagram socket just fixes its destination, so nobody has to listen on that port.
  ASSERT_EQ(dgram.Connect(EsMakeAddress(htonl(INADDR_LOOPBACK), 9), 1000), ES_NO_ERROR);
  EXPECT_TRUE(dgram.Connected());
  dgram.Disconnect();
  EXPECT_FALSE(dgram.Connected());
  // The handle survives for a datagram socket, while the stream below loses its own and reports
  // -1.
  EXPECT_GE(dgram.Handle(), 0);

  uint16_t port = 0;
  int l = ListenLoopback(&port);
  ASSERT_GE(l, 0);
  EasySocket stream(EasySocket::kStream);
  ASSERT_EQ(stream.ConnectToHost("127.0.0.1", port, 2000, 1), ES_NO_ERROR);
  stream.Disconnect();
  EXPECT_FALSE(stream.Connected());
  EXPECT_EQ(stream.Handle(), -1);
  ::close(l);
}

// Joins the client under test to peer, a plain descriptor the test drives by hand. One thread is
// enough, because the system completes the connection in the listener's queue before it is
// accepted.
class StreamPair : public ::testing::Test {
 protected:
  void SetUp() override {
    uint16_t port = 0;
    listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(client.ConnectToHost("127.0.0.1", port, 2000, 1), ES_NO_ERROR);
    peer = AcceptOne(listener);
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
    ::close(listener);
  }
  void PeerSend(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it the signal would
    // end the test process.
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void PeerClose() {
    ::close(peer);
    // Marks the descriptor as closed, so TearDown does not close it a second time.
    peer = -1;
  }
  // Writes length, service and message as four bytes each, low byte first, and fills the body with
  // 0xAB. The length field keeps the value given, even below 12, while the buffer always has room
  // for the header.
  static std::vector<uint8_t> Frame(uint32_t length, uint32_t service = 30, uint32_t message = 3) {
    std::vector<uint8_t> f(length < 12 ? 12 : length, 0xAB);
    for (int i = 0; i < 4; ++i) {
      f[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
      f[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(service >> (8 * i));
      f[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(message >> (8 * i));
    }
    return f;
  }

  int listener = -1, peer = -1;
  EasyLodestarSocket client;
  std::vector<uint8_t> dest = std::vector<uint8_t>(kLodestarBufferSize);
  uint32_t length = 0, service = 0, message = 0;
};

TEST_F(StreamPair, ReceivesAnEmptyBodyFrame) {
  PeerSend(Frame(12, 50, 7));
  ASSERT_EQ(client.ReceiveMessage(dest.data(), kLodestarBufferSize, &length, &service, &message, 2000), ES_NO_ERROR);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(service, 50u);
  EXPECT_EQ(message, 7u);
  // The count covers the frame in progress, so it is back at 0 once a frame is complete.
  EXPECT_EQ(client.ReceiveCount(), 0u);
}

TEST_F(StreamPair, RefusesLengthFieldsOutOfRange) {
  // 11 is one less than the 12 header bytes. Nothing follows the length field, so the refusal must
  // come from these four bytes alone.
  PeerSend({11, 0, 0, 0});
  EXPECT_EQ(client.ReceiveMessage(dest.data(), kLodestarBufferSize, &length, &service, &message, 2000),
            ES_INVALID_LMSG);
  EasyLodestarSocket& c = client;
  c.SetBufferSize(kLodestarBufferSize);
  std::vector<uint8_t> big = {0x01, 0x80, 0x00, 0x00};  // 32769
  PeerSend(big);
  EXPECT_EQ(c.ReceiveMessage(dest.data(), kLodestarBufferSize, &length, &service, &message, 2000), ES_LMSG_TOO_LARGE);
}

TEST_F(StreamPair, ResumesAFrameThatArrivesInPieces) {
  std::vector<uint8_t> f = Frame(40);
  // The first cut falls inside the length field and the second inside the body. A timeout keeps
  // what has arrived, so the count reaches 2 + 18 = 20 and the next call carries on from there.
  PeerSend({f.begin(), f.begin() + 2});
  EXPECT_EQ(client.ReceiveMessage(dest.data(), kLodestarBufferSize, &length, &service, &message, 10), ES_TIMED_OUT);
  PeerSend({f.begin() + 2, f.begin() + 20});
  EXPECT_EQ(client.ReceiveMessage(dest.data(), kLodestarBufferSize, &length, &service, &message, 10), ES_TIMED_OUT);
  EXPECT_EQ(client.ReceiveCount(), 20u);
  PeerSend({f.begin() + 20, f.end()});
  ASSERT_EQ(client.ReceiveMessage(dest.data(), kLodestarBufferSize, &length, &service, &message, 2000), ES_NO_ERROR);
  EXPECT_EQ(length, 40u);
  EXPECT_TRUE(std::equal(f.begin(), f.end(), dest.begin()));
}

TEST_F(StreamPair, PeerCloseGivesShutdownOrIncomplete) {
  char buf[8];
  int n = 0;
  PeerSend({1, 2, 3, 4});
  PeerClose();
  // Four of the eight bytes came before the close, so the read is incomplete and n tells how many
  // there are. With nothing left, the next read reports the shutdown.
  EXPECT_EQ(client.Receive(buf, 8, &n, 2000), ES_INCOMPLETE_RECV);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(client.Receive(buf, 8, &n, 2000), ES_SHUTDOWN);
}

TEST_F(StreamPair, SendAllDeliversEverything) {
  std::vector<uint8_t> data(100000, 7);
  int sent = 0;
  // Reads while the client sends, so a full socket buffer cannot stall SendAll. The wait and the
  // number of rounds are bounded, so a failed send does not hang the test.
  std::thread drain([&] {
    std::vector<uint8_t> sink(100000);
    size_t got = 0;
    for (int i = 0; i < 1000 && got < sink.size(); ++i) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 2000) != 1) break;
      ssize_t r = ::recv(peer, sink.data() + got, sink.size() - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    EXPECT_EQ(got, sink.size());
  });
  // This check does not return on failure, so the join below is reached either way.
  EXPECT_EQ(client.SendAll(data.data(), static_cast<int>(data.size()), &sent, 5000), ES_NO_ERROR);
  EXPECT_EQ(sent, 100000);
  drain.join();
}

}  // namespace
}  // namespace kv
