// The browser's dialogs driven with synthetic input, against the test
// network and the substitute engine.
#include <SDL.h>

#include <functional>

#include "browser/filter_dlg.h"
#include "browser/login_dlg.h"
#include "browser/net_game_dlg.h"
#include "browser/player_info_dlg.h"
#include "browser/server_list_ctrl.h"
#include "content/messages.h"
#include "engine_fixture.h"
#include "platform/event_loop.h"
#include "platform/settings_store.h"
#include "platform/window.h"
#include "ui/check_box.h"
#include "ui/combo_box.h"
#include "ui/list_ctrl.h"
#include "ui/ui_hooks.h"

namespace kv::test {
namespace {

class VideoEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    MainWindow().Destroy();
    SDL_Quit();
  }
};
[[maybe_unused]] ::testing::Environment* const g_video = ::testing::AddGlobalTestEnvironment(new VideoEnvironment);

void PostAt(int x, int y, InputType type, int button = 1, int clicks = 1) {
  InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.button = button;
  e.clicks = clicks;
  PostInputEvent(e);
}

void PostClickAt(int x, int y, int button = 1, int clicks = 1) {
  PostAt(x, y, InputType::kMouseMove);
  PostAt(x, y, InputType::kMouseDown, button, clicks);
  PostAt(x, y, InputType::kMouseUp, button, clicks);
}

[[maybe_unused]] void PostClick(const CDialog& d, const Control& c, int button = 1, int clicks = 1) {
  PostClickAt(d.rect().x + c.rect().x + c.rect().w / 2, d.rect().y + c.rect().y + c.rect().h / 2, button, clicks);
}

void PostText(const std::string& text) {
  InputEvent e;
  e.type = InputType::kText;
  e.text = text;
  PostInputEvent(e);
}

void PostKey(int key) {
  InputEvent e;
  e.type = InputType::kKeyDown;
  e.key = key;
  PostInputEvent(e);
}

// A dialog whose idle ticks run a script: each step returns true when it is
// done and the next one may start. Bounded by time.
template <class Base>
class Scripted : public Base {
 public:
  template <class... Args>
  explicit Scripted(Args&&... args) : Base(std::forward<Args>(args)...) {}
  std::vector<std::function<bool(Scripted&)>> steps;
  size_t step = 0;
  double limit = 30.0;
  bool timed_out = false;

 protected:
  void IdleHook() override {
    Base::IdleHook();
    if (this->ended()) return;
    if (start_ == 0) start_ = SDL_GetTicks() / 1000.0 + 0.001;
    if (SDL_GetTicks() / 1000.0 - start_ > limit) {
      timed_out = true;
      this->EndDialog(99);
      return;
    }
    if (step < steps.size() && steps[step](*this)) ++step;
  }

 private:
  double start_ = 0;
};

class BrowserDialogsTest : public EngineJoinTest {
 protected:
  void SetUp() override {
    EngineJoinTest::SetUp();
    if (!ready_) return;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetFlyEnabled(false);
    ClearPostedEvents();
    CLoginDlg::ResetDirectoryStep();
    InstallPromptsForTest();
  }
  void TearDown() override {
    ClearPostedEvents();
    CDialog::SetOpenObserver(nullptr);
    EngineJoinTest::TearDown();
  }
  void InstallPromptsForTest() {
    // The password box is the real input dialog: the test types into it.
    SetTextPrompt([this](const std::string& message, bool hidden, std::string* text) {
      asked.push_back(message);
      if (passwords.empty()) return false;
      CInputDlgTyping(hidden);
      return AskWithDialog(message, hidden, text);
    });
  }
  // Types the next password into the input dialog when it opens.
  void CInputDlgTyping(bool) {
    std::string typed = passwords.front();
    passwords.erase(passwords.begin());
    CDialog::SetOpenObserver([typed](CDialog&) {
      PostText(typed);
      PostKey(kKeyEnter);
      CDialog::SetOpenObserver(nullptr);
    });
  }
  static bool AskWithDialog(const std::string& message, bool hidden, std::string* text);

  static bool Listed(CNetGameDlg& d, int count) { return d.list() && d.list()->count() == count; }
  static int RowOf(CNetGameDlg& d, const std::string& name) {
    for (int i = 0; i < d.list()->count(); ++i)
      if (d.list()->Server(i)->name == name) return i;
    return -1;
  }
  // Double-clicks a row of the list.
  static void DoubleClickRow(CNetGameDlg& d, int row) {
    CODKVListCtrl* list = d.list();
    list->EnsureVisible(row);
    const Rect area = list->RowsArea();
    const int y = d.rect().y + area.y + (row - list->first_visible()) * list->row_height() + list->row_height() / 2;
    const int x = d.rect().x + area.x + 150;
    PostClickAt(x, y, 1, 1);
    PostClickAt(x, y, 1, 2);
  }
};

}  // namespace
}  // namespace kv::test

#include "ui/input_dlg.h"

namespace kv::test {
namespace {

bool BrowserDialogsTest::AskWithDialog(const std::string& message, bool hidden, std::string* text) {
  CInputDlg input(CDialog::Stack().empty() ? nullptr : CDialog::Stack().back());
  input.SetMessage(message);
  input.SetHiddenInput(hidden);
  if (input.DoModal() != kIdOk) return false;
  *text = input.text();
  return true;
}

TestNetworkSpec DemoNetwork() {
  TestNetworkSpec plan;
  plan.servers.resize(4);
  plan.servers[0].name = "Harbor Nights";
  plan.servers[0].players = {{"Vex", 21, 1204.5f}};
  plan.servers[0].rules = {{"mp_timelimit", "20"}};
  plan.servers[1].name = "Quarry Pit";
  plan.servers[1].password = true;
  plan.servers[1].map = "quarry";
  plan.servers[2].name = "Old Fort";
  plan.servers[2].protocol = 46;
  plan.servers[3].name = "Stonewall";
  plan.servers[3].dir = "tessaly";
  return plan;
}

TEST_F(BrowserDialogsTest, FirstLookFetchesAndListsTheServersOfThisGame) {
  ASSERT_TRUE(StartNet(DemoNetwork())) << net->Error();
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [](auto& d) {
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out) << dlg.status_text() << " / " << dlg.totals_text();
  EXPECT_EQ(dlg.totals_text(), FormatText(524, {3LL, 1LL}));
  EXPECT_GE(net->DirectoryRequestsReceived(), 1);
  EXPECT_TRUE(CLoginDlg::DirectoryStepDone());
}

}  // namespace
}  // namespace kv::test
