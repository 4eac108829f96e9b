// The directory popup's walk over the masters, driven by a stepped clock.
#include "browser/login_dlg.h"
#include "browser/net_game_doc.h"
#include "browser_fixture.h"
#include "platform/async_socket.h"
#include "test_network.h"

namespace kv::test {
namespace {

// Carries over from one test to the next, so the tests work with differences and not with absolute
// times.
double g_now = 10.0;
double SteppedNow() { return g_now; }

class LoginTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    SetBrowserClock(SteppedNow);
    DocOptions o;
    o.load_file = false;
    doc = std::make_unique<CNetGameDoc>(o, &masters);
  }
  // Declared before doc, which is built with its address, so doc is destroyed first.
  ListMasters masters;
  std::unique_ptr<CNetGameDoc> doc;
};

TEST_F(LoginTest, SilentMastersAreRetriedThenPassedOver) {
  TestNetworkSpec plan;
  plan.master.silent = true;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  // Both entries name the same silent port, so the status text can't tell them apart; the cursor
  // can.
  masters.masters = {{"127.0.0.1", net.MasterPort()}, {"127.0.0.1", net.MasterPort()}};
  CLoginDlg login(*doc, &masters);
  ASSERT_TRUE(login.Tick());
  EXPECT_EQ(login.StatusLine(), "Requesting server data from 127.0.0.1:" + std::to_string(net.MasterPort()) + ".");
  g_now += 1.0;
  ASSERT_TRUE(login.Tick());
  // One second of a four-second wait is gone, which leaves 3.0.
  EXPECT_EQ(login.CountdownLine(), "3.0 s. remaining");
  // Now 4.5 s after the request, past the wait, so the same master is asked once more.
  g_now += 3.5;
  ASSERT_TRUE(login.Tick());
  EXPECT_EQ(login.StatusLine().rfind("Retrying request from", 0), 0u);
  g_now += 4.5;
  ASSERT_TRUE(login.Tick());  // tries used up: on to the second master
  EXPECT_EQ(masters.cursor, 1);
  // The second master uses up its tries too, and Tick then returns false; the bound of 10 keeps a
  // failure from looping forever.
  for (int i = 0; i < 10 && login.Tick(); ++i) g_now += 4.5;
  EXPECT_TRUE(login.Closed());
  EXPECT_FALSE(CLoginDlg::DirectoryStepDone());  // shows again next time
}

TEST_F(LoginTest, CancelClosesWithoutCompletingAndNoMasterClosesAtOnce) {
  masters.masters = {{"127.0.0.1", 9}};
  CLoginDlg login(*doc, &masters);
  login.Cancel();
  EXPECT_FALSE(login.Tick());
  EXPECT_FALSE(CLoginDlg::DirectoryStepDone());

  ListMasters none;
  CLoginDlg empty(*doc, &none);
  EXPECT_TRUE(empty.Closed());
  EXPECT_FALSE(empty.Tick());
}

TEST_F(LoginTest, AnsweringMasterCompletesTheStep) {
  TestNetworkSpec plan;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  masters.masters = {{"127.0.0.1", net.MasterPort()}};
  CLoginDlg login(*doc, &masters);
  // The clock stands still here, so no wait can run out: the loop ends on the answer or after 500
  // passes.
  for (int i = 0; i < 500 && login.Tick(); ++i) PumpSocketEvents(5);
  EXPECT_TRUE(login.Closed());
  EXPECT_TRUE(CLoginDlg::DirectoryStepDone());
  EXPECT_EQ(login.StatusLine(), "Login successful.");
}

}  // namespace
}  // namespace kv::test
