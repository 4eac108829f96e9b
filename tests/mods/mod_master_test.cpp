// The catalogue and count exchanges: parsers, paging, resends, merging, and
// a whole refresh against the test network's mod server and master.
#include "mods/mod_master.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


#include <gtest/gtest.h>

#include "mods/mod_refresh.h"
#include "mods_fixture.h"
#include "online/server_lists.h"
#include "platform/async_socket.h"
#include "test_network.h"

namespace kv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Lays out a catalogue datagram by hand: 4-byte marker, type at offset 4, a zero byte, next page
// key at offset 6, record count at offset 10, records from offset 12. Tests below patch single
// bytes by these offsets, so a change to the header order must be carried over to them.
void ModListReply(CMessageBuffer& b, int32_t next, const std::vector<Pairs>& mods) {
  b.Clear();
  b.WriteLong(-1);
  b.WriteByte('o');
  b.WriteByte(0);
  b.WriteLong(next);
  b.WriteShort(static_cast<int>(mods.size()));
  for (const auto& m : mods) {
    for (const auto& [k, v] : m) {
      b.WriteString(k.c_str());
      b.WriteString(v.c_str());
    }
    b.WriteString("");
  }
}

// Same 6-byte start as the catalogue reply, then bare strings in threes: directory, servers,
// players. The words go in flat, so a test can leave out the closing word or stop in the middle of
// a triple.
void ModInfoReply(CMessageBuffer& b, const std::vector<std::string>& words) {
  b.Clear();
  b.WriteLong(-1);
  b.WriteByte('y');
  b.WriteByte(0);
  for (const auto& w : words) b.WriteString(w.c_str());
}

int ListLength(const ModRecord* r) {
  int n = 0;
  for (; r; r = r->next) ++n;
  return n;
}

// A datagram peer on 127.0.0.1 that the test answers by hand.
struct Peer {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  // Sender of the latest datagram. Receive fills it and Reply sends to it, so a test has to
  // receive a request before it can answer.
  sockaddr_in last{};
  Peer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The port was left at zero in the bind, so the kernel picked a free one; it has to be read
    // back before a client can be pointed here.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Peer() { ::close(fd); }
  // The next datagram, or "" after `ms`.
  std::string Receive(int ms = 2000) {
    pollfd p{fd, POLLIN, 0};
    // Timeout and poll error both come back as an empty string, as does an empty datagram; callers
    // treat all three as "nothing came".
    if (::poll(&p, 1, ms) <= 0) return {};
    char buf[4096];
    socklen_t len = sizeof last;
    ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&last), &len);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  void Reply(const CMessageBuffer& b) {
    ::sendto(fd, b.Data(), static_cast<size_t>(b.CurSize()), 0, reinterpret_cast<sockaddr*>(&last), sizeof last);
  }
};

// Delivers read notifications until `done` or about two seconds.
template <class F>
void PumpUntil(F done) {
  // The condition is tested before each pump, so one that already holds delivers nothing.
  for (int i = 0; i < 200 && !done(); ++i) PumpSocketEvents(10);
}

TEST(ModListTest, ReplyKeepsNamedModsAndIgnoresOtherDatagrams) {
  CMessageBuffer b(2048);
  // Four records go in and two come out: the second has no gamedir and the third no game, and a
  // record needs both to be kept.
  ModListReply(b, 7, {{{"game", "Alpha"}, {"gamedir", "alpha"}, {"extra", "kept"}},
                      {{"game", "No dir"}},
                      {{"gamedir", "nogame"}},
                      {{"game", "Beta"}, {"gamedir", "beta"}}});
  int32_t next = 0;
  ModRecord* mods = nullptr;
  ASSERT_TRUE(ReadModListReply(b, &next, &mods));
  EXPECT_EQ(next, 7);
  ASSERT_EQ(ListLength(mods), 2);
  EXPECT_EQ(ModValue(FindMod(mods, "ALPHA"), "extra"), "kept");
  EXPECT_EQ(ModValue(FindMod(mods, "alpha"), "startmap"), "c0a0");  // defaults first
  FreeModList(mods);
  mods = nullptr;

  // The marker is still right here and just the type is wrong. Below it is the other way round, so
  // each check is seen to refuse the datagram by itself.
  b.Data()[4] = 'x';
  EXPECT_FALSE(ReadModListReply(b, &next, &mods));
  b.Data()[0] = 0;
  b.Data()[4] = 'o';
  EXPECT_FALSE(ReadModListReply(b, &next, &mods));
  // A count larger than the datagram holds reads what is there.
  ModListReply(b, 0, {{{"game", "G"}, {"gamedir", "g"}}});
  // The record count begins at offset 10, after marker, type, zero byte and page key. The reply
  // holds one record while the count now claims far more.
  b.Data()[10] = 0x40;
  ASSERT_TRUE(ReadModListReply(b, &next, &mods));
  EXPECT_EQ(ListLength(mods), 1);
  FreeModList(mods);
}

TEST(ModListTest, SocketFollowsPageKeysAndHandsOverAtTheLastPage) {
  Peer server;
  CKVModSocket s("127.0.0.1", server.port);
  ASSERT_TRUE(s.Open());
  s.Start();
  std::string q = server.Receive();
  // The first request is 'n' and page key 0 in four bytes. The explicit length matters: without it
  // the string would end at the first zero byte.
  ASSERT_EQ(q, std::string("n\0\0\0\0", 5));
  CMessageBuffer b(2048);
  ModListReply(b, 5, {{{"game", "Alpha"}, {"gamedir", "alpha"}}});
  server.Reply(b);
  // The condition never holds, so this pumps for the whole span. A middle page leaves done()
  // false, which gives the test no state to wait for.
  PumpUntil([&] { return false; });
  q = server.Receive();
  // The key named by the first reply comes back in the next request, low byte first.
  ASSERT_EQ(q, std::string("n\5\0\0\0", 5));
  EXPECT_FALSE(s.done());
  // Before the last page nothing is handed over, so a caller cannot take half a catalogue for a
  // whole one.
  EXPECT_EQ(s.TakeResult(), nullptr);
  ModListReply(b, 0, {{{"game", "Beta"}, {"gamedir", "beta"}}});
  server.Reply(b);
  PumpUntil([&] { return s.done(); });
  ASSERT_TRUE(s.done());
  ModRecord* list = s.TakeResult();
  // One record from each page, joined in a single list that now belongs to the caller.
  EXPECT_EQ(ListLength(list), 2);
  FreeModList(list);

  s.ReportDownload(4242);
  // 4242 is 0x1092, sent low byte first as 92 10 00 00 after the 'p'.
  EXPECT_EQ(server.Receive(), std::string("p\x92\x10\0\0", 5));
}

TEST(ModInfoTest, CountsAddUpAndEmptyCountsOnlyPage) {
  ModRecord* list = NewModRecord();
  ModSet(list, "gamedir", "HAMMERFALL");
  ModSet(list, "servers", "0");
  ModSet(list, "players", "0");
  CMessageBuffer b(8192);
  // Two triples match the record whatever their case: servers 2 + 1 = 3, players 5 + 3 = 8.
  // "unknown" has no record to go to, and the triple with an empty server count adds nothing, not
  // even its 4 players.
  ModInfoReply(b, {"hammerfall", "2", "5", "Hammerfall", "1", "3", "unknown", "9", "9", "hammerfall", "", "4",
                   "end-of-list"});
  int triples = 0;
  bool more = true;
  std::string last;
  ASSERT_TRUE(ReadModInfoReply(b, list, &triples, &last, &more));
  // Triples that added nothing are counted too: this is how many were read, not how many were
  // used.
  EXPECT_EQ(triples, 4);
  EXPECT_FALSE(more);
  EXPECT_EQ(ModValue(list, "servers"), "3");
  EXPECT_EQ(ModValue(list, "players"), "8");

  // The empty triple still sets the directory from which the next page is asked. The triple count
  // starts afresh with each reply, giving 1 and not 5, and the closing word is matched without
  // regard to case.
  ModInfoReply(b, {"zeta", "", "", "MORE-IN-LIST"});
  ASSERT_TRUE(ReadModInfoReply(b, list, &triples, &last, &more));
  EXPECT_TRUE(more);
  EXPECT_EQ(triples, 1);
  EXPECT_EQ(last, "zeta");
  // Counts beyond an int are held at its end.
  ModInfoReply(b, {"hammerfall", "99999999999", "1"});
  ASSERT_TRUE(ReadModInfoReply(b, list, &triples, &last, &more));
  EXPECT_EQ(ModValue(list, "servers"), "2147483647");
  b.Data()[4] = 'o';
  EXPECT_FALSE(ReadModInfoReply(b, list, &triples, &last, &more));
  FreeModRecord(list);
}

TEST(ModListTest, RecordCutByTheEndOfTheDatagramIsDropped) {
  CMessageBuffer whole(2048);
  ModListReply(whole, 0, {{{"game", "Alpha"}, {"gamedir", "alpha"}}, {{"game", "Hammer"}, {"gamedir", "hammer"}}});
  const int second = 12 + 26;  // header, then "game\0Alpha\0gamedir\0alpha\0\0"
  // Cuts from the last byte alone up to the whole 28-byte second record. With one byte gone both
  // values are complete and just the record's end is missing, yet it is dropped; with three gone
  // "hammer" would read as "hamme".
  for (int cut = 1; cut <= whole.CurSize() - second; ++cut) {
    CMessageBuffer b(2048);
    b.WriteBuf(whole.Data(), whole.CurSize() - cut);
    int32_t next = -1;
    ModRecord* mods = nullptr;
    ASSERT_TRUE(ReadModListReply(b, &next, &mods)) << cut;
    EXPECT_EQ(ListLength(mods), 1) << cut;
    EXPECT_EQ(ModValue(mods, "gamedir"), "alpha") << cut;
    FreeModList(mods);
  }
}

TEST(ModInfoTest, TripleCutByTheEndOfTheDatagramIsNotCounted) {
  ModRecord* list = NewModRecord();
  ModSet(list, "gamedir", "h");
  ModSet(list, "servers", "0");
  // The tails end inside the server count, the player count and the directory. An unterminated
  // "12" might be the start of 123, so it must not be added. The literals are split because "\012"
  // in one piece would be a single octal escape.
  for (const std::string& words : {std::string("h\0" "12", 4), std::string("h\0" "1\0" "2", 5), std::string("h")}) {
    CMessageBuffer b(8192);
    ModInfoReply(b, {});
    b.WriteBuf(words.data(), static_cast<int>(words.size()));
    // Starts at a value the parser cannot produce, so the zero below shows that it was written.
    int triples = -1;
    bool more = true;
    std::string last;
    ASSERT_TRUE(ReadModInfoReply(b, list, &triples, &last, &more));
    EXPECT_EQ(triples, 0) << words;
    EXPECT_EQ(ModValue(list, "servers"), "0");
  }
  FreeModRecord(list);
}

// Time in seconds as the count socket sees it. It moves when the test moves it, so fifteen seconds
// of waiting cost no real time.
double g_now = 100.0;
double FakeClock() { return g_now; }

TEST(ModInfoTest, UnansweredRequestIsSentFourTimesThenGivenUp) {
  // Has to be in place before Start, since the first wait is measured from the time of the first
  // request.
  SetModClock(&FakeClock);
  Peer master;
  ModRecord* list = nullptr;
  CModInfoSocket s(&list);
  ASSERT_TRUE(s.Open("127.0.0.1", master.port));
  g_now = 100.0;
  s.Start();
  std::vector<double> sent;
  // Takes all requests waiting at the peer and notes the fake time of each, as seconds since the
  // start.
  auto drain = [&] {
    while (!master.Receive(20).empty()) sent.push_back(g_now - 100.0);
  };
  drain();
  // The wait doubles after each request: 1, 2, 4, then 8 seconds. That puts the requests at 0, 1,
  // 3 and 7 and the end at 15, so Tick must report work up to 14.5.
  for (double t = 0.5; t <= 16.0; t += 0.5) {
    g_now = 100.0 + t;
    int r = s.Tick();
    drain();
    if (t < 15.0) {
      EXPECT_EQ(r, 1) << t;
    }
  }
  EXPECT_EQ(sent, (std::vector<double>{0, 1, 3, 7}));
  EXPECT_EQ(s.state(), CModInfoSocket::kGaveUp);
  EXPECT_EQ(s.Tick(), 0);
  // The clock is shared by the whole test program; left in place, it would hold later tests at a
  // frozen time.
  SetModClock(nullptr);
}

TEST(ModInfoTest, MoreInListAsksForTheNextPageFromTheLastDirectory) {
  Peer master;
  ModRecord* list = nullptr;
  CModInfoSocket s(&list);
  ASSERT_TRUE(s.Open("127.0.0.1", master.port));
  s.Start();
  EXPECT_EQ(master.Receive(), std::string("x\r\nstart-of-list\r\n\0", 19));
  CMessageBuffer b(8192);
  ModInfoReply(b, {"alpha", "1", "2", "more-in-list"});
  master.Reply(b);
  std::string q;
  // The next request is sent while events are being pumped, so the loop pumps first and then looks
  // at the peer without waiting.
  for (int i = 0; i < 100 && q.empty(); ++i) {
    PumpSocketEvents(10);
    q = master.Receive(0);
  }
  EXPECT_EQ(q, std::string("x\r\nalpha\r\n\0", 11));
  EXPECT_EQ(s.state(), CModInfoSocket::kWaiting);
  // The new page has its full allowance again: one request sent and three resends, the four sends
  // of the test above.
  EXPECT_EQ(s.resends_left(), 3);
  // A stray datagram is not an answer.
  CMessageBuffer junk(256);
  // It lacks the marker at the front, so the socket must go on waiting without asking again or
  // giving up.
  junk.WriteString("hello");
  master.Reply(junk);
  PumpSocketEvents(50);
  EXPECT_EQ(s.state(), CModInfoSocket::kWaiting);
  // No triples at all, just the closing word: an empty last page is a proper answer.
  ModInfoReply(b, {"end-of-list"});
  master.Reply(b);
  PumpUntil([&] { return s.state() != CModInfoSocket::kWaiting; });
  EXPECT_EQ(s.state(), CModInfoSocket::kAnswered);
  EXPECT_EQ(s.Tick(), 0);
}

class ModMergeTest : public test::ModsTest {
 protected:
  // Game servers running the mods in `dirs`, each with `players` players.
  static void AddServers(TestNetworkSpec& plan, std::initializer_list<const char*> dirs, int players) {
    // Naming a directory twice adds two servers for it, which is how tests check that counts are
    // summed.
    for (const char* d : dirs) {
      TestGameServerSpec s;
      s.dir = d;
      s.players.resize(static_cast<size_t>(players));
      plan.servers.push_back(s);
    }
  }
  // Starts the network and reads its comm list into lists.
  void Start(const TestNetworkSpec& plan) {
    // The network is built from the plan here, so the plan must be complete before this call. The
    // lists are filled from it afterwards, and a run can begin only then.
    net = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net->Start()) << net->Error();
    ASSERT_EQ(lists.Read(net->CommListText(), "test"), 0);
  }
  std::unique_ptr<TestNetwork> net;
  ServerLists lists;
};

TEST_F(ModMergeTest, CatalogueMergesIntoInstalledModsByDirectory) {
  Put("ridge/liblist.gam", "game Ridge\ngamedll x\nversion 2\n");
  Put("forge/liblist.gam", "game Forge\ngamedll x\nversion 2\n");
  LoadModRegistry(Base());
  ModRecord* list = CopyRegistryList();
  ASSERT_EQ(ListLength(list), 4);
  auto server = [](const char* dir, const char* version) {
    ModRecord* r = NewModRecord();
    ModSet(r, "game", dir);
    ModSet(r, "gamedir", dir);
    ModSet(r, "version", version);
    return r;
  };
  // One record for each case: newer than the installed version (3 against 2), equal to it, and not
  // installed at all.
  ModRecord* records = server("Ridge", "3.1");
  records->next = server("forge", "2.9");
  records->next->next = server("newone", "1");
  // The merge takes over the records. They are reached through the list from here on, and freeing
  // them separately would free them twice.
  MergeCatalogue(&list, records);
  EXPECT_EQ(ListLength(list), 5);
  ModRecord* ridge = FindMod(list, "ridge");
  EXPECT_EQ(ModValue(ridge, "installed"), "1");
  EXPECT_EQ(ModValue(ridge, "newversion"), "1");
  EXPECT_EQ(ModValue(ridge, "game"), "Ridge");
  ModRecord* forge = FindMod(list, "forge");
  EXPECT_EQ(ModValue(forge, "installed"), "1");
  EXPECT_EQ(ModValue(forge, "newversion"), "0");  // 2.9 and 2 are equal as integers
  EXPECT_EQ(ModValue(FindMod(list, "newone"), "installed"), "0");
  EXPECT_EQ(list, FindMod(list, "newone"));  // new records go to the front
  ZeroModCounts(list);
  // The counts are set in the records themselves, so pointers found before the call stay good.
  EXPECT_EQ(ModValue(forge, "players"), "0");
  FreeModList(list);
}

TEST_F(ModMergeTest, RefreshAgainstTheTestNetwork) {
  TestNetworkSpec plan;
  plan.mod_server.enabled = true;
  // With one record to a page, the three catalogue entries take exactly the three requests checked
  // below.
  plan.mod_server.per_page = 1;
  plan.mod_server.catalogue = {{{"game", "Forge"}, {"gamedir", "forge"}, {"version", "1"}},
                               {{"game", "Ridge"}, {"gamedir", "ridge"}},
                               {{"game", "Legion"}, {"gamedir", "OPL"}, {"version", "4"}}};
  plan.master.batch_size = 1;
  AddServers(plan, {"forge", "forge", "opl", "tessaly"}, 2);
  Start(plan);
  // Hides the fixture's pointer of the same name for the rest of the test.
  TestNetwork& net = *this->net;

  ModListRun run;
  ASSERT_TRUE(run.Begin(lists));
  // Tick drives the run and says whether it goes on, while the pump delivers the replies; the loop
  // needs both. The limit ends a run that hangs, and the check after it then fails.
  for (int i = 0; i < 300 && run.Tick(); ++i) PumpSocketEvents(10);
  ASSERT_TRUE(run.complete());
  EXPECT_EQ(net.ModListRequestsReceived(), 3);
  ModRecord* list = CopyRegistryList();
  MergeCatalogue(&list, run.TakeResult());
  // Must come after the merge and before the count. Counts are added to what a record holds, and
  // just records already in the list receive any.
  ZeroModCounts(list);
  // The catalogue's "OPL" entry does not describe the edition.
  EXPECT_EQ(ModValue(FindMod(list, "opl"), "newversion"), "0");
  EXPECT_EQ(ModValue(FindMod(list, "opl"), "game"), "Outpost Legion");

  ModCountRun counts;
  ASSERT_TRUE(counts.Begin(lists, &list));
  for (int i = 0; i < 300 && counts.Tick(); ++i) PumpSocketEvents(10);
  EXPECT_EQ(counts.socket()->state(), CModInfoSocket::kAnswered);
  EXPECT_EQ(ModValue(FindMod(list, "forge"), "servers"), "2");
  EXPECT_EQ(ModValue(FindMod(list, "forge"), "players"), "4");
  EXPECT_EQ(ModValue(FindMod(list, "OPL"), "servers"), "1");
  EXPECT_EQ(ModValue(FindMod(list, "tessaly"), "players"), "2");
  EXPECT_EQ(ModValue(FindMod(list, "ridge"), "servers"), "0");
  EXPECT_GE(net.ModInfoRequestsReceived(), 3);  // paged one directory at a time
  FreeModList(list);

  EXPECT_TRUE(ReportModDownload(lists, 77));
  // The report is not answered, so there is no event to pump for; the loop waits up to a second
  // for it to arrive.
  for (int i = 0; i < 100 && net.DownloadReportsReceived() == 0; ++i) usleep(10000);
  EXPECT_EQ(net.LastDownloadReport(), 77);
}

// Servers gone wrong: a catalogue that names the same page for ever, one
// whose datagrams are cut, and a master whose count pages go round.
TEST_F(ModMergeTest, HostileServersAreStoppedAndCountsStayHonest) {
  TestNetworkSpec plan;
  plan.mod_server.enabled = true;
  plan.mod_server.per_page = 1;
  // The first request asks for key 0 and is told 1; the second asks for 1 and is told 1 again. The
  // run stops there, hence two requests.
  plan.mod_server.stuck_key = 1;
  plan.mod_server.catalogue = {{{"game", "Forge"}, {"gamedir", "forge"}}, {{"game", "Ridge"}, {"gamedir", "ridge"}}};
  plan.master.batch_size = 1;
  plan.master.mod_info_loop = true;
  AddServers(plan, {"forge", "forge", "opl"}, 0);
  Start(plan);
  TestNetwork& net = *this->net;

  ModListRun run;
  ASSERT_TRUE(run.Begin(lists));
  for (int i = 0; i < 500 && run.Tick(); ++i) PumpSocketEvents(10);
  EXPECT_FALSE(run.complete());
  EXPECT_EQ(run.cut(), ModCut::kRepeatedKey);
  EXPECT_EQ(net.ModListRequestsReceived(), 2);
  EXPECT_FALSE(ModCutMessage(true, run.cut()).empty());

  ModRecord* list = CopyRegistryList();
  // The unfinished catalogue was not merged, so "forge" is put in by hand to give its counts a
  // record to land in.
  ModRecord* forge = NewModRecord();
  ModSet(forge, "gamedir", "forge");
  forge->next = list;
  list = forge;
  ZeroModCounts(list);
  ModCountRun counts;
  ASSERT_TRUE(counts.Begin(lists, &list));
  for (int i = 0; i < 500 && counts.Tick(); ++i) PumpSocketEvents(10);
  // Going round in circles does not make the exchange a failure: what was counted before the
  // repeat is kept, and cut() tells why it ended.
  EXPECT_EQ(counts.socket()->state(), CModInfoSocket::kAnswered);
  EXPECT_EQ(counts.cut(), ModCut::kRepeatedKey);
  // Two servers and not four: a page that comes round again must not be added a second time.
  EXPECT_EQ(ModValue(FindMod(list, "forge"), "servers"), "2");
  EXPECT_LE(net.ModInfoRequestsReceived(), 3);
  FreeModList(list);
}

TEST_F(ModMergeTest, CutCatalogueDatagramsLoseOnlyTheCutRecord) {
  TestNetworkSpec plan;
  plan.mod_server.enabled = true;
  // Pages of two and one, each short by four bytes. The first loses the end of "hammer" and the
  // second the end of "exe", which leaves "alpha". The page key sits in the header and survives,
  // so the run still completes.
  plan.mod_server.per_page = 2;
  plan.mod_server.cut_bytes = 4;
  plan.mod_server.catalogue = {{{"game", "Alpha"}, {"gamedir", "alpha"}}, {{"game", "Hammer"}, {"gamedir", "hammer"}},
                               {{"game", "Exe"}, {"gamedir", "exe"}}};
  Start(plan);
  ModListRun run;
  ASSERT_TRUE(run.Begin(lists));
  for (int i = 0; i < 300 && run.Tick(); ++i) PumpSocketEvents(10);
  ASSERT_TRUE(run.complete());
  ModRecord* got = run.TakeResult();
  ASSERT_EQ(ListLength(got), 1);
  EXPECT_EQ(ModValue(got, "gamedir"), "alpha");
  FreeModList(got);
}

TEST_F(ModMergeTest, NoServersListedSaysSo) {
  // Hides the fixture's lists. No network is started and these name no server, so Begin refuses at
  // once and leaves its reason in message().
  ServerLists lists;
  ModListRun run;
  EXPECT_FALSE(run.Begin(lists));
  EXPECT_EQ(run.message(), kNoModServerText);
  ModRecord* list = nullptr;
  ModCountRun counts;
  EXPECT_FALSE(counts.Begin(lists, &list));
  EXPECT_EQ(counts.message(), kNoMasterText);
}

}  // namespace
}  // namespace kv
