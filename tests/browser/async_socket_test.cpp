#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "browser_fixture.h"
#include "platform/async_socket.h"

namespace kv {
namespace {

// Counts its notifications and leaves the datagram queued unless read is set, so a test can choose
// between a read and an unread one.
struct Probe : CAsyncSocket {
  int notified = 0;
  bool read = false;
  std::function<void()> on_receive;
  void OnReceive(int) override {
    ++notified;
    if (on_receive) on_receive();
    if (read) {
      char buf[64];
      Receive(buf, sizeof buf);
    }
  }
};

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Pumps until `done` or a bounded number of passes.
void PumpUntil(const std::function<bool()>& done) {
  // The bound turns a datagram that never arrives into a failed check instead of a hang.
  for (int i = 0; i < 200 && !done(); ++i) PumpSocketEvents(10);
}

TEST(AsyncSocket, UnreadDatagramIsNotifiedOnceUntilRearmed) {
  Probe sender, receiver;
  ASSERT_TRUE(sender.Create());
  ASSERT_TRUE(receiver.Create());
  ASSERT_EQ(sender.SendTo("ping", 4, Loopback(), receiver.LocalPort()), 4);
  PumpUntil([&] { return receiver.notified > 0; });
  EXPECT_EQ(receiver.notified, 1);
  PumpSocketEvents(20);
  EXPECT_EQ(receiver.notified, 1);  // left unread: no second notification
  receiver.read = true;
  // The datagram is still queued, so arming again brings a second notification with no new send;
  // this time the probe reads it.
  receiver.AsyncSelect(CAsyncSocket::FD_READ);
  PumpUntil([&] { return receiver.notified > 1; });
  EXPECT_EQ(receiver.notified, 2);
  PumpSocketEvents(20);
  EXPECT_EQ(receiver.notified, 2);  // read and nothing more waiting
}

// A socket moved to another peer hears only the new one, even what the old
// one sent before the move is still queued.
TEST(AsyncSocket, ReconnectedSocketTakesOnlyTheNewPeersDatagrams) {
  Probe old_peer, new_peer, client;
  ASSERT_TRUE(old_peer.Create());
  ASSERT_TRUE(new_peer.Create());
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect("127.0.0.1", old_peer.LocalPort()));
  // Queued at the client before the move and not pumped, so it is still waiting when the peer
  // changes.
  ASSERT_EQ(old_peer.SendTo("old", 3, Loopback(), client.LocalPort()), 3);
  ASSERT_TRUE(client.Connect("127.0.0.1", new_peer.LocalPort()));
  ASSERT_EQ(new_peer.SendTo("new", 3, Loopback(), client.LocalPort()), 3);
  char buf[8] = {};
  int n = -1;
  for (int i = 0; i < 200 && n < 0; ++i) {
    PumpSocketEvents(10);
    // Receive gives -1 while nothing from the new peer is there, which keeps the loop going.
    n = client.Receive(buf, sizeof buf);
  }
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(buf, 3), "new");
  EXPECT_EQ(client.Receive(buf, sizeof buf), -1);  // and the old one is gone
}

TEST(AsyncSocket, ConnectedPeerAndSocketsDeletedDuringAPump) {
  Probe server;
  ASSERT_TRUE(server.Create());
  auto a = std::make_unique<Probe>();
  auto b = std::make_unique<Probe>();
  ASSERT_TRUE(a->Create());
  ASSERT_TRUE(b->Create());
  // An empty host is refused, and the same socket can still connect afterwards.
  EXPECT_FALSE(a->Connect("", 1));
  ASSERT_TRUE(a->Connect("127.0.0.1", server.LocalPort()));
  ASSERT_TRUE(b->Connect("127.0.0.1", server.LocalPort()));
  EXPECT_EQ(a->Send("x", 1), 1);
  EXPECT_EQ(b->Send("y", 1), 1);
  char buf[8];
  uint32_t ip = 0;
  uint16_t port = 0;
  PumpUntil([&] { return server.notified > 0; });
  ASSERT_EQ(server.ReceiveFrom(buf, sizeof buf, &ip, &port), 1);
  EXPECT_EQ(ip, Loopback());
  // Either client's datagram may come first, so each reply goes to the sender just reported; after
  // both rounds a and b each have one waiting.
  EXPECT_EQ(server.SendTo("r", 1, ip, port), 1);
  PumpSocketEvents(20);
  ASSERT_EQ(server.ReceiveFrom(buf, sizeof buf, &ip, &port), 1);
  EXPECT_EQ(server.SendTo("r", 1, ip, port), 1);

  // Whichever of the two is notified first deletes the other.
  a->on_receive = [&] { b.reset(); };
  b->on_receive = [&] { a.reset(); };
  PumpUntil([&] { return !a || !b; });
  PumpSocketEvents(20);
  Probe* left = a ? a.get() : b.get();
  ASSERT_TRUE(left);
  // The survivor was told once. Had the deleted probe been told first, it would have removed this
  // one.
  EXPECT_EQ(left->notified, 1);
  // Of a and b just one is still open, so the two resets lower the count by 1.
  const int open = CAsyncSocket::OpenCount();
  a.reset();
  b.reset();
  EXPECT_EQ(CAsyncSocket::OpenCount(), open - 1);
}

// A peer kept by the socket alone: sends go there, others are not heard,
// also for a socket that was connected to another peer before.
TEST(AsyncSocket, PeerSetWithoutConnectingSendsAndHearsOnlyThere) {
  Probe old_peer, new_peer, stranger, client;
  for (Probe* p : {&old_peer, &new_peer, &stranger, &client}) ASSERT_TRUE(p->Create());
  ASSERT_TRUE(client.Connect("127.0.0.1", old_peer.LocalPort()));
  ASSERT_TRUE(client.SetPeer("127.0.0.1", new_peer.LocalPort()));
  EXPECT_FALSE(client.SetPeer("", 1));
  ASSERT_TRUE(client.SetPeer("127.0.0.1", new_peer.LocalPort()));
  ASSERT_EQ(client.Send("q", 1), 1);
  char buf[8] = {};
  uint32_t ip = 0;
  uint16_t port = 0;
  int n = -1;
  for (int i = 0; i < 200 && n < 0; ++i) {
    PumpSocketEvents(10);
    n = new_peer.ReceiveFrom(buf, sizeof buf, &ip, &port);
  }
  ASSERT_EQ(n, 1);
  EXPECT_EQ(port, client.LocalPort());
  EXPECT_EQ(old_peer.ReceiveFrom(buf, sizeof buf, &ip, &port), -1);
  ASSERT_EQ(stranger.SendTo("s", 1, Loopback(), client.LocalPort()), 1);
  ASSERT_EQ(new_peer.SendTo("a", 1, Loopback(), client.LocalPort()), 1);
  n = -1;
  for (int i = 0; i < 200 && n < 0; ++i) {
    PumpSocketEvents(10);
    n = client.Receive(buf, sizeof buf);
  }
  ASSERT_EQ(n, 1);
  EXPECT_EQ(buf[0], 'a');
}

// A datagram read late says how long it waited; without stamps it says 0.
TEST(AsyncSocket, StampedArrivalsTellTheWaitBeforeTheRead) {
  Probe sender, stamped, plain;
  for (Probe* p : {&sender, &stamped, &plain}) ASSERT_TRUE(p->Create());
  stamped.StampArrivals();
  usleep(20 * 1000);  // the system turns stamping on a moment after it is first asked for
  ASSERT_EQ(sender.SendTo("x", 1, Loopback(), stamped.LocalPort()), 1);
  ASSERT_EQ(sender.SendTo("x", 1, Loopback(), plain.LocalPort()), 1);
  usleep(60 * 1000);
  char buf[8];
  ASSERT_EQ(stamped.Receive(buf, sizeof buf), 1);
  ASSERT_EQ(plain.Receive(buf, sizeof buf), 1);
  EXPECT_GE(stamped.ArrivalAge(), 0.055);
  EXPECT_LT(stamped.ArrivalAge(), 30.0);
  EXPECT_EQ(plain.ArrivalAge(), 0.0);
}

TEST(AsyncSocket, FreeDescriptorsFollowTheLimitAndWhatIsOpen) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  Probe first;  // the process's socket set takes a descriptor once
  ASSERT_TRUE(first.Create());
  const int before = FreeDescriptors();
  ASSERT_GT(before, 3);
  {
    Probe a, b, c;
    for (Probe* p : {&a, &b, &c}) ASSERT_TRUE(p->Create());
    EXPECT_EQ(FreeDescriptors(), before - 3);
    ASSERT_TRUE(test::LimitFreeDescriptorsTo(2));
    Probe d, e, f;
    EXPECT_TRUE(d.Create());
    EXPECT_TRUE(e.Create());
    EXPECT_FALSE(f.Create());
    EXPECT_TRUE(OutOfSockets(f.LastError()));
    EXPECT_EQ(FreeDescriptors(), 0);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  }
  EXPECT_EQ(FreeDescriptors(), before);
}

}  // namespace
}  // namespace kv
