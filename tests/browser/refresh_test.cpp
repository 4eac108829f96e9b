// The scheduler's timing rules, driven by a stepped clock against a peer
// that never answers.
#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "browser_fixture.h"
#include "content/text_table.h"
#include "platform/async_socket.h"

#include <algorithm>
#include <fstream>

namespace kv::test {
namespace {

double g_now = 50.0;
double SteppedNow() { return g_now; }

class RefreshTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    SetBrowserClock(SteppedNow);
    ASSERT_TRUE(silent.Create(0, 0));  // bound, never read
    DocOptions o;
    o.load_file = false;
    doc = std::make_unique<CNetGameDoc>(o);
    for (int i = 0; i < 3; ++i) doc->AddServer("127.0.0.1", silent.LocalPort(), true);
  }
  RefreshParams Params(int limit, int retries, double timeout) {
    RefreshParams p;
    p.socket_limit = limit;
    p.retries = retries;
    p.timeout = timeout;
    p.query_flags = QueryInfo;
    return p;
  }
  CAsyncSocket silent;
  std::unique_ptr<CNetGameDoc> doc;
};

TEST_F(RefreshTest, RetriesThenNoResponse) {
  // What an earlier answer said is not shown for a server that went quiet.
  doc->servers->svping = 0.040;
  doc->servers->currentplayers = 3;
  CRefreshDlg dlg(Params(10, 2, 2.0), doc->servers);
  EXPECT_TRUE(dlg.Tick());  // socket, bind, no ping series
  EXPECT_TRUE(dlg.Tick());  // info request
  for (CServerInfo* s = doc->servers; s; s = s->next) EXPECT_EQ(s->status, InfoSent);
  int ticks = 0;
  while (ticks++ < 20) {
    g_now += 2.0;
    SetLastReplyTime(static_cast<float>(g_now));  // keep the idle limit out of the way
    if (!dlg.Tick()) break;
  }
  EXPECT_EQ(dlg.InfoResends(), 6);  // two per server
  for (CServerInfo* s = doc->servers; s; s = s->next) {
    EXPECT_EQ(s->status, Idle);
    EXPECT_TRUE(s->noresponse);
    EXPECT_FALSE(s->socket);
    EXPECT_EQ(s->svping, 0.0);
    EXPECT_EQ(s->currentplayers, 0);
  }
}

// The list hears of each record as the run is done with it, with the
// record's final values (its row can move at once).
TEST_F(RefreshTest, EachRecordTheRunIsDoneWithIsReportedOnce) {
  struct Host : BrowserHost {
    std::vector<CServerInfo*> changed;
    bool final_values = true;
    void ServerChanged(CServerInfo& s) override {
      changed.push_back(&s);
      final_values = final_values && s.status == Idle && s.noresponse;
    }
  } host;
  CRefreshDlg dlg(Params(10, 1, 2.0), doc->servers, &host);
  for (int ticks = 0; ticks < 20; ++ticks) {
    g_now += 2.0;
    SetLastReplyTime(static_cast<float>(g_now));
    if (!dlg.Tick()) break;
  }
  std::vector<CServerInfo*> all;
  for (CServerInfo* s = doc->servers; s; s = s->next) all.push_back(s);
  std::sort(host.changed.begin(), host.changed.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(host.changed, all);
  EXPECT_TRUE(host.final_values);
}

// The idle limit ends a run before the retries are used up; the records
// still waiting end as the retries would have ended them, never half-asked.
TEST_F(RefreshTest, IdleLimitEndsARunWithSpareSocketsAndEveryRecordFinished) {
  RefreshParams p = Params(10, 3, 100.0);
  CRefreshDlg dlg(p, doc->servers);
  EXPECT_TRUE(dlg.Tick());
  EXPECT_TRUE(dlg.Tick());
  doc->servers->status = PlayersSent;  // as if its info had been answered
  g_now += 7.4;
  EXPECT_TRUE(dlg.Tick());
  g_now += 0.2;
  EXPECT_FALSE(dlg.Tick());
  EXPECT_EQ(doc->servers->status, Done);
  EXPECT_FALSE(doc->servers->noresponse);
  for (CServerInfo* s = doc->servers->next; s; s = s->next) {
    EXPECT_EQ(s->status, Idle);
    EXPECT_TRUE(s->noresponse);
  }
  for (CServerInfo* s = doc->servers; s; s = s->next) EXPECT_FALSE(s->socket);
  EXPECT_EQ(dlg.OpenSockets(), 0);
}

// Sockets go to waiting servers in list order, one as each frees.
TEST_F(RefreshTest, WaitingServersGetSocketsInListOrder) {
  for (int i = 0; i < 5; ++i) doc->AddServer("127.0.0.1", silent.LocalPort(), true);
  std::vector<CServerInfo*> order;
  for (CServerInfo* s = doc->servers; s; s = s->next) order.push_back(s);
  CRefreshDlg dlg(Params(2, 0, 1.0), doc->servers);
  std::vector<CServerInfo*> started;
  for (int i = 0; i < 40 && dlg.Tick(); ++i) {
    for (CServerInfo* s : order)
      if (s->socket && std::find(started.begin(), started.end(), s) == started.end()) started.push_back(s);
    EXPECT_LE(dlg.OpenSockets(), 2);
    g_now += 0.6;
    SetLastReplyTime(static_cast<float>(g_now));
  }
  EXPECT_EQ(started, order);
  for (CServerInfo* s : order) EXPECT_TRUE(s->noresponse);
}

TEST_F(RefreshTest, WaitingServersNeverTimeOutAndAFullRunGoesOn) {
  CRefreshDlg dlg(Params(1, 0, 1.0), doc->servers);
  EXPECT_TRUE(dlg.Tick());
  EXPECT_EQ(dlg.OpenSockets(), 1);
  g_now += 30.0;  // far past the idle limit: all sockets busy, so the run goes on
  EXPECT_TRUE(dlg.Tick());
  int queued = 0;
  for (CServerInfo* s = doc->servers; s; s = s->next) queued += s->status == Queued;
  EXPECT_EQ(queued, 2);
  for (int i = 0; i < 10 && dlg.Tick(); ++i) {
    g_now += 1.5;
    SetLastReplyTime(static_cast<float>(g_now));
    EXPECT_LE(dlg.OpenSockets(), 1);
  }
  for (CServerInfo* s = doc->servers; s; s = s->next) EXPECT_TRUE(s->noresponse);
}

TEST_F(RefreshTest, ProgressLinesShowTheElapsedTimeAndTheActiveCount) {
  const auto texts = dir_ / "texts.lst";
  std::ofstream(texts) << "518 \"%.1f s\"\n552 \"%i active\"\n";
  ASSERT_TRUE(LoadResourceTexts(texts.string()));
  CRefreshDlg dlg(Params(10, 2, 2.0), doc->servers);
  EXPECT_TRUE(dlg.Tick());
  EXPECT_EQ(dlg.ElapsedLine(), "");  // nothing at 0
  EXPECT_EQ(dlg.CountLine(), "");    // no server active yet
  g_now += 0.3;
  EXPECT_TRUE(dlg.Tick());
  EXPECT_EQ(dlg.ElapsedLine(), "0.3 s");
  EXPECT_EQ(dlg.CountLine(), "3 active");
  g_now += 0.05;  // within 0.1 s: the lines stay
  EXPECT_TRUE(dlg.Tick());
  EXPECT_EQ(dlg.ElapsedLine(), "0.3 s");
  FreeTextTables();
}

}  // namespace
}  // namespace kv::test
