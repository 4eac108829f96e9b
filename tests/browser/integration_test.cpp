// The browser against the local test network on 127.0.0.1.
#include "browser/browser_host.h"
#include "browser/login_dlg.h"
#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "browser_fixture.h"
#include "platform/async_socket.h"
#include "test_network.h"

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace kv::test {
namespace {

class IntegrationTest : public BrowserTest {
 protected:
  bool StartNet(TestNetworkSpec plan) {
    net = std::make_unique<TestNetwork>(std::move(plan));
    if (!net->Start()) return false;
    masters.masters = {{"127.0.0.1", net->MasterPort()}};
    return true;
  }
  std::unique_ptr<CNetGameDoc> MakeDoc() {
    DocOptions o;
    o.load_file = false;
    auto d = std::make_unique<CNetGameDoc>(o, &masters);
    // Generous for a loaded machine; only the silent servers ever wait it out.
    d->timeout = 1.0;
    d->retries = 2;
    return d;
  }
  // Runs the master fetch to its end; bounded in passes.
  void Fetch(CNetGameDoc& doc) {
    doc.StartMasterFetch();
    for (int i = 0; i < 5000 && doc.MasterFetchActive(); ++i) {
      PumpSocketEvents(2);
      doc.TickMasterFetch();
    }
    ASSERT_FALSE(doc.MasterFetchActive());
  }
  void AddNetworkServers(CNetGameDoc& doc) {
    for (size_t i = 0; i < net->Spec().servers.size(); ++i) doc.AddServer("127.0.0.1", net->ServerPort(i), false);
  }
  CServerInfo* Find(CNetGameDoc& doc, size_t index) {
    for (CServerInfo* s = doc.servers; s; s = s->next)
      if (s->port == net->ServerPort(index)) return s;
    return nullptr;
  }
  // The plan's servers in their order, refreshed through a single socket
  // (0.3 s timeout, no resends); the one socket is checked to have served all.
  std::unique_ptr<CNetGameDoc> RefreshOnOneSocket(TestNetworkSpec plan) {
    if (!StartNet(std::move(plan))) {
      ADD_FAILURE() << net->Error();
      return nullptr;
    }
    auto doc = MakeDoc();
    for (size_t i = net->Spec().servers.size(); i-- > 0;) doc->AddServer("127.0.0.1", net->ServerPort(i), true);
    RefreshParams p = doc->DefaultParams();
    p.socket_limit = 1;
    p.retries = 0;
    p.timeout = 0.3;
    const int before = CAsyncSocket::OpenCount();
    CAsyncSocket::ResetPeakOpenCount();
    {
      CRefreshDlg dlg(p, doc->servers);
      HeadlessHost().RunRefreshModal(dlg);
    }
    EXPECT_EQ(CAsyncSocket::PeakOpenCount() - before, 1);  // one socket served them all
    EXPECT_EQ(CAsyncSocket::OpenCount(), before);
    return doc;
  }
  ListMasters masters;
  std::unique_ptr<TestNetwork> net;
};

TEST_F(IntegrationTest, MasterBatchesWithDuplicatesBecomeOneSortedList) {
  TestNetworkSpec plan;
  plan.master.batch_size = 4;
  plan.master.duplicates = true;
  plan.servers.resize(11);
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  doc->AddServer("127.0.0.1", net->ServerPort(3), false)->favorite = true;
  Fetch(*doc);
  EXPECT_GE(net->ListRequestsReceived(), 3);
  std::vector<int> ports;
  for (CServerInfo* s = doc->servers; s; s = s->next) ports.push_back(s->port);
  std::vector<int> want;
  for (size_t i = 0; i < 11; ++i) want.push_back(net->ServerPort(i));
  std::sort(want.rbegin(), want.rend());
  EXPECT_EQ(ports, want);
  EXPECT_TRUE(Find(*doc, 3)->favorite);
}

TEST_F(IntegrationTest, RefreshStaysWithinTheSocketLimitAndFinishesEveryServer) {
  TestNetworkSpec plan;
  plan.servers.resize(50);
  for (auto& s : plan.servers) s.rules = {{"mp_timelimit", "20"}};
  plan.servers[7].silent = true;
  plan.servers[9].answer_rules = false;
  plan.servers[9].players = {{"Vex", 3, 10.0f}};
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  AddNetworkServers(*doc);
  RefreshParams p = doc->DefaultParams();
  p.socket_limit = 4;
  p.query_flags = QueryInfo | QueryRules;
  CAsyncSocket::ResetPeakOpenCount();
  const int before = CAsyncSocket::OpenCount();
  {
    CRefreshDlg dlg(p, doc->servers);
    EXPECT_EQ(dlg.ServersInRun(), 50);
    for (int i = 0; i < 100000; ++i) {
      PumpSocketEvents(2);
      if (!dlg.Tick()) break;
      ASSERT_LE(dlg.OpenSockets(), 4);
    }
    EXPECT_EQ(dlg.Active(), 0);
    EXPECT_EQ(dlg.PeakSockets(), 4);
  }
  EXPECT_LE(CAsyncSocket::PeakOpenCount() - before, 4);
  for (size_t i = 0; i < 50; ++i) {
    CServerInfo* s = Find(*doc, i);
    if (i == 7) {
      EXPECT_EQ(s->status, Idle);
      EXPECT_TRUE(s->noresponse);
    } else {
      EXPECT_EQ(s->status, Done) << i;
      EXPECT_FALSE(s->noresponse);
      EXPECT_EQ(s->name, plan.servers[i].name);
      EXPECT_GT(s->svping, 0.0);
    }
  }
  EXPECT_TRUE(Find(*doc, 9)->rules.empty());
  EXPECT_FALSE(Find(*doc, 10)->rules.empty());
}

// Sockets pass from finished servers to waiting ones. A server that answers
// everything twice leaves a copy behind; the next server on that socket is
// silent and must stay so, never taking the copy for its own answer.
TEST_F(IntegrationTest, ReusedSocketsNeverCarryAnswersToTheNextServer) {
  TestNetworkSpec plan;
  plan.servers.resize(6);
  for (size_t i = 0; i < plan.servers.size(); ++i) {
    plan.servers[i].name = "S" + std::to_string(i);
    plan.servers[i].twice = i % 2 == 0;
    plan.servers[i].silent = i % 2 == 1;
    plan.servers[i].latency_ms = 20;
  }
  auto doc = RefreshOnOneSocket(plan);
  ASSERT_TRUE(doc);
  for (size_t i = 0; i < plan.servers.size(); ++i) {
    CServerInfo* s = Find(*doc, i);
    ASSERT_TRUE(s);
    if (i % 2 == 0) {
      EXPECT_EQ(s->status, Done) << i;
      EXPECT_EQ(s->name, plan.servers[i].name);
    } else {
      EXPECT_TRUE(s->noresponse) << i;
      EXPECT_EQ(s->name, "127.0.0.1") << i;
    }
  }
}

// A server that answers only after its time is up has lost its socket to the
// next server by then: the late answer reaches a socket that asks someone
// else, and neither record takes it.
TEST_F(IntegrationTest, ALateAnswerOnAPassedOnSocketIsNobodysAnswer) {
  TestNetworkSpec plan;
  plan.servers.resize(3);
  plan.servers[0].latency_ms = 450;  // after the 0.3 s timeout, inside the next wait
  plan.servers[1].silent = true;
  for (size_t i = 0; i < plan.servers.size(); ++i) plan.servers[i].name = "S" + std::to_string(i);
  auto doc = RefreshOnOneSocket(plan);
  ASSERT_TRUE(doc);
  for (size_t i = 0; i < 2; ++i) {
    CServerInfo* s = Find(*doc, i);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->noresponse) << i;
    EXPECT_EQ(s->name, "127.0.0.1") << i;
  }
  EXPECT_EQ(Find(*doc, 2)->status, Done);
  EXPECT_EQ(Find(*doc, 2)->name, "S2");
  EXPECT_EQ(net->QueriesReceived(0), 1);  // the late server was asked once, and
  EXPECT_GE(net->QueriesReceived(1), 1);  // the silent one while its answer came
}

// The loop comes round only every 60 ms (a frame painted, say): a reply is
// still timed by when it arrived, not by when it was read.
TEST_F(IntegrationTest, RepliesAreTimedWhenTheyArriveWhateverTheLoopsPace) {
  TestNetworkSpec plan;
  plan.servers.resize(3);
  for (auto& s : plan.servers) s.latency_ms = 20;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  AddNetworkServers(*doc);
  RefreshParams p = doc->DefaultParams();
  p.query_flags = QueryPing | QueryInfo;
  {
    CRefreshDlg dlg(p, doc->servers);
    for (int i = 0; i < 200; ++i) {
      PumpSocketEvents(0);
      if (!dlg.Tick()) break;
      usleep(60 * 1000);
    }
  }
  for (size_t i = 0; i < plan.servers.size(); ++i) {
    CServerInfo* s = Find(*doc, i);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, Done);
    EXPECT_GE(s->svping, 0.019) << i;
    EXPECT_LT(s->svping, 0.045) << i;
  }
}

// With a few descriptors left the servers wait for sockets to free, and
// every one of them is asked in the end.
// A sanitizer build checks a virtual call's object type once per pair of
// types, through a pipe: a run under a descriptor limit would find none free
// for it. One short run while descriptors are free makes those checks first.
void CheckVirtualCallsFirst(uint16_t port) {
  CServerInfo probe("127.0.0.1", port);
  RefreshParams p;
  p.socket_limit = 1;
  p.retries = 0;
  p.timeout = 0.5;
  p.query_flags = QueryInfo;
  CRefreshDlg run(p, &probe);
  for (int i = 0; i < 2000 && run.Tick(); ++i) PumpSocketEvents(2);
}

TEST_F(IntegrationTest, ServersWaitForADescriptorInsteadOfGoingUnasked) {
  TestNetworkSpec plan;
  plan.servers.resize(60);
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  AddNetworkServers(*doc);
  RefreshParams p = doc->DefaultParams();
  p.socket_limit = 100;
  CAsyncSocket warm;  // the socket set's own descriptor, made before the limit
  ASSERT_TRUE(warm.Create());
  CheckVirtualCallsFirst(net->ServerPort(0));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_GT(FreeDescriptors(), 20);
  {
    // The run budgets what is free at its start: here 20 less 8 kept back.
    ASSERT_TRUE(LimitFreeDescriptorsTo(20));
    CRefreshDlg limited(p, doc->servers);
    EXPECT_EQ(limited.Params().socket_limit, 12);
    // Descriptors taken after the start leave it fewer than it budgeted.
    std::vector<std::unique_ptr<CAsyncSocket>> hogs;
    for (int i = 0; i < 17; ++i) {
      hogs.push_back(std::make_unique<CAsyncSocket>());
      ASSERT_TRUE(hogs.back()->Create(0, 0));
    }
    EXPECT_EQ(FreeDescriptors(), 3);
    for (int i = 0; i < 100000; ++i) {
      PumpSocketEvents(2);
      if (!limited.Tick()) break;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_LE(limited.PeakSockets(), 3);
  }
  for (size_t i = 0; i < plan.servers.size(); ++i) {
    CServerInfo* s = Find(*doc, i);
    EXPECT_EQ(s->status, Done) << i;
    EXPECT_FALSE(s->noresponse) << i;
  }
  EXPECT_TRUE(prompts.empty());
}

// With no descriptor to be had the whole time, the run ends at its idle
// limit with the servers unasked, and says why.
TEST_F(IntegrationTest, ARunThatCouldNotAskItsServersSaysSo) {
  TestNetworkSpec plan;
  plan.servers.resize(3);
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  AddNetworkServers(*doc);
  RefreshParams p = doc->DefaultParams();
  p.idle_limit = 0.3;
  CAsyncSocket warm;
  ASSERT_TRUE(warm.Create());
  CheckVirtualCallsFirst(net->ServerPort(0));
  ShowPrompt(0, "checked first");  // the prompt hook's call, likewise
  prompts.clear();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  {
    CRefreshDlg dlg(p, doc->servers);
    ASSERT_TRUE(LimitFreeDescriptorsTo(0));
    for (int i = 0; i < 5000; ++i) {
      PumpSocketEvents(2);
      if (!dlg.Tick()) break;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  }
  for (size_t i = 0; i < plan.servers.size(); ++i) {
    CServerInfo* s = Find(*doc, i);
    EXPECT_EQ(s->status, Idle) << i;
    EXPECT_TRUE(s->noresponse) << i;
  }
  // Text 2700 (this fixture loads no text table: its number stands in).
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("2700"), std::string::npos) << prompts[0];
}

TEST_F(IntegrationTest, PingSeriesFillsTheHistoryFromTheTop) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  Launcher().ping_count = 3;
  auto doc = MakeDoc();
  AddNetworkServers(*doc);
  RefreshParams p = doc->DefaultParams();
  p.query_flags = QueryPing | QueryInfo;
  doc->RunRefresh(p, doc->servers);
  CServerInfo& s = *doc->servers;
  EXPECT_EQ(s.status, Done);
  for (int i = 0; i < 3; ++i) EXPECT_GT(s.ping_history[i], 0.0) << i;
  EXPECT_EQ(s.ping_history[3], 0.0);
  EXPECT_FLOAT_EQ(s.packetloss, 0.0f);
  EXPECT_EQ(net->QueriesReceived(0), 5);  // four pings and the info request

  // Without the ping flag no ping goes out and the info round trip is measured.
  p.query_flags = QueryInfo;
  doc->RunRefresh(p, doc->servers);
  EXPECT_EQ(net->QueriesReceived(0), 6);
  EXPECT_GT(s.svping, 0.0);
}

TEST_F(IntegrationTest, OneServerInformationBringsPlayersAndRules) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].players = {{"Vex", 12, 301.5f}, {"Ira", 4, 20.0f}};
  plan.servers[0].rules = {{"mp_timelimit", "20"}, {"sv_gravity", "800"}};
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = doc->AddServerByAddress("127.0.0.1", net->ServerPort(0));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->favorite);
  EXPECT_EQ(s->status, Done);
  EXPECT_FALSE(s->has_players);
  doc->RefreshOne(s);
  ASSERT_TRUE(s->has_players);
  ASSERT_TRUE(s->players[0] && s->players[1]);
  EXPECT_EQ(s->players[0]->name, "Vex");
  EXPECT_EQ(s->players[0]->time, 301);
  EXPECT_EQ(s->players[1]->frags, 4);
  EXPECT_EQ(s->rules.size(), 2u);

  // Refreshing a selection takes it out of the list for the run and puts it
  // back in front.
  CServerInfo* other = doc->AddServer("127.0.0.1", 9, false);
  ASSERT_EQ(doc->servers, other);
  s->name = "stale";
  doc->RefreshSelected({s});
  EXPECT_EQ(doc->servers, s);
  EXPECT_EQ(s->next, other);
  EXPECT_EQ(other->next, nullptr);
  EXPECT_EQ(s->name, plan.servers[0].name);
  EXPECT_EQ(other->status, Queued);  // not part of the run
}

TEST_F(IntegrationTest, OutOfDateIsHandledOncePerRun) {
  TestNetworkSpec plan;
  plan.master.out_of_date = true;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  for (int round = 0; round < 2; ++round) {
    CLoginDlg login(*doc, &masters);
    for (int i = 0; i < 5000 && login.Tick(); ++i) PumpSocketEvents(2);
    EXPECT_TRUE(login.Closed());
    EXPECT_TRUE(CLoginDlg::DirectoryStepDone());
    EXPECT_EQ(prompts.size(), 1u);  // "no" to the first question ends it
  }
  EXPECT_EQ(net->DirectoryRequestsReceived(), 2);
  EXPECT_FALSE(Launcher().run_updater);
}

TEST_F(IntegrationTest, DirectoryReplyAddsMastersAndLodestarServers) {
  TestNetworkSpec plan;
  plan.master.lodestar_servers = {{"127.0.0.9", 6001}};
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CLoginDlg login(*doc, &masters);
  for (int i = 0; i < 5000 && login.Tick(); ++i) PumpSocketEvents(2);
  EXPECT_TRUE(CLoginDlg::DirectoryStepDone());
  EXPECT_NE(std::find(masters.lodestar.begin(), masters.lodestar.end(), ListMasters::Entry{"127.0.0.9", 6001}),
            masters.lodestar.end());
  EXPECT_EQ(masters.masters.size(), 1u);  // the master lists itself: no duplicate
}

// A master that sends directory replies nobody asked for adds no masters.
TEST_F(IntegrationTest, UnaskedDirectoryRepliesAreIgnored) {
  TestNetworkSpec plan;
  plan.master.batch_size = 1;
  plan.master.directory_flood = 3;
  plan.servers.resize(3);
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  Fetch(*doc);
  EXPECT_EQ(doc->last_fetch_result, 0) << doc->status_text;  // the list came whole
  EXPECT_EQ(masters.masters.size(), 1u);
  EXPECT_FALSE(doc->directory_received);
}

// Masters gone wrong: the fetch ends on its own, keeps what they listed and
// says why in the status line.
TEST_F(IntegrationTest, MisbehavingMastersAreCutShort) {
  struct Case {
    int32_t stuck;
    bool endless;
    MasterListLimits limits;
    MasterListStop stop;
    int requests;  // list requests the master got
  } cases[] = {
      {1, false, {}, MasterListStop::kRepeatedSequence, 2},
      {0, true, {4096, 2500, 60.0}, MasterListStop::kServerLimit, 3},
      {0, true, {5, 50000, 60.0}, MasterListStop::kBatchLimit, 5},
  };
  for (const Case& c : cases) {
    TestNetworkSpec plan;
    plan.master.batch_size = 1000;
    plan.master.stuck_sequence = c.stuck;
    plan.master.endless = c.endless;
    plan.servers.resize(3);
    ASSERT_TRUE(StartNet(plan)) << net->Error();
    auto doc = MakeDoc();
    doc->master_limits = c.limits;
    Fetch(*doc);
    EXPECT_EQ(doc->last_fetch_result, 0);
    EXPECT_EQ(doc->last_fetch_stop, c.stop);
    EXPECT_EQ(net->ListRequestsReceived(), c.requests);
    EXPECT_NE(doc->status_text.find("Stopped receiving list from 127.0.0.1"), std::string::npos) << doc->status_text;
    int n = 0;
    for (CServerInfo* s = doc->servers; s; s = s->next) ++n;
    EXPECT_EQ(n, 3);  // a thousand copies each of three servers, unified
  }
}

TEST_F(IntegrationTest, AMasterThatNeverFinishesRunsOutOfTime) {
  TestNetworkSpec plan;
  plan.master.batch_size = 1;
  plan.master.endless = true;
  plan.servers.resize(2);
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  static double now = 0;
  SetBrowserClock([] { return now += 0.05; });
  auto doc = MakeDoc();
  doc->master_limits.seconds = 5.0;
  Fetch(*doc);
  EXPECT_EQ(doc->last_fetch_stop, MasterListStop::kTimeLimit);
  EXPECT_NE(doc->status_text.find("took too long"), std::string::npos) << doc->status_text;
  EXPECT_EQ(doc->servers ? (doc->servers->next ? 2 : 1) : 0, 2);
}

// A master that never answers: driven by a stepped clock instead of waiting.
double g_fake_now = 100.0;
double FakeNow() { return g_fake_now; }

TEST_F(IntegrationTest, SilentMastersEndTheFetchWithAMessage) {
  TestNetworkSpec plan;
  plan.master.silent = true;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  masters.masters.push_back({"", 27010});  // cannot be bound: skipped without any lookup
  SetBrowserClock(FakeNow);
  auto doc = MakeDoc();
  doc->AddServer("kept", 1, false);
  doc->StartMasterFetch();
  EXPECT_EQ(doc->servers, nullptr);  // set aside while the fetch runs
  int ticks = 0;
  for (; ticks < 100 && doc->MasterFetchActive(); ++ticks) {
    g_fake_now += 4.01;
    doc->TickMasterFetch();
  }
  EXPECT_FALSE(doc->MasterFetchActive());
  EXPECT_EQ(doc->status_text, "Couldn't get list of servers.");
  EXPECT_EQ(masters.cursor, 1);  // both masters were tried
  EXPECT_GE(ticks, 3);          // the silent one got its request and one resend
  ASSERT_TRUE(doc->servers);  // what was set aside comes back
  EXPECT_EQ(doc->servers->address, "kept");

  ListMasters none;
  DocOptions o;
  o.load_file = false;
  CNetGameDoc empty(o, &none);
  empty.StartMasterFetch();
  EXPECT_FALSE(empty.MasterFetchActive());
  EXPECT_EQ(empty.status_text, "Couldn't get list of servers.");
}

}  // namespace
}  // namespace kv::test
