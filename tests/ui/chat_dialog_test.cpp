// The chat rooms dialog as a player meets it: the panel enters the lobby,
// typed lines go out, other people's lines and arrivals come in, and the
// rooms dialog lists the rooms with their users.
#include <fstream>
#include <sstream>

#include "online/chat_dlg.h"
#include "online/chat_fixture.h"
#include "online/chat_pane.h"
#include "online/chat_rooms_dlg.h"
#include "test_network.h"
#include "ui/borderless_edit.h"
#include "ui/chat_edit.h"
#include "ui/list_box.h"
#include "ui/list_ctrl.h"
#include "ui/ui_hooks.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

class ChatDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::stringstream texts;
    texts << std::ifstream(KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst").rdbuf();
    UseTexts(texts.str());
    SetOnlineDiagnosticSink([](const std::string&) {});
    TestNetworkSpec plan;
    plan.master.enabled = false;
    plan.directory.enabled = true;
    TestChatRoomSpec lobby, tactics;
    lobby.name = "Lobby";
    tactics.name = "Tactics";
    plan.chat.rooms = {lobby, tactics};
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start()) << net_->Error();
    lists_.Add(ServerListKind::kDirectory, "127.0.0.1", net_->DirectoryPort());
  }
  void TearDown() override {
    SetOnlineDiagnosticSink({});
    net_.reset();
    UiTest::TearDown();
  }
  static std::vector<std::string> Lines(const CODChatEdit& pane) {
    std::vector<std::string> out;
    for (int i = 0; i < pane.count(); ++i) {
      const ChatDisplayLine& l = pane.line(i);
      out.push_back(l.has_label ? l.label + " " + l.text : l.text);
    }
    return out;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::unique_ptr<TestNetwork> net_;
  ServerLists lists_;
};

TEST_F(ChatDialogTest, PlayerMeetsSomebodyInTheLobby) {
  TestClient bob("Bob", net_->DirectoryPort());
  ASSERT_EQ(bob->EnterChat(), 1);
  CChatDlg dlg(nullptr, lists_, [] { return std::string("Vex"); });
  OnOpen([&](CDialog& d) {
    if (&d != &dlg) return;
    PostText("hello from Vex");
    PostKey(kKeyEnter);
  });
  bool answered = false;
  const double deadline = MonotonicSeconds() + 10;
  SetBackgroundStep([&] {
    bob->Poll();
    if (!answered && bob.panel.ShowsUser("Vex")) answered = bob->ProcessTypedLine("/me waves at Vex");
    CKVChatPane* pane = dlg.pane();
    const bool done = pane && Has(Lines(*pane->text_pane()), "Bob waves at Vex") && bob.panel.Saw("<Vex> hello from Vex");
    if (done || MonotonicSeconds() > deadline) dlg.EndDialog(kIdOk);
    return 0;
  });
  dlg.DoModal();
  SetBackgroundStep(nullptr);

  CKVChatPane* pane = dlg.pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->title(), "Lobby");
  const std::vector<std::string> lines = Lines(*pane->text_pane());
  EXPECT_EQ(lines.front(), "Korvane Chat");
  EXPECT_TRUE(Has(lines, "<Vex> hello from Vex")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "Bob waves at Vex")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(bob.panel.Saw("<Vex> hello from Vex"));
  EXPECT_EQ(pane->input()->text(), "") << "a sent line leaves the input";
  CODListBox* users = pane->user_list();
  EXPECT_NE(users->FindText("Vex"), -1);
  EXPECT_NE(users->FindText("Bob"), -1);
}

TEST_F(ChatDialogTest, RoomsDialogListsTheRoomsAndJoinsOne) {
  TestClient bob("Bob", net_->DirectoryPort());
  ASSERT_EQ(bob->EnterChat(), 1);
  CChatDlg dlg(nullptr, lists_, [] { return std::string("Vex"); });
  std::vector<std::string> rows;
  OnOpen([&](CDialog& d) {
    if (&d == &dlg) {
      PostClick(d, *d.Item(kIdChatRooms));
      return;
    }
    if (auto* rooms = dynamic_cast<CChatRoomsDlg*>(&d)) {
      for (CChatRoom* r : rooms->rows()) rows.push_back(std::string(r->name) + " " + std::to_string(r->users));
      rooms->list()->Select(1);
      PostClick(d, *d.Item(kIdOk));
    }
  });
  const double deadline = MonotonicSeconds() + 10;
  SetBackgroundStep([&] {
    CKVChatPane* pane = dlg.pane();
    if ((pane && pane->title() == "Tactics") || MonotonicSeconds() > deadline) dlg.EndDialog(kIdOk);
    return 0;
  });
  dlg.DoModal();
  SetBackgroundStep(nullptr);
  EXPECT_EQ(rows, (std::vector<std::string>{"Lobby 2", "Tactics 0"}));
  EXPECT_EQ(dlg.pane()->title(), "Tactics");
  EXPECT_TRUE(Has(Lines(*dlg.pane()->text_pane()), "Entering room Tactics"));
}

TEST_F(ChatDialogTest, CreateRoomRefusesPasswordsThatCouldBendACommandLine) {
  CChatDlg dlg(nullptr, lists_, [] { return std::string("Vex"); });
  bool created_asked = false;
  OnOpen([&](CDialog& d) {
    if (&d == &dlg) {
      PostClick(d, *d.Item(kIdChatRooms));
    } else if (dynamic_cast<CChatRoomsDlg*>(&d)) {
      PostClick(d, *d.Item(CChatRoomsDlg::kIdCreate));
    } else if (auto* create = dynamic_cast<CCreateRoomDlg*>(&d)) {
      created_asked = true;
      PostText("Den");
      PostKey(kKeyTab);
      PostText("two words");
      PostKey(kKeyEnter);
      (void)create;
    }
  });
  prompt_answer_ = kIdOk;
  const std::string refusal =
      "The room password may have at most 31 characters and no blanks, quotes or control characters.";
  const double deadline = MonotonicSeconds() + 10;
  SetBackgroundStep([&] {
    if (Has(prompts_, refusal) || MonotonicSeconds() > deadline) {
      for (CDialog* d : CDialog::Stack())
        if (d != &dlg) d->EndDialog(kIdCancel);
      dlg.EndDialog(kIdOk);
    }
    return 0;
  });
  dlg.DoModal();
  SetBackgroundStep(nullptr);
  EXPECT_TRUE(created_asked);
  EXPECT_EQ(std::count(prompts_.begin(), prompts_.end(), refusal), 1) << ::testing::PrintToString(prompts_);
  EXPECT_EQ(net_->RoomsStarted(), 0);
}

}  // namespace
}  // namespace kv::test
