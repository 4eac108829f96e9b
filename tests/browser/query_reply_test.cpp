/*
 * Builds server replies byte by byte and passes them to the reply readers together with a
 * CServerInfo whose status names the query still open. An accepted reply moves that status on to
 * its answered value and fills the record, while a refused one leaves the status alone. Most tests
 * call a reader directly with a chosen time; one sends a ping and its answer through real sockets
 * under a replaced browser clock, and the last works on stored ping times without a datagram.
 */
#include <arpa/inet.h>

#include <cstring>

#include "browser/query_socket.h"
#include "browser/server_info.h"
#include "browser_fixture.h"
#include "platform/async_socket.h"
#include "platform/clock.h"

namespace kv::test {
namespace {

// A datagram under construction.
struct Datagram {
  std::string bytes;
  Datagram& Long(int32_t v) {
    // Low byte first. The cast to unsigned keeps the shift of a negative value well defined, so
    // Long(-1) becomes the four 0xFF bytes that open the replies.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 255);
    return *this;
  }
  Datagram& Byte(int v) {
    bytes += static_cast<char>(v);
    return *this;
  }
  Datagram& Short(int v) { return Byte(v & 255).Byte((v >> 8) & 255); }
  // The terminator is always added, so Str("") still puts one zero byte on the wire, unlike
  // leaving the call out.
  Datagram& Str(const std::string& s) {
    bytes += s;
    bytes += '\0';
    return *this;
  }
  Datagram& Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Long(v);
  }
};

class QueryReplyTest : public BrowserTest {
 protected:
  // Every call reuses the one buffer, so a reference from an earlier call sees the new bytes. The
  // copy has no bounds check: a datagram must fit in kQueryBufferSize.
  CMessageBuffer& Load(const Datagram& d) {
    buf.Clear();
    std::memcpy(buf.Data(), d.bytes.data(), d.bytes.size());
    buf.SetCurSize(static_cast<int>(d.bytes.size()));
    return buf;
  }
  CMessageBuffer buf{kQueryBufferSize};
  CServerInfo s{"127.0.0.1", 27015};
};

TEST_F(QueryReplyTest, PingNeedsHeaderAndType) {
  s.status = PingSent;
  s.last_send_time = 10.0;
  EXPECT_FALSE(ReadPingReply(Load(Datagram().Long(-1).Byte('k')), s, 10.5));
  EXPECT_FALSE(ReadPingReply(Load(Datagram().Long(0).Byte('j')), s, 10.5));
  // Ends one byte into the four-byte header.
  EXPECT_FALSE(ReadPingReply(Load(Datagram().Byte(0xFF)), s, 10.5));
  EXPECT_EQ(s.status, PingSent);
  s.retry_count = 2;
  EXPECT_TRUE(ReadPingReply(Load(Datagram().Long(-1).Byte('j')), s, 10.5));
  EXPECT_EQ(s.status, PingAnswered);
  EXPECT_DOUBLE_EQ(s.svping, 0.5);
  EXPECT_EQ(s.retry_count, 0);
}

TEST_F(QueryReplyTest, InfoFillsTheRecord) {
  s.status = InfoSent;
  // None of these four fields has a key in the info string, so stale values show that a reply
  // resets what it does not mention.
  s.url = "u";
  s.kvversion = "1.0";
  s.size = 5;
  s.mod = true;
  const std::string info =
      "\\hostname\\Harbor\\map\\dock\\gamedir\\opl\\description\\Outpost\\players\\3\\protocol\\46"
      "\\type\\p\\os\\l\\password\\1\\secure\\1\\proxyaddress\\10.1.2.3:27020\\modversion\\2\\svonly\\0\\cldll\\1";
  EXPECT_TRUE(ReadInfoReply(Load(Datagram().Long(-1).Str("InfoStringResponse").Str(info)), s, 20.0));
  EXPECT_EQ(s.status, InfoAnswered);
  EXPECT_EQ(s.name, "Harbor");
  EXPECT_EQ(s.map, "dock");
  EXPECT_EQ(s.dir, "opl");
  EXPECT_EQ(s.game, "Outpost");
  EXPECT_EQ(s.currentplayers, 3);
  EXPECT_EQ(s.maxplayers, 0);  // no "max" key
  EXPECT_EQ(s.svtype, 'p');
  EXPECT_TRUE(s.proxy);
  EXPECT_EQ(s.svos, 'l');
  EXPECT_TRUE(s.password && s.secure && s.cldll);
  EXPECT_FALSE(s.svonly || s.mod);
  EXPECT_EQ(s.proxy_port, 27020);
  // The address is held in network byte order, the port above in host order.
  EXPECT_EQ(s.proxy_ip, htonl(0x0A010203));
  EXPECT_EQ(s.version, 2);
  EXPECT_TRUE(s.url.empty() && s.kvversion.empty());
  EXPECT_EQ(s.size, 0);
  EXPECT_EQ(s.last_info_time, 20.0);
}

TEST_F(QueryReplyTest, InfoDropsWrongTagOrEmptyString) {
  s.status = InfoSent;
  EXPECT_FALSE(ReadInfoReply(Load(Datagram().Long(-1).Str("infostring").Str("\\map\\x")), s, 1));
  // An empty info string here, none at all in the next line; both are refused.
  EXPECT_FALSE(ReadInfoReply(Load(Datagram().Long(-1).Str("infostringresponse").Str("")), s, 1));
  EXPECT_FALSE(ReadInfoReply(Load(Datagram().Long(-1).Str("infostringresponse")), s, 1));
  EXPECT_EQ(s.status, InfoSent);
  EXPECT_EQ(s.map, "?");
}

TEST_F(QueryReplyTest, PlayersStayInsideTheArrayAndTheAnnouncedCount) {
  // Count and entries are separate so that the announced number can disagree with the data. Entry
  // 1 has id 11, name "p1" and 3 frags; its time of 61.9 must come out as 61.
  auto reply = [](int count, int entries) {
    Datagram d;
    d.Long(-1).Byte('D').Byte(count);
    for (int i = 0; i < entries; ++i) d.Byte(i + 10).Str("p" + std::to_string(i)).Long(i * 3).Float(61.9f);
    return d;
  };
  struct Case {
    int currentplayers, fullmax, count, entries, expect_filled;
  };
  // The third case announces 4 players where the record expects 2: nothing is stored, yet the
  // query still counts as answered.
  for (const Case& c : {Case{4, 64, 4, 4, 4}, Case{4, 64, 2, 2, 2}, Case{2, 64, 4, 4, 0}, Case{3, 64, 0, 0, 0},
                        Case{10, 4, 10, 10, 4},  // more players than slots: stops at the array's end
                        Case{5, 64, 5, 2, 2}}) {  // count larger than the data: the rest is not made up
    CServerInfo r("127.0.0.1", 1);
    r.fullmax = c.fullmax;
    // With fullmax 4, only four slots get filled although 16 is passed here.
    r.AllocatePlayers(16);
    r.currentplayers = c.currentplayers;
    r.status = PlayersSent;
    EXPECT_TRUE(ReadPlayersReply(Load(reply(c.count, c.entries)), r, 3.0));
    EXPECT_EQ(r.status, PlayersAnswered);
    int filled = 0;
    for (auto& p : r.players) filled += p != nullptr;
    EXPECT_EQ(filled, c.expect_filled) << c.currentplayers << " " << c.fullmax << " " << c.count;
    if (filled > 1) {
      EXPECT_EQ(r.players[1]->id, 11);
      EXPECT_EQ(r.players[1]->name, "p1");
      EXPECT_EQ(r.players[1]->frags, 3);
      EXPECT_EQ(r.players[1]->time, 61);
      EXPECT_EQ(r.players[1]->colors, 0);
    }
  }
  s.status = PlayersSent;
  EXPECT_FALSE(ReadPlayersReply(Load(Datagram().Long(-1).Byte('E').Byte(0)), s, 1));
  EXPECT_EQ(s.status, PlayersSent);
}

TEST_F(QueryReplyTest, RulesCountOutOfRangeKeepsOldRules) {
  s.AddRule("old", "1");
  // Both counts are refused as a list, but the query still ends as answered and "old" survives.
  for (int count : {0, 300}) {
    s.status = RulesSent;
    EXPECT_TRUE(ReadRulesReply(Load(Datagram().Long(-1).Byte('E').Short(count).Str("a").Str("b")), s));
    EXPECT_EQ(s.status, RulesAnswered);
    ASSERT_EQ(s.rules.size(), 1u);
  }
  s.status = RulesSent;
  Datagram d;
  // A usable count replaces the old rules. Overlong keys and values are cut to their limits, and
  // the later pair ends up in front of "first".
  d.Long(-1).Byte('E').Short(3).Str("first").Str("1").Str(std::string(70, 'k')).Str(std::string(300, 'v'));
  d.Str("cut");  // third pair has no value
  EXPECT_TRUE(ReadRulesReply(Load(d), s));
  ASSERT_EQ(s.rules.size(), 2u);
  EXPECT_EQ(s.rules[0].key, std::string(kRuleKeyMax, 'k'));
  EXPECT_EQ(s.rules[0].value.size(), kRuleValueMax);
  EXPECT_EQ(s.rules[1].key, "first");
}

// Two hours into a session, where a float steps by about half a millisecond:
// the browser clock runs on from 7200 s with real time.
double g_late_base = 0;
// Reads 7200 at the moment stored in g_late_base, so the base must be set before this becomes the
// browser clock.
double LateNow() { return 7200.0 + (MonotonicSeconds() - g_late_base); }

TEST_F(QueryReplyTest, FastAnswerLateInASessionStillMeasuresARoundTrip) {
  CAsyncSocket peer;
  ASSERT_TRUE(peer.Create(0, 0));
  CServerInfo rec("127.0.0.1", peer.LocalPort());
  ASSERT_TRUE(OpenQuerySocket(rec));
  ASSERT_TRUE(BindQuerySocket(rec));
  g_late_base = MonotonicSeconds();
  SetBrowserClock(LateNow);
  // The four time stamps bracket the measured ping: it cannot be shorter than from ping_end to
  // reply_begin, nor longer than from ping_begin to answered. The 1e-7 leaves room for rounding.
  const double ping_begin = MonotonicSeconds();
  SendPing(rec);
  const double ping_end = MonotonicSeconds();
  char in[64];
  uint32_t ip = 0;
  uint16_t port = 0;
  int got = -1;
  for (int i = 0; i < 2000 && got < 0; ++i) got = peer.ReceiveFrom(in, sizeof in, &ip, &port);
  ASSERT_GT(got, 0);
  const std::string reply = Datagram().Long(-1).Byte('j').bytes;
  const double reply_begin = MonotonicSeconds();
  ASSERT_EQ(peer.SendTo(reply.data(), static_cast<int>(reply.size()), ip, port), static_cast<int>(reply.size()));
  for (int i = 0; i < 200 && rec.status != PingAnswered; ++i) PumpSocketEvents(5);
  const double answered = MonotonicSeconds();
  ASSERT_EQ(rec.status, PingAnswered);
  // Between the reply's sending and its reading, after the ping went out;
  // single precision would have made it 0 or a step of 0.49 ms.
  EXPECT_GT(rec.svping, 0.0);
  EXPECT_GE(rec.svping, reply_begin - ping_end - 1e-7);
  EXPECT_LE(rec.svping, answered - ping_begin + 1e-7);
  SetBrowserClock(nullptr);
}

TEST_F(QueryReplyTest, PingStatisticsOverTheSeries) {
  // Only slots 0 to 3 count, and a zero there is a lost ping: two of four gives 50 percent. The
  // ping is 0.1, the lower of the two answers and not their mean of 0.15.
  Launcher().ping_count = 4;
  s.ping_history[0] = 0.2;
  s.ping_history[2] = 0.1;
  s.ping_history[5] = 0.01;  // beyond the series
  s.ComputePingStats();
  EXPECT_DOUBLE_EQ(s.svping, 0.1);
  EXPECT_FLOAT_EQ(s.packetloss, 50.0f);
  for (double& p : s.ping_history) p = 0;
  s.ComputePingStats();
  EXPECT_EQ(s.svping, 0.0);
  EXPECT_FLOAT_EQ(s.packetloss, 100.0f);
}

}  // namespace
}  // namespace kv::test
