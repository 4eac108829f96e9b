// The chat rooms as a player meets them: the internet games dialog in
// chat-room mode (opened by the multiplayer dialog's Chat button, the mode
// switch or "-opendialog chat") enters the lobby, typed lines go out, other
// people's lines and arrivals come in, the rooms dialog lists the rooms with
// their users, and the dialog's Find button finds a player in another room.
#include <fstream>
#include <sstream>

#include "browser/browser_ui.h"
#include "browser/login_dlg.h"
#include "browser/multi_select_dlg.h"
#include "browser/net_game_dlg.h"
#include "browser/server_list_ctrl.h"
#include "browser/player_config.h"
#include "online/chat_fixture.h"
#include "online/chat_pane.h"
#include "online/chat_rooms_dlg.h"
#include "hosting/create_server_dlg.h"
#include "platform/timers.h"
#include "shell/chat_wiring.h"
#include "shell/hosting_wiring.h"
#include "test_network.h"
#include "ui/borderless_edit.h"
#include "ui/chat_edit.h"
#include "ui/input_dlg.h"
#include "ui/list_box.h"
#include "ui/list_ctrl.h"
#include "ui/named_dialogs.h"
#include "ui/ui_hooks.h"
#include "ui/wait_dlg.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

// The internet games dialog with a script run on each of its idle ticks;
// the script returns true to close it. Bounded by time.
class ChatModeDlg : public CNetGameDlg {
 public:
  // The script gets the dialog itself, so that it can look at its controls and post input to them.
  explicit ChatModeDlg(std::function<bool(ChatModeDlg&)> script, CDialog* parent = nullptr,
                       Mode mode = Mode::kChatRooms)
      : CNetGameDlg(parent, mode), script_(std::move(script)) {}
  // May be null: InRoom and Lines both check for that, and the scripts use the pane directly only
  // after InRoom has found one.
  CKVChatPane* pane() const { return ChatPaneOf(chat_rooms()); }
  bool timed_out = false;

 protected:
  // The base hook runs first, so the script sees the dialog after its own work for this tick. That
  // work may already have ended the dialog; a second EndDialog must not follow it. The deadline is
  // tested before the script, so a condition first met on a tick after the 15 seconds still counts
  // as a time-out.
  void IdleHook() override {
    CNetGameDlg::IdleHook();
    if (ended()) return;
    if (MonotonicSeconds() > deadline_) {
      timed_out = true;
      EndDialog(kIdCancel);
    } else if (script_(*this)) {
      EndDialog(kIdOk);
    }
  }

 private:
  std::function<bool(ChatModeDlg&)> script_;
  // The clock starts when the object is built, not at DoModal, so work done between the two uses
  // up part of the 15 seconds.
  double deadline_ = MonotonicSeconds() + 15;
};

class ChatDialogTest : public UiTest {
 protected:
  // The network has to be running before its directory port can go into the server list, and the
  // list has to be filled before a dialog opens. A failed start stops SetUp; Google Test then
  // skips the test body but still runs TearDown.
  void SetUp() override {
    UiTest::SetUp();
    std::stringstream texts;
    texts << std::ifstream(KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst").rdbuf();
    UseTexts(texts.str());
    SetOnlineDiagnosticSink([](const std::string&) {});
    TestNetworkSpec plan;
    plan.master.enabled = false;
    plan.directory.enabled = true;
    TestChatRoomConfig lobby, tactics;
    lobby.name = "Lobby";
    tactics.name = "Tactics";
    // The tests count on this order: Lobby is row 0 and the room that a player enters first,
    // Tactics is row 1.
    plan.chat.rooms = {lobby, tactics};
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start()) << net_->Error();
    // The launcher's own comm list: no masters (the directory popup closes
    // at once), the test directory.
    TheServerLists().Clear();
    TheServerLists().SetChatServer(ServerEntry{});
    TheServerLists().Add(ServerListKind::kDirectory, "127.0.0.1", net_->DirectoryPort());
    CLoginDlg::ResetDirectoryStep();
    PlayerConfigAccess access;
    access.name = [] { return std::string("Vex"); };
    SetPlayerConfigAccess(access);
    WireChatDialogs();
  }
  // Undoes the process-wide hooks and lists before the network goes, so that the next test does
  // not start with a port nobody listens on. Test clients are locals of the test body and are gone
  // by now.
  void TearDown() override {
    SetChatRoomPaneFactory(nullptr);
    SetPlayerConfigAccess({});
    TheServerLists().Clear();
    TheServerLists().SetChatServer(ServerEntry{});
    SetOnlineDiagnosticSink({});
    net_.reset();
    UiTest::TearDown();
  }
  // Joins label and text with one blank: label "<Vex>" and text "hello" become "<Vex> hello". A
  // null pane gives an empty list, so a script may ask before there is a pane.
  static std::vector<std::string> Lines(const CKVChatPane* pane) {
    std::vector<std::string> out;
    if (!pane) return out;
    const CODChatEdit& text = *pane->text_pane();
    for (int i = 0; i < text.count(); ++i) {
      const ChatDisplayLine& l = text.line(i);
      out.push_back(l.has_label ? l.label + " " + l.text : l.text);
    }
    return out;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The pane is open and logged in to `room`.
  static bool InRoom(const ChatModeDlg& d, const std::string& room) {
    // Visible and connected are separate questions: the mode switch hides the pane while its
    // client stays connected. The order of the checks keeps a missing pane or client from being
    // used.
    CKVChatPane* p = d.pane();
    return p && p->visible() && p->client() && p->client()->connected() && p->title() == room;
  }

  std::unique_ptr<TestNetwork> net_;
};

// The script runs both sides: the dialog's ticks carry the player, and Bob moves on only when he
// is polled here. Nothing is waited for inside the script; a condition that does not hold yet is
// simply tried again on the next tick.
TEST_F(ChatDialogTest, PlayerMeetsSomebodyInTheLobby) {
  TestClient bob("Bob", net_->DirectoryPort());
  ASSERT_EQ(bob->EnterChat(), 1);
  bool typed = false, answered = false;
  ChatModeDlg dlg([&](ChatModeDlg& d) {
    bob->Poll();
    // The latch sends the line once, since later ticks find the room still open. Text and Enter
    // are posted without naming a control, so the chat input must hold the focus by then.
    if (!typed && InRoom(d, "Lobby")) {
      typed = true;
      PostText("hello from Vex");
      PostKey(kKeyEnter);
    }
    // The latch takes the command's own result, so a line that was not accepted is tried again on
    // the next tick. It arrives as "Bob waves at Vex", with the sender's name in place of /me.
    if (!answered && bob.panel.ShowsUser("Vex")) answered = bob->ProcessTypedLine("/me waves at Vex");
    // The player's own line reaches the pane as the room's echo, which may
    // come after Bob has it.
    const std::vector<std::string> lines = Lines(d.pane());
    return Has(lines, "Bob waves at Vex") && Has(lines, "<Vex> hello from Vex") && bob.panel.Saw("<Vex> hello from Vex");
  });
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << ::testing::PrintToString(Lines(dlg.pane()));

  CKVChatPane* pane = dlg.pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(dlg.mode(), CNetGameDlg::Mode::kChatRooms);
  EXPECT_EQ(pane->title(), "Lobby");
  const std::vector<std::string> lines = Lines(pane);
  EXPECT_EQ(lines.front(), "Korvane Chat");
  EXPECT_TRUE(Has(lines, "<Vex> hello from Vex")) << ::testing::PrintToString(lines);
  EXPECT_EQ(pane->input()->text(), "") << "a sent line leaves the input";
  CODListBox* users = pane->user_list();
  EXPECT_NE(users->FindText("Vex"), -1);
  EXPECT_NE(users->FindText("Bob"), -1);
  EXPECT_FALSE(dlg.list()->visible()) << "the server list makes way for the chat";
}

// Entering chat with a directory that never answers: a wait window with
// Cancel comes up over the dialog, and Cancel ends the fetch at once.
TEST_F(ChatDialogTest, ASilentDirectoryShowsAWaitWindowThatCancels) {
  TestNetworkSpec plan;
  plan.master.enabled = false;
  plan.directory.enabled = true;
  plan.directory.silent = true;
  // This second network takes the place of the fixture's in the server list; net_ keeps running,
  // but the directory list no longer names it.
  TestNetwork silent(plan);
  ASSERT_TRUE(silent.Start()) << silent.Error();
  TheServerLists().Clear();
  TheServerLists().Add(ServerListKind::kDirectory, "127.0.0.1", silent.DirectoryPort());
  int waits = 0;
  OnOpen([&](CDialog& d) {
    if (auto* wait = dynamic_cast<CWaitDlg*>(&d)) {
      ++waits;
      wait->EndDialog(kIdCancel);  // as the Cancel button does
    }
  });
  // Without the Cancel the fetch alone would outlast the dialog's 15 s.
  ChatModeDlg dlg([&](ChatModeDlg& d) { return Has(Lines(d.pane()), "A chat server listed no rooms."); });
  dlg.DoModal();
  OnOpen(nullptr);
  ASSERT_FALSE(dlg.timed_out) << ::testing::PrintToString(Lines(dlg.pane()));
  EXPECT_EQ(waits, 1);
}

TEST_F(ChatDialogTest, ModeSwitchLeavesTheConnectionAndComesBackToIt) {
  TestClient bob("Bob", net_->DirectoryPort());
  ASSERT_EQ(bob->EnterChat(), 1);
  // Phase 0 waits for the server list, 1 for the Lobby, 2 for the server list with the pane
  // hidden, 3 for the Lobby again, and 4 for the dialog to end. The script never returns true, so
  // the dialog closes by Done or by the deadline, and the phase printed on failure tells which
  // step hung.
  int phase = 0;
  int find_beside_list = -1;
  ChatModeDlg dlg(
      [&](ChatModeDlg& d) {
        bob->Poll();
        const int find_y = d.Item(CNetGameDlg::kIdFind)->rect().y;
        switch (phase) {
          case 0:  // server list first
            if (d.list()->visible()) {
              find_beside_list = find_y;
              PostClick(d, *d.Item(CNetGameDlg::kIdModeSwitch));
              phase = 1;
            }
            return false;
          case 1:
            if (InRoom(d, "Lobby")) {
              // Find stands right above the mode button, in Create Server's place.
              EXPECT_EQ(find_y, d.Item(CNetGameDlg::kIdCreate)->rect().y);
              EXPECT_GT(find_y, find_beside_list);
              PostClick(d, *d.Item(CNetGameDlg::kIdModeSwitch));
              phase = 2;
            }
            return false;
          case 2:
            // The pane needs no null check here: phase 1 was left only after InRoom had found one.
            if (d.mode() == CNetGameDlg::Mode::kServers && !d.pane()->visible()) {
              EXPECT_EQ(find_y, find_beside_list) << "back in its place beside the list";
              EXPECT_TRUE(d.pane()->client()->connected()) << "the room is kept behind the server list";
              EXPECT_TRUE(d.list()->visible());
              PostClick(d, *d.Item(CNetGameDlg::kIdModeSwitch));
              phase = 3;
            }
            return false;
          case 3:
            // A count of one means that the greeting stands alone; the check after DoModal spells
            // out which line it is.
            if (InRoom(d, "Lobby") && d.pane()->text_pane()->count() == 1) {
              PostClick(d, *d.Item(CNetGameDlg::kIdDone));
              phase = 4;
            }
            return false;
          default:
            return false;
        }
      },
      nullptr, CNetGameDlg::Mode::kServers);
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out) << phase;
  EXPECT_EQ(phase, 4);
  EXPECT_EQ(Lines(dlg.pane()), std::vector<std::string>{"Korvane Chat"}) << "the pane opens afresh";
  // Bob has not been polled since the script's last tick, so his panel still shows Vex. The
  // departure reaches him in PumpUntil, which is why these two checks must stay in this order.
  EXPECT_TRUE(bob.panel.ShowsUser("Vex"));
  EXPECT_TRUE(PumpUntil({&bob}, [&] { return !bob.panel.ShowsUser("Vex"); })) << "closing the dialog leaves the room";
}

TEST_F(ChatDialogTest, RoomsDialogListsTheRoomsAndJoinsOne) {
  TestClient bob("Bob", net_->DirectoryPort());
  ASSERT_EQ(bob->EnterChat(), 1);
  std::vector<std::string> rows;
  bool clicked = false;
  OnOpen([&](CDialog& d) {
    if (auto* rooms = dynamic_cast<CChatRoomsDlg*>(&d)) {
      // Lobby counts 2 because Bob and Vex are both in it by now, and nobody is in Tactics. Row 1,
      // selected next, is Tactics.
      for (CChatRoom* r : rooms->rows()) rows.push_back(std::string(r->name) + " " + std::to_string(r->users));
      rooms->list()->Select(1);
      PostClick(d, *d.Item(kIdOk));
    }
  });
  ChatModeDlg dlg([&](ChatModeDlg& d) {
    bob->Poll();
    if (!clicked && InRoom(d, "Lobby")) {
      clicked = true;
      PostClick(d, *d.Item(kIdChatRooms));
    }
    return InRoom(d, "Tactics");
  });
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out);
  EXPECT_EQ(rows, (std::vector<std::string>{"Lobby 2", "Tactics 0"}));
  EXPECT_EQ(dlg.pane()->title(), "Tactics");
  EXPECT_TRUE(Has(Lines(dlg.pane()), "Entering room Tactics"));
}

TEST_F(ChatDialogTest, FindButtonFindsAPlayerInAnotherRoom) {
  TestClient bob("Bob", net_->DirectoryPort());
  // Bob fetches the room list and then joins by name. He goes to Tactics and not the Lobby, so the
  // player's own user list cannot answer the search.
  ASSERT_EQ(bob->FetchRoomList(), 1);
  ASSERT_EQ(bob->JoinRoomByName("Tactics"), 1);
  int asked = 0;
  OnOpen([&](CDialog& d) {
    if (dynamic_cast<CInputDlg*>(&d)) {
      ++asked;
      PostText("Bob");
      PostKey(kKeyEnter);
    }
  });
  bool clicked = false;
  ChatModeDlg dlg([&](ChatModeDlg& d) {
    bob->Poll();
    if (!clicked && InRoom(d, "Lobby")) {
      clicked = true;
      PostClick(d, *d.Item(CNetGameDlg::kIdFind));
    }
    return Has(Lines(d.pane()), "Bob is in the room Tactics.");
  });
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out) << ::testing::PrintToString(Lines(dlg.pane()));
  EXPECT_EQ(asked, 1) << "one question: the player's name";
  EXPECT_EQ(dlg.pane()->user_list()->FindText("Bob"), -1);
}

// The hook works its way up from the rooms dialog to the create-room dialog by posting input as
// each one opens. The blank in "two words" is what gets the password refused, and no room server
// may have been started by then.
TEST_F(ChatDialogTest, CreateRoomRefusesPasswordsThatCouldBendACommandLine) {
  bool created_asked = false, clicked = false;
  OnOpen([&](CDialog& d) {
    if (dynamic_cast<CChatRoomsDlg*>(&d)) {
      PostClick(d, *d.Item(CChatRoomsDlg::kIdCreate));
    } else if (dynamic_cast<CCreateRoomDlg*>(&d)) {
      created_asked = true;
      PostText("Den");
      PostKey(kKeyTab);
      PostText("two words");
      PostKey(kKeyEnter);
    }
  });
  prompt_answer_ = kIdOk;
  const std::string refusal =
      "The room password may have at most 31 characters and no blanks, quotes or control characters.";
  // The rooms and create-room dialogs run their own loops: the refusal ends them.
  SetBackgroundStep([&] {
    // The chat dialog is spared, because its script has to see the same refusal and end it with
    // OK; a Cancel from here would skip that step.
    if (Has(prompts_, refusal))
      for (CDialog* d : CDialog::Stack())
        if (!dynamic_cast<CNetGameDlg*>(d)) d->EndDialog(kIdCancel);
    return 0;
  });
  ChatModeDlg dlg([&](ChatModeDlg& d) {
    if (!clicked && InRoom(d, "Lobby")) {
      clicked = true;
      PostClick(d, *d.Item(kIdChatRooms));
    }
    return Has(prompts_, refusal);
  });
  dlg.DoModal();
  SetBackgroundStep(nullptr);
  EXPECT_FALSE(dlg.timed_out);
  EXPECT_TRUE(created_asked);
  EXPECT_EQ(std::count(prompts_.begin(), prompts_.end(), refusal), 1) << ::testing::PrintToString(prompts_);
  EXPECT_EQ(net_->RoomsStarted(), 0);
}

TEST_F(ChatDialogTest, TheRoomIsFollowedBehindTheCreateServerDialog) {
  WireHostingDialogs();
  int phase = 0;
  bool create_opened = false, seen_behind = false;
  std::unique_ptr<TestClient> carl;
  // Only the address matters: it is the key under which the timer is set and killed.
  const int timer_owner = 0;
  auto knows_carl = [](const CKVChatPane* pane) {
    if (!pane || !pane->client()) return false;
    for (const CChatUser* u = pane->client()->users().First(); u; u = u->next.get())
      if (std::string(u->name) == "Carl") return true;
    return false;
  };
  OnOpen([&](CDialog& d) {
    if (!dynamic_cast<CCreateServerDlg*>(&d)) return;
    create_opened = true;
    // Somebody arrives while only the create-server dialog's loop runs: a
    // timer looks at what the room behind it knows.
    carl = std::make_unique<TestClient>("Carl", net_->DirectoryPort());
    ASSERT_EQ((*carl)->EnterChat(), 1);
    CDialog* create = &d;
    const double until = MonotonicSeconds() + 5;
    // The hook returns before the timer fires, so its locals create and until are copied, while
    // seen_behind belongs to the test and is taken by reference. The limit of 5 seconds closes the
    // create-server dialog even if Carl never shows up.
    Timers().Set(&timer_owner, 1, 20, [&, create, until](int) {
      // The front of the stack is the bottom dialog, here the chat dialog; the back is the one on
      // top.
      auto* net = dynamic_cast<CNetGameDlg*>(CDialog::Stack().front());
      seen_behind = net && knows_carl(ChatPaneOf(net->chat_rooms()));
      if (seen_behind || MonotonicSeconds() > until) {
        Timers().Kill(&timer_owner, 1);
        create->EndDialog(kIdCancel);
      }
    });
  });
  ChatModeDlg dlg([&](ChatModeDlg& d) {
    if (phase == 0 && InRoom(d, "Lobby")) {
      PostClick(d, *d.Item(CNetGameDlg::kIdModeSwitch));
      phase = 1;
    } else if (phase == 1 && d.mode() == CNetGameDlg::Mode::kServers) {
      PostClick(d, *d.Item(CNetGameDlg::kIdCreate));
      phase = 2;
    }
    // Just after the click is posted the chat dialog is still on top, so the stack alone would end
    // the script too early. create_opened makes it wait until the other dialog has come and gone.
    return phase == 2 && create_opened && CDialog::Stack().back() == &d;
  });
  dlg.DoModal();
  Timers().KillAll(&timer_owner);
  EXPECT_FALSE(dlg.timed_out);
  EXPECT_TRUE(create_opened);
  EXPECT_TRUE(seen_behind) << "the chat connection is polled while the create-server dialog is open";
}

TEST_F(ChatDialogTest, EscapeLeavesTheMultiplayerSelection) {
  OnOpen([](CDialog& d) {
    // Escape is posted ahead of the click, so it decides the result when it works.
    PostKey(kKeyEscape);
    PostClick(d, *d.Item(CMultiSelectDlg::kIdDone));  // ends it should Escape do nothing
  });
  CMultiSelectDlg multi(nullptr);
  EXPECT_EQ(multi.DoModal(), kIdCancel);
  OnOpen(nullptr);
}

TEST_F(ChatDialogTest, MultiplayerChatButtonAndOpenDialogChatOpenTheChatRooms) {
  std::vector<CNetGameDlg::Mode> opened;
  OnOpen([&](CDialog& d) {
    if (auto* multi = dynamic_cast<CMultiSelectDlg*>(&d)) {
      EXPECT_TRUE(multi->Item(CMultiSelectDlg::kIdChat)->enabled());
      PostClick(d, *d.Item(CMultiSelectDlg::kIdChat));
    } else if (auto* net = dynamic_cast<CNetGameDlg*>(&d)) {
      opened.push_back(net->mode());
      EXPECT_TRUE(net->Item(CNetGameDlg::kIdModeSwitch)->enabled());
      net->EndDialog(kIdOk);
      // Coming from the Chat button, the multiplayer dialog lies right below on the stack and has
      // to be ended too, or its DoModal would not return. With a single dialog on the stack there
      // is nothing below to end.
      if (CDialog::Stack().size() > 1) CDialog::Stack()[CDialog::Stack().size() - 2]->EndDialog(kIdOk);
    }
  });
  CMultiSelectDlg multi(nullptr);
  multi.DoModal();
  CDlgBase parent(0, nullptr);
  ASSERT_TRUE(HasNamedDialog("chat"));
  OpenNamedDialog("chat", parent);
  EXPECT_EQ(opened, (std::vector<CNetGameDlg::Mode>{CNetGameDlg::Mode::kChatRooms, CNetGameDlg::Mode::kChatRooms}));
}

}  // namespace
}  // namespace kv::test
