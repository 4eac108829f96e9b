// The browser's dialogs driven with synthetic input, against the test
// network and the substitute engine.
#include <SDL.h>

#include <functional>
#include <random>

#include "browser/filter_dlg.h"
#include "browser/lan_dlg.h"
#include "browser/login_dlg.h"
#include "browser/net_game_dlg.h"
#include "browser/net_game_doc.h"
#include "browser/server_columns.h"
#include "browser/server_file.h"
#include "platform/atomic_file.h"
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
#include "support/video_environment.h"

namespace kv::test {
namespace {

// Builds one mouse event in window coordinates. The button and click count are filled in for moves
// as well, so the same helper serves moves, presses and releases.
void PostAt(int x, int y, InputType type, int button = 1, int clicks = 1) {
  InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.button = button;
  e.clicks = clicks;
  PostInputEvent(e);
}

// A click is three events in this order: the pointer arrives, the button goes down, the button
// comes up. A double click needs two calls, the first with clicks 1 and the second with clicks 2.
void PostClickAt(int x, int y, int button = 1, int clicks = 1) {
  PostAt(x, y, InputType::kMouseMove);
  PostAt(x, y, InputType::kMouseDown, button, clicks);
  PostAt(x, y, InputType::kMouseUp, button, clicks);
}

// A control's rectangle is relative to its dialog, so both origins are added to reach window
// coordinates, then half the control's size to hit its middle. With a dialog at x 100 and a
// control at x 20, 30 wide, the click lands at 100 + 20 + 15 = 135.
[[maybe_unused]] void PostClick(const CDialog& d, const Control& c, int button = 1, int clicks = 1) {
  PostClickAt(d.rect().x + c.rect().x + c.rect().w / 2, d.rect().y + c.rect().y + c.rect().h / 2, button, clicks);
}

// The whole string travels in one text event; no key events are made for its characters.
void PostText(const std::string& text) {
  InputEvent e;
  e.type = InputType::kText;
  e.text = text;
  PostInputEvent(e);
}

// Posts only the press; no release follows it.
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
  // Passes its arguments straight to the base dialog, so a scripted dialog is constructed just
  // like the one it wraps.
  template <class... Args>
  explicit Scripted(Args&&... args) : Base(std::forward<Args>(args)...) {}
  // A step that returns false is called again on a later idle tick, so it must have no lasting
  // effect before the pass on which it returns true.
  std::vector<std::function<bool(Scripted&)>> steps;
  // Runs on every pass of the loop, also while a joined game is in front.
  std::function<void(Scripted&)> on_step;
  // Index of the step now being tried. Tests print it after a timeout to show where the script got
  // stuck; it equals steps.size() once all steps are done.
  size_t step = 0;
  // Seconds allowed, counted from the first idle tick and not from construction.
  double limit = 30.0;
  bool timed_out = false;

 protected:
  // Repeats the time check of IdleHook, because the steps stand still while a joined game is in
  // front and a game that never comes back would otherwise hang the test. The base hook runs first
  // and its result is passed on unless time has run out.
  int StepHook() override {
    int r = Base::StepHook();
    if (on_step) on_step(*this);
    // While start_ is 0 the difference is the time since SDL started, which may already exceed the
    // limit when earlier tests ran in the same process; the second condition keeps that from
    // counting as a timeout.
    if (SDL_GetTicks() / 1000.0 - start_ > limit && start_ != 0) {
      timed_out = true;
      this->EndDialog(99);
      return -1;
    }
    return r;
  }
  // Advances the script by at most one step per tick. Input posted by a step therefore gets a pass
  // of the loop before the next step looks for its effect.
  void IdleHook() override {
    Base::IdleHook();
    // The base hook may have ended the dialog; no step may run on it after that.
    if (this->ended()) return;
    // The added millisecond keeps start_ away from 0, the value that means not started, even if
    // the tick counter still reads 0.
    if (start_ == 0) start_ = SDL_GetTicks() / 1000.0 + 0.001;
    if (SDL_GetTicks() / 1000.0 - start_ > limit) {
      timed_out = true;
      this->EndDialog(99);
      return;
    }
    // The bounds check comes first, so a finished script goes on idling without reading past the
    // last step.
    if (step < steps.size() && steps[step](*this)) ++step;
  }

 private:
  // Time of the first idle tick in seconds, or 0 before it.
  double start_ = 0;
};

// Fixture shared by the dialog tests. Questions for a password are recorded in asked and answered
// from passwords, front first, through the real input dialog; the static helpers read the server
// list or turn its rows and headers into clicks.
class BrowserDialogsTest : public EngineJoinTest {
 protected:
  void SetUp() override {
    EngineJoinTest::SetUp();
    // Without a ready engine fixture the rest of the setup is skipped.
    if (!ready_) return;
    // The last argument 0 leaves a video driver already chosen in the environment untouched.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetFlyEnabled(false);
    ClearPostedEvents();
    // The directory step is remembered statically, outside any one dialog. Clearing it makes each
    // test start as if the directory had not been asked yet.
    CLoginDlg::ResetDirectoryStep();
    InstallPromptsForTest();
  }
  // The open observer is static and may hold references to a test's local variables, so it is
  // removed before the next test can open a dialog.
  void TearDown() override {
    ClearPostedEvents();
    CDialog::SetOpenObserver(nullptr);
    EngineJoinTest::TearDown();
  }
  void InstallPromptsForTest() {
    // The password box is the real input dialog: the test types into it.
    SetTextPrompt([this](const std::string& message, bool hidden, std::string* text) {
      asked.push_back(message);
      // An empty queue acts as the player's Cancel: the question is still recorded in asked, but
      // no dialog opens and the caller gets false.
      if (passwords.empty()) return false;
      // The observer has to be in place before AskWithDialog opens the dialog, since it is the
      // opening that triggers the typing.
      CInputDlgTyping(hidden);
      return AskWithDialog(message, hidden, text);
    });
  }
  // Types the next password into the input dialog when it opens.
  void CInputDlgTyping(bool) {
    // Copied out and removed at once, so that a second question gets the next password in the
    // queue.
    std::string typed = passwords.front();
    passwords.erase(passwords.begin());
    // Works for one opening only. It removes itself as its last action, after the captured
    // password has been used, so later dialogs receive no typing.
    CDialog::SetOpenObserver([typed](CDialog&) {
      PostText(typed);
      PostKey(kKeyEnter);
      CDialog::SetOpenObserver(nullptr);
    });
  }
  static bool AskWithDialog(const std::string& message, bool hidden, std::string* text);

  // Also false while the dialog has no list yet, which lets a step poll it from the very first
  // tick.
  static bool Listed(CNetGameDlg& d, int count) { return d.list() && d.list()->count() == count; }
  // Returns the first row with exactly this name, or -1. Rows shift with sorting and filtering, so
  // callers look the row up again each time instead of keeping the number.
  static int RowOf(CNetGameDlg& d, const std::string& name) {
    for (int i = 0; i < d.list()->count(); ++i)
      if (d.list()->Server(i)->name == name) return i;
    return -1;
  }
  // Clicks the header of a column (0-based).
  static void ClickHeader(CNetGameDlg& d, int column) {
    CODKVListCtrl* list = d.list();
    int x = list->rect().x;
    // The widths of the columns before the wanted one give its left edge: for column 5 those of
    // columns 0 to 4 are added, and half of its own width then leads to the middle.
    for (int c = 0; c < column; ++c) x += list->column(c).width;
    PostClickAt(d.rect().x + x + list->column(column).width / 2, d.rect().y + list->rect().y + 8);
  }
  // The names in row order, so comparing two results also compares the sorting.
  static std::vector<std::string> Names(CNetGameDlg& d) {
    std::vector<std::string> names;
    for (int i = 0; i < d.list()->count(); ++i) names.push_back(d.list()->Server(i)->name);
    return names;
  }
  // Double-clicks a row of the list.
  static void DoubleClickRow(CNetGameDlg& d, int row) {
    CODKVListCtrl* list = d.list();
    // Scrolling must come before the y below is worked out, because that depends on the first
    // visible row. With row 7, first visible row 5 and rows 16 high, the click goes 2 * 16 + 8 =
    // 40 below the top of the rows.
    list->EnsureVisible(row);
    const Rect area = list->RowsArea();
    const int y = d.rect().y + area.y + (row - list->first_visible()) * list->row_height() + list->row_height() / 2;
    const int x = d.rect().x + area.x + 150;
    // The first press carries click count 1 and the second 2, the sequence a real double click
    // produces.
    PostClickAt(x, y, 1, 1);
    PostClickAt(x, y, 1, 2);
  }
};


}  // namespace
}  // namespace kv::test

#include "ui/input_dlg.h"
#include "mods/mod_registry.h"
#include <fstream>

namespace kv::test {
namespace {

// The input dialog becomes a child of the topmost open dialog, or has no parent when none is open.
// On anything but OK the caller's text is left unwritten.
bool BrowserDialogsTest::AskWithDialog(const std::string& message, bool hidden, std::string* text) {
  CInputDlg input(CDialog::Stack().empty() ? nullptr : CDialog::Stack().back());
  input.SetMessage(message);
  input.SetHiddenInput(hidden);
  if (input.DoModal() != kIdOk) return false;
  *text = input.text();
  return true;
}

// Four servers the tests refer to by index: 0 has the only player, 1 is marked as needing a
// password, 2 has a protocol of its own and 3 belongs to another game. Only the first three are
// expected in this game's list, hence the many waits for three rows.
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

// There is no saved file in the test folder, so opening the dialog alone must lead to a fetch; the
// script only waits and never clicks Update.
TEST_F(BrowserDialogsTest, FirstLookFetchesAndListsTheServersOfThisGame) {
  ASSERT_TRUE(StartNet(DemoNetwork())) << net->Error();
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [](auto& d) {
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out) << dlg.status_text() << " / " << dlg.totals_text();
  // Three servers and one player, Vex. The server of the other game is not part of either number.
  EXPECT_EQ(dlg.totals_text(), FormatText(524, {3LL, 1LL}));
  // The fetch's progress line does not outlive the update.
  EXPECT_EQ(dlg.status_text(), "");
  EXPECT_GE(net->DirectoryRequestsReceived(), 1);
  EXPECT_TRUE(CLoginDlg::DirectoryStepDone());
}


// Moves server 0 into a custom game, so the first list holds that server alone. After the filter
// is switched to the standard game, servers 1 and 2 remain, which makes two rows.
TEST_F(BrowserDialogsTest, WithACustomGameActiveItsServersAreListed) {
  const std::filesystem::path base = Launcher().base_dir;
  std::filesystem::create_directories(base / "hammerfall");
  // The registry is loaded from disk, so the game's folder and its description file must exist
  // before LoadModRegistry is called.
  std::ofstream(base / "hammerfall" / "liblist.gam") << "game \"Hammerfall\"\ngamedll x\n";
  ASSERT_GE(LoadModRegistry(base.string()), 1);
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "hammerfall")), ModActivation::Activated);
  TestNetworkSpec plan = DemoNetwork();
  plan.servers[0].dir = "hammerfall";
  plan.servers[0].name = "Hammerfall Forge";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  std::vector<std::string> names;
  {
    Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
    dlg.set_server_file((dir_ / "favsvrs.dat").string());
    std::vector<std::string> offered;
    dlg.steps = {
        [&](auto& d) {
          if (!Listed(d, 1)) return false;
          names = Names(d);
          // The filter's game list: the edition's servers are picked, and fetched.
          CDialog::SetOpenObserver([&offered](CDialog& f) {
            auto& filter = static_cast<CFilterDialog&>(f);
            auto* games = dynamic_cast<CODComboBox*>(filter.Item(CFilterDialog::kIdGameList));
            for (int i = 0; games && i < games->count(); ++i) offered.push_back(games->ItemText(i));
            if (games) games->Select(games->FindText("opl"));
            PostClick(filter, *filter.Item(kIdOk));
            CDialog::SetOpenObserver(nullptr);
          });
          // Posted after the observer is set: the click opens the filter dialog on a later pass,
          // and the observer then picks the game and presses OK.
          PostClick(d, *d.Item(CNetGameDlg::kIdFilter));
          return true;
        },
        [&](auto& d) {
          if (!Listed(d, 2)) return false;
          d.EndDialog(kIdOk);
          return true;
        },
    };
    dlg.DoModal();
    EXPECT_FALSE(dlg.timed_out) << dlg.status_text();
    // Both games are offered, the standard one first, although the custom one is active.
    EXPECT_EQ(offered, (std::vector<std::string>{"opl", "hammerfall"}));
  }
  EXPECT_EQ(names, std::vector<std::string>{"Hammerfall Forge"});
  // The active game was handed over as an entry of the registry, so it is deactivated before the
  // registry is freed. The dialog's scope has closed by then. Both are process-wide and would
  // otherwise leak into later tests.
  ActivateMod(nullptr);
  FreeModRegistry();
  std::filesystem::remove_all(base / "hammerfall");
}

// The server list shows what the document holds: after the chat rooms (the
// saved file's filter marks were made under other filters) and after an
// update that got no list.
struct ModeDlg : Scripted<CNetGameDlg> {
  using Scripted<CNetGameDlg>::Scripted;
  using CNetGameDlg::SetMode;
};

// Starts in chat room mode with a saved server file, switches to the servers, then updates from a
// master that gives no answer. Two rows must be there both times, since a failed update may not
// empty the list.
TEST_F(BrowserDialogsTest, TheListShowsTheDocumentAfterAModeSwitchAndAFailedUpdate) {
  std::vector<std::unique_ptr<CServerInfo>> saved;
  // Two of this game, one of another that the game filter hides.
  for (int i = 0; i < 3; ++i) {
    saved.push_back(std::make_unique<CServerInfo>("127.0.0.1", 27100 + i));
    saved.back()->name = "Saved " + std::to_string(i);
    saved.back()->dir = i < 2 ? "opl" : "tessaly";
    saved.back()->favorite = true;
    saved.back()->filtered = i < 2;
  }
  // SaveServerFile is given the head of a linked list, so the records are chained by raw pointers
  // for the call while the vector goes on owning them.
  saved[0]->next = saved[1].get();
  saved[1]->next = saved[2].get();
  const std::string file = (dir_ / "favsvrs.dat").string();
  ASSERT_TRUE(SaveServerFile(file, saved[0].get()));
  // The chain has served its purpose once the file is written; from here the vector alone ties the
  // records together.
  saved[0]->next = saved[1]->next = nullptr;
  masters.masters = {{"127.0.0.1", 1}};  // nothing there
  ModeDlg dlg(nullptr, CNetGameDlg::Mode::kChatRooms, &masters);
  dlg.set_server_file(file);
  int after_switch = -1, after_update = -1;
  dlg.steps = {
      [&](auto& base) {
        // Steps receive the Scripted base, but the object is the ModeDlg created below, so the
        // cast is valid and gives access to SetMode.
        auto& d = static_cast<ModeDlg&>(base);
        d.SetMode(CNetGameDlg::Mode::kServers);
        // Read in the same step as the switch: the list has to be filled by SetMode itself, before
        // any further pass of the loop.
        after_switch = d.list()->count();
        // Shortens the wait for a silent master, so the failure shows long before the script's own
        // time limit.
        d.doc()->master_limits.silence = 0.2;
        PostClick(d, *d.Item(CNetGameDlg::kIdUpdate));
        return true;
      },
      [&](auto& d) {
        if (d.status_text().find("Couldn't get list") == std::string::npos) return false;
        after_update = d.list()->count();
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step << " " << dlg.status_text();
  EXPECT_EQ(after_switch, 2);
  EXPECT_EQ(after_update, 2);
  // Two servers shown, one hidden by the filter, no players.
  EXPECT_EQ(dlg.totals_text(), FormatText(2206, {2LL, 1LL, 0LL}));
}

// Sorts by name in both directions, then narrows the list through the filter dialog, and finally
// checks what was stored in the settings.
TEST_F(BrowserDialogsTest, HeaderClicksSortAndTheFilterDialogNarrowsTheList) {
  TestNetworkSpec plan = DemoNetwork();
  plan.servers[2].protocol = kLauncherProtocol;
  plan.servers[2].max_players = 12;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  std::vector<std::string> ascending, descending, filtered;
  {
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [](auto& d) {
        ClickHeader(d, 5);  // the server name
        return true;
      },
      [&](auto& d) {
        // Sort keys count columns from 1 while ClickHeader counts from 0, so header 5 gives key 6.
        // A second click on the same header turns it into -6, which means descending.
        if (d.list()->sort_key() != 6) return false;
        ascending = Names(d);
        ClickHeader(d, 5);
        return true;
      },
      [&](auto& d) {
        if (d.list()->sort_key() != -6) return false;
        descending = Names(d);
        // The filter dialog: "not empty" ticked, then OK.
        CDialog::SetOpenObserver([](CDialog& f) {
          auto& filter = static_cast<CFilterDialog&>(f);
          PostClick(filter, *filter.box(CFilterDialog::kIdEmpty));
          PostClick(filter, *filter.Item(kIdOk));
          CDialog::SetOpenObserver(nullptr);
        });
        PostClick(d, *d.Item(CNetGameDlg::kIdFilter));
        return true;
      },
      [&](auto& d) {
        // Harbor Nights has the one player in the plan, so it alone survives the filter for
        // servers that are not empty.
        if (!Listed(d, 1)) return false;
        filtered = Names(d);
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(ascending, (std::vector<std::string>{"Harbor Nights", "Old Fort", "Quarry Pit"}));
  EXPECT_EQ(descending, (std::vector<std::string>{"Quarry Pit", "Old Fort", "Harbor Nights"}));
  EXPECT_EQ(filtered, std::vector<std::string>{"Harbor Nights"});
  }
  EXPECT_EQ(ReadSettingInt("Settings", "Filter Empty", 0), 1);
  // The latest key stands first. The second click on the name replaced 6 by -6 instead of adding
  // another entry, and key 1 follows as the older one.
  EXPECT_EQ(ReadSettingText("Settings", "Net Sort Order", ""), "-6;1;");
  // The spectator list keeps its filters in a section of its own, which a change in the internet
  // list must not touch.
  EXPECT_EQ(ReadSettingInt("SpectatorSettings", "Filter Empty", 0), 0);
}

// The picture columns sort by their header, and the pointer resting on a
// picture or a header names it; bytes a server sends that the launcher does
// not know show the neutral mark, named as not known.
TEST_F(BrowserDialogsTest, PictureColumnsSortAndNameWhatTheyShow) {
  // One server gets known type and system bytes and another gets bytes outside the known set, so
  // both kinds of mark can be compared.
  TestNetworkSpec plan = DemoNetwork();
  plan.servers[1].type = 'l';
  plan.servers[1].os = 'w';
  plan.servers[2].name = "Odd Bytes";
  plan.servers[2].protocol = kLauncherProtocol;
  plan.servers[2].type = '\x07';
  plan.servers[2].os = 'm';
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  std::vector<std::string> open_first, locked_first;
  std::string header_hint, cell_hint;
  int password_cell = 0, odd_type = 0;
  {
    Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
    dlg.set_server_file((dir_ / "favsvrs.dat").string());
    // The middle of a cell of a picture column (1-based) in a row, in the
    // list's own coordinates.
    auto cell = [](CNetGameDlg& d, int row, int column, int* x, int* y) {
      // Takes the width of column 0 for every picture column, so it holds only for the columns at
      // the left that share that width. Column 2 starts one width in; the 8 then leads towards its
      // middle.
      CODKVListCtrl* list = d.list();
      *x = list->rect().x + (column - 1) * list->column(0).width + 8;
      *y = list->RowsArea().y + row * list->row_height() + list->row_height() / 2;
    };
    dlg.steps = {
        [](auto& d) {
          // Also waits for the odd system byte to be in the record, because the marks checked
          // later depend on it.
          return Listed(d, 3) && RowOf(d, "Odd Bytes") >= 0 && d.list()->Server(RowOf(d, "Odd Bytes"))->svos == 'm';
        },
        [](auto& d) {
          ClickHeader(d, 1);  // the password column
          return true;
        },
        [&](auto& d) {
          if (d.list()->sort_key() != 2) return false;
          open_first = Names(d);
          ClickHeader(d, 1);
          return true;
        },
        [&](auto& d) {
          if (d.list()->sort_key() != -2) return false;
          locked_first = Names(d);
          int x, y;
          cell(d, RowOf(d, "Quarry Pit"), 2, &x, &y);
          // Asks for the hint's number directly, without moving the pointer; the header and system
          // hints further down are tested through real mouse moves.
          password_cell = d.list()->HintTextAt(x, y);
          cell(d, RowOf(d, "Odd Bytes"), 4, &x, &y);
          odd_type = d.list()->HintTextAt(x, y);
          // The pointer moves onto the header of the password column.
          PostAt(d.rect().x + d.list()->rect().x + 16 + 8, d.rect().y + d.list()->rect().y + 8, InputType::kMouseMove);
          return true;
        },
        [&](auto& d) {
          // The hint appears only some passes after the pointer has come to rest, so the step
          // polls until there is a text.
          if (d.list()->hint().empty()) return false;
          header_hint = d.list()->hint();
          int x, y;
          cell(d, RowOf(d, "Odd Bytes"), 5, &x, &y);
          PostAt(d.rect().x + x, d.rect().y + y, InputType::kMouseMove);
          return true;
        },
        [&](auto& d) {
          // The header's hint may still be showing after the move, so only a different text counts
          // as the cell's.
          if (d.list()->hint() == header_hint) return false;
          cell_hint = d.list()->hint();
          d.EndDialog(kIdOk);
          return true;
        },
    };
    dlg.DoModal();
    ASSERT_FALSE(dlg.timed_out) << dlg.step;
  }
  // Ascending order puts the one server with a password last and descending order puts it first.
  // The order among the open servers is left unchecked.
  EXPECT_EQ(open_first.back(), "Quarry Pit");
  EXPECT_EQ(locked_first.front(), "Quarry Pit");
  EXPECT_EQ(password_cell, MarkText(CellMark::kPassword));
  EXPECT_EQ(odd_type, MarkText(CellMark::kTypeUnknown));
  EXPECT_EQ(header_hint, TextByNumber(PictureColumnHint(2)));
  EXPECT_EQ(cell_hint, TextByNumber(MarkText(CellMark::kSystemUnknown)));
  // Guards against an unknown system byte being passed off as Linux.
  EXPECT_NE(cell_hint, TextByNumber(MarkText(CellMark::kLinux)));
  EXPECT_NE(cell_hint.find("not known"), std::string::npos) << cell_hint;
}

// A reply's new values move one row: the list then reads as a full redraw
// would, the selection stays on its server and the totals stay true.
TEST_F(BrowserDialogsTest, AReplyMovesItsRowAndTheTotalsFollow) {
  ASSERT_TRUE(StartNet(DemoNetwork())) << net->Error();
  // Stored before the dialog is constructed, so the list opens sorted by name, ascending.
  WriteSettingText("Settings", "Net Sort Order", "6;");
  std::vector<std::string> moved, gone, back, redrawn;
  std::string selected_after_move, totals_gone, totals_redrawn, totals_back;
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [&](auto& d) {
        // The records are kept by pointer because the row numbers change as soon as a server
        // moves. All edits and readings happen in this one step, so no network reply can come in
        // between.
        CServerInfo* harbor = d.list()->Server(RowOf(d, "Harbor Nights"));
        CServerInfo* quarry = d.list()->Server(RowOf(d, "Quarry Pit"));
        d.list()->Select(RowOf(d, "Quarry Pit"));
        harbor->name = "Zulu Harbor";
        harbor->currentplayers = 5;
        // Stands in for a reply: the record is changed first, then the dialog is told, and it must
        // move just that row. Harbor Nights goes from the first row to the last under its new
        // name.
        d.ServerChanged(*harbor);
        moved = Names(d);
        selected_after_move = d.list()->SelectedServer() ? d.list()->SelectedServer()->name : "";
        // Another game now: the game filter hides it.
        quarry->dir = "tessaly";
        d.ServerChanged(*quarry);
        gone = Names(d);
        totals_gone = d.totals_text();
        // The full redraw is the yardstick: names and totals must equal those the single-row
        // change left behind.
        d.RedrawList();
        redrawn = Names(d);
        totals_redrawn = d.totals_text();
        quarry->dir = "opl";
        d.ServerChanged(*quarry);
        back = Names(d);
        totals_back = d.totals_text();
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(moved, (std::vector<std::string>{"Old Fort", "Quarry Pit", "Zulu Harbor"}));
  EXPECT_EQ(selected_after_move, "Quarry Pit");
  EXPECT_EQ(gone, (std::vector<std::string>{"Old Fort", "Zulu Harbor"}));
  EXPECT_EQ(gone, redrawn);
  // Two shown, one hidden, five players, the five being those just given to the renamed server.
  EXPECT_EQ(totals_gone, FormatText(2206, {2LL, 1LL, 5LL}));
  EXPECT_EQ(totals_gone, totals_redrawn);
  EXPECT_EQ(back, (std::vector<std::string>{"Old Fort", "Quarry Pit", "Zulu Harbor"}));
  // With nothing hidden any more, the text with only two numbers is used again: three servers and
  // five players.
  EXPECT_EQ(totals_back, FormatText(524, {3LL, 5LL}));
}

// Follows one join from the double click through the password question into the game, and back to
// the same dialog after Escape.
TEST_F(BrowserDialogsTest, DoubleClickAsksThePasswordJoinsAndEscapeComesBack) {
  ASSERT_TRUE(StartNet(DemoNetwork())) << net->Error();
  passwords = {"letmein"};
  bool back_in_dialog = false;
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  // Has to be a per-pass hook and not a step, because the steps do not advance while the game is
  // in front.
  dlg.on_step = [](auto&) {
    // The player presses Escape in the game.
    if (GetEngineState() == kStateFront && EngineInGame()) ExecuteCommand("togglemenu\n");
  };
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [](auto& d) {
        DoubleClickRow(d, RowOf(d, "Quarry Pit"));
        return true;
      },
      [&](auto& d) {
        // In a game but behind the launcher: the join has succeeded and the menu toggle has
        // brought the launcher back.
        if (!EngineInGame() || GetEngineState() != kStateBehind) return false;
        back_in_dialog = MainWindow().visible() && CDialog::Stack().back() == &d;
        return true;
      },
      [](auto& d) {
        // Back from the game, the joined server's record counts the player.
        if (d.list()->Server(RowOf(d, "Quarry Pit"))->currentplayers != 1) return false;
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  // Exactly one question was asked, so the first password was accepted.
  EXPECT_EQ(asked, std::vector<std::string>{FormatText(2202, {std::string("Quarry Pit")})});
  EXPECT_TRUE(back_in_dialog);
  const std::string log = ConsoleLog();
  EXPECT_NE(log.find("Connected to " + Address(1)), std::string::npos) << log;
  // The message is built only when the check fails, so prompts[0] is never read from an empty
  // list.
  EXPECT_TRUE(prompts.empty()) << prompts[0];
}

TEST_F(BrowserDialogsTest, WrongPasswordShowsTheServersRefusalAndTheRightOneJoins) {
  TestNetworkSpec plan = DemoNetwork();
  // Gives the server a definite password to compare with, so a wrong guess is really refused.
  plan.servers[1].password_text = "letmein";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  // Used front first: the guess answers the first question, the right password the one after the
  // refusal.
  passwords = {"guess", "letmein"};
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.on_step = [](auto&) {
    if (GetEngineState() == kStateFront && EngineInGame()) ExecuteCommand("togglemenu\n");
  };
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [](auto& d) {
        DoubleClickRow(d, RowOf(d, "Quarry Pit"));
        return true;
      },
      [&](auto& d) {
        if (!EngineInGame() || GetEngineState() != kStateBehind) return false;
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  // Both questions name the server; the second says it refused the password.
  EXPECT_EQ(asked, (std::vector<std::string>{FormatText(2202, {std::string("Quarry Pit")}),
                                             FormatText(2203, {std::string("Quarry Pit")})}));
  EXPECT_NE(ConsoleLog().find("Connected to " + Address(1)), std::string::npos) << ConsoleLog();
  EXPECT_EQ(net->JoinedPlayers(1), 1);
}

// Only one password is queued. The question after the refusal finds the queue empty, which counts
// as Cancel, so the join must be given up.
TEST_F(BrowserDialogsTest, WrongPasswordThenCancelLeavesTheGameUnjoined) {
  TestNetworkSpec plan = DemoNetwork();
  plan.servers[1].password_text = "letmein";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  passwords = {"guess"};
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [](auto& d) {
        DoubleClickRow(d, RowOf(d, "Quarry Pit"));
        return true;
      },
      [&](auto& d) {
        // The second entry is recorded before the empty queue answers it, so two entries mean the
        // refusal has reached the player.
        if (asked.size() < 2) return false;
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(asked.back(), FormatText(2203, {std::string("Quarry Pit")}));
  EXPECT_FALSE(EngineInGame());
  EXPECT_EQ(net->JoinedPlayers(1), 0);
}

// LAN servers of the test network on a run of free ports from a base of
// their own; the launcher's switches point the search there.
class LanDialogTest : public BrowserDialogsTest {
 protected:
  // offsets runs parallel to servers and must be at least as long. An offset of 0 or more puts the
  // server on base plus offset and makes it a LAN server; -1 leaves it out of the LAN. With base
  // 31000, offset 9 gives port 31009.
  bool StartLan(std::vector<TestGameServerSpec> servers, const std::vector<int>& offsets) {
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 20; ++attempt) {
      // A random base makes a clash with ports in use unlikely, and a failed start simply draws
      // another. The upper bound of 60000 leaves room for the offsets below the highest port,
      // 65535.
      base = std::uniform_int_distribution<int>(20000, 60000)(rng);
      TestNetworkSpec plan;
      // With no master, a server can reach the list only by answering the search on the network.
      plan.master.enabled = false;
      plan.servers = servers;
      for (size_t i = 0; i < servers.size(); ++i)
        if (offsets[i] >= 0) {
          plan.servers[i].lan = true;
          plan.servers[i].port = uint16_t(base + offsets[i]);
        }
      if (StartNet(plan)) {
        // Set only after the servers have started, so the launcher searches from the base that
        // really worked, using the loopback broadcast address.
        SetParamText("korvane -condebug -nofly -lanbroadcast 127.255.255.255 -lanport " + std::to_string(base));
        return true;
      }
    }
    return false;
  }
  // Sorted by name, so the comparison does not depend on the order in which the rows stand.
  static std::vector<std::string> SortedNames(CLan& d) {
    std::vector<std::string> names;
    for (int i = 0; i < d.list()->count(); ++i) names.push_back(d.list()->Server(i)->name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Requires the search to be over as well, so a count reached halfway through is not taken for
  // the result.
  static bool Found(CLan& d, size_t count) {
    return !d.waiting() && d.list() && size_t(d.list()->count()) == count;
  }
  // First port of the run that worked; tests add an offset to it to name a server's address.
  int base = 0;
};

TEST_F(LanDialogTest, ListsTheLanServersOfThisGameAndSearchesAgainOnRefresh) {
  std::vector<TestGameServerSpec> servers(5);
  servers[0].name = "Den";
  servers[0].players = {{"Vex", 3, 60.0f}};
  servers[1].name = "Loft";
  servers[2].name = "Too Far";  // the eleventh port: not asked
  servers[3].name = "Other Game";
  servers[3].dir = "tessaly";
  servers[4].name = "Internet Only";  // does not answer broadcasts
  // The search covers ten ports, base to base + 9, so Loft at offset 9 is the last one reached and
  // offset 10 lies just outside. Offset 3 answers but belongs to another game. That leaves Den and
  // Loft.
  ASSERT_TRUE(StartLan(servers, {0, 9, 10, 3, -1})) << net->Error();
  std::vector<std::string> first, second;
  std::string status;
  Scripted<CLan> dlg(nullptr);
  dlg.steps = {
      [](auto& d) { return d.searches() == 1 && d.waiting() && d.status_text() == TextByNumber(731); },
      [&](auto& d) {
        if (!Found(d, 2)) return false;
        first = SortedNames(d);
        status = d.status_text();
        // The next step waits for the search count to reach 2; without it, the old result of two
        // rows could be taken for that of the refresh.
        PostClick(d, *d.Item(CLan::kIdRefresh));
        return true;
      },
      [](auto& d) { return d.searches() == 2; },
      [&](auto& d) {
        if (!Found(d, 2)) return false;
        second = SortedNames(d);
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(first, (std::vector<std::string>{"Den", "Loft"}));
  EXPECT_EQ(second, first);
  EXPECT_EQ(status, FormatText(524, {2LL, 1LL}));
  // The refresh run that followed the search measured each server.
  EXPECT_TRUE(prompts.empty()) << prompts[0];
}

// The only server is not on the LAN, so the search must run to its end, report that nothing was
// found and leave the list empty.
TEST_F(LanDialogTest, NothingAnsweringSaysSo) {
  ASSERT_TRUE(StartLan({TestGameServerSpec{}}, {-1})) << net->Error();
  Scripted<CLan> dlg(nullptr);
  dlg.steps = {
      [](auto& d) { return d.searches() == 1 && !d.waiting(); },
      [](auto& d) {
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(dlg.status_text(), TextByNumber(732));
  EXPECT_EQ(dlg.list()->count(), 0);
}

TEST_F(LanDialogTest, DoubleClickJoinsWithThePasswordAndTheReturnSearchesAgain) {
  std::vector<TestGameServerSpec> servers(1);
  servers[0].name = "Locked Den";
  servers[0].password = true;
  servers[0].password_text = "letmein";
  ASSERT_TRUE(StartLan(servers, {4})) << net->Error();
  passwords = {"guess", "letmein"};
  int searches_before_game = 0;
  Scripted<CLan> dlg(nullptr);
  dlg.on_step = [](auto&) {
    if (GetEngineState() == kStateFront && EngineInGame()) ExecuteCommand("togglemenu\n");
  };
  dlg.steps = {
      [](auto& d) { return Found(d, 1); },
      [&](auto& d) {
        // Remembered so that the return from the game can be tied to exactly one further search.
        searches_before_game = d.searches();
        CODKVListCtrl* list = d.list();
        const Rect area = list->RowsArea();
        // The list holds a single server, so row 0 is aimed at directly, with no scrolling needed.
        const int x = d.rect().x + area.x + 150, y = d.rect().y + area.y + list->row_height() / 2;
        PostClickAt(x, y, 1, 1);
        PostClickAt(x, y, 1, 2);
        return true;
      },
      [&](auto& d) {
        // Back from the game: the dialog searches the network again.
        if (!EngineInGame() || GetEngineState() != kStateBehind) return false;
        // The dialog must also be on top again, with no password or message box left over it.
        return d.searches() == searches_before_game + 1 && CDialog::Stack().back() == &d;
      },
      [](auto& d) {
        if (!Found(d, 1)) return false;
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(asked, (std::vector<std::string>{FormatText(2202, {std::string("Locked Den")}),
                                             FormatText(2203, {std::string("Locked Den")})}));
  EXPECT_NE(ConsoleLog().find("Connected to 127.0.0.1:" + std::to_string(base + 4)), std::string::npos) << ConsoleLog();
  EXPECT_EQ(net->JoinedPlayers(0), 1);
}

// Adds servers by typed address only, with no master to fetch from: one by number, the same one
// again, two malformed ones and one by host name.
TEST_F(BrowserDialogsTest, AddServerByAddressMarksItFavourite) {
  TestNetworkSpec plan = DemoNetwork();
  plan.master.enabled = false;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  masters.masters.clear();
  // A saved list exists: no fetch at opening.
  std::ofstream(dir_ / "favsvrs.dat") << "{\r\n}\r\n";
  std::string looking;
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [&](auto& d) {
        d.AddServerByAddress("127.0.0.1:" + std::to_string(net->ServerPort(0)));
        return true;
      },
      [&](auto& d) {
        if (!Listed(d, 1)) return false;
        EXPECT_TRUE(d.list()->Server(0)->favorite);
        EXPECT_EQ(d.list()->Server(0)->name, "Harbor Nights");
        d.AddServerByAddress("127.0.0.1:" + std::to_string(net->ServerPort(0)));  // already listed
        EXPECT_EQ(d.list()->count(), 1);
        d.AddServerByAddress("not an address!");  // refused before any lookup
        // The port is above 65535, the highest possible, so the address is refused like the
        // malformed one before it.
        d.AddServerByAddress("127.0.0.1:99999");
        // A name the player types is looked up, the wait shown.
        d.AddServerByAddress("localhost:" + std::to_string(net->ServerPort(2)));
        // Read at once, since the text about the lookup disappears when the lookup ends.
        looking = d.status_text();
        return true;
      },
      [&](auto& d) {
        // The lookup finishes in the background; both its end and the second row are awaited
        // before closing.
        if (d.lookup_pending() || !Listed(d, 2)) return false;
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  // Exactly two refusals were shown, one for each malformed address. Neither the repeated address
  // nor the host name raised a message.
  ASSERT_EQ(prompts, (std::vector<std::string>{TextByNumber(344), TextByNumber(344)}));
  EXPECT_EQ(looking, FormatText(2208, {"localhost:" + std::to_string(net->ServerPort(2))}));
  EXPECT_NE(RowOf(dlg, "Old Fort"), -1);
}

TEST_F(BrowserDialogsTest, SpectatorListsOnlyProxies) {
  TestNetworkSpec plan = DemoNetwork();
  // The type byte that marks a proxy. The other servers keep theirs, so one row is expected.
  plan.servers[0].type = 'p';
  plan.servers[0].name = "Relay Proxy";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  // Stored filters asking for no proxies do not matter to the spectator list.
  WriteSettingInt("SpectatorSettings", "Filter IsNotProxy", 1);
  Scripted<CSpecGameDlg> dlg(nullptr, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) { return Listed(d, 1) && d.list()->Server(0)->name == "Relay Proxy"; },
      [](auto& d) {
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out);
}

// A favourite saved while its server was down (its game never known) is in
// sight at the next start, and Refresh asks it again.
TEST_F(BrowserDialogsTest, FavouriteThatNeverAnsweredIsShownAndAskedAgain) {
  TestNetworkSpec plan = DemoNetwork();
  plan.master.enabled = false;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  // With no master either, the saved file is the only source of the entry.
  masters.masters.clear();
  std::ofstream(dir_ / "favsvrs.dat", std::ios::binary)
      << "{\r\n\tserver\r\n\t{\r\n\t\t\"address\" \"127.0.0.1\"\r\n\t\t\"port\" \"" << net->ServerPort(0)
      << "\"\r\n\t\t\"name\" \"mine\"\r\n\t\t\"dir\" \"TESSALY\"\r\n\t\t\"favorite\" \"1\"\r\n"
         "\t\t\"noresponse\" \"1\"\r\n\t}\r\n}\r\n";
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) {
        // The entry is listed although the saved game name differs from this game, because the
        // server is marked as never having answered. The next step sees the saved name replaced by
        // the one from the server's reply.
        if (!Listed(d, 1)) return false;
        PostClick(d, *d.Item(CNetGameDlg::kIdRefresh));
        return true;
      },
      [](auto& d) { return Listed(d, 1) && d.list()->Server(0)->name == "Harbor Nights"; },
      [](auto& d) {
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  EXPECT_FALSE(dlg.timed_out) << dlg.step;
}

// Refresh fills the list again when it ends: the server the player chose
// stays selected.
TEST_F(BrowserDialogsTest, RefreshKeepsTheChosenServerSelected) {
  ASSERT_TRUE(StartNet(DemoNetwork())) << net->Error();
  std::string before, after;
  Scripted<CNetGameDlg> dlg(nullptr, CNetGameDlg::Mode::kServers, &masters);
  dlg.set_server_file((dir_ / "favsvrs.dat").string());
  dlg.steps = {
      [](auto& d) { return Listed(d, 3); },
      [&](auto& d) {
        // Chosen by name and later compared by name, so the check does not depend on the row
        // staying the same.
        d.list()->Select(RowOf(d, "Quarry Pit"));
        before = d.list()->SelectedServer()->name;
        PostClick(d, *d.Item(CNetGameDlg::kIdRefresh));
        return true;
      },
      [&](auto& d) {
        if (!d.doc()->refresh_ended) return false;
        // A lost selection becomes a readable word, so the comparison fails with a clear message
        // instead of reading through a null pointer.
        after = d.list()->SelectedServer() ? d.list()->SelectedServer()->name : "(none)";
        d.EndDialog(kIdOk);
        return true;
      },
  };
  dlg.DoModal();
  ASSERT_FALSE(dlg.timed_out) << dlg.step;
  EXPECT_EQ(before, "Quarry Pit");
  EXPECT_EQ(after, "Quarry Pit");
}

// Spectate -> Update finds only a proxy: the internet list's file, with its
// favourite and the servers Update set aside, is left whole.
TEST_F(BrowserDialogsTest, SpectatorUpdateLeavesTheInternetListWhole) {
  TestNetworkSpec plan = DemoNetwork();
  plan.servers[0].type = 'p';
  plan.servers[0].name = "Relay Proxy";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  // Eight entries, of which only the first is a favourite. The text is kept in memory to be
  // compared with the file afterwards.
  std::string internet = "{\r\n";
  for (int i = 0; i < 8; ++i)
    internet += "\tserver\r\n\t{\r\n\t\t\"address\" \"10.1.0." + std::to_string(i) + "\"\r\n\t\t\"favorite\" \"" +
                (i == 0 ? "1" : "0") + "\"\r\n\t}\r\n";
  internet += "}\r\n";
  // Binary mode keeps the line ends exactly as written, which the byte-for-byte comparison below
  // relies on.
  std::ofstream(dir_ / "favsvrs.dat", std::ios::binary) << internet;
  const std::string base = Launcher().base_dir;
  Launcher().base_dir = dir_.string();  // the dialogs' own file names, under this test's folder
  {
    Scripted<CSpecGameDlg> dlg(nullptr, &masters);
    dlg.steps = {
        [](auto& d) { return Listed(d, 1) && d.list()->Server(0)->name == "Relay Proxy"; },
        [](auto& d) {
          // Closes with the dialog's own button instead of calling EndDialog, so whatever it does
          // on Done takes place as it would for a player.
          PostClick(d, *d.Item(CNetGameDlg::kIdDone));
          return true;
        },
    };
    dlg.DoModal();
    EXPECT_FALSE(dlg.timed_out);
  }
  // The base folder is process-wide and must be put back for later tests. The checks before this
  // line are EXPECTs, which do not leave the test early, so it is reached even when one fails.
  Launcher().base_dir = base;
  std::string after;
  ASSERT_TRUE(ReadWholeFile((dir_ / "favsvrs.dat").string(), after));
  EXPECT_EQ(after, internet);
  CServerInfo* spectators = nullptr;
  // The proxy went into the spectators' own file. The loaded list belongs to the caller, so it is
  // deleted below.
  EXPECT_EQ(LoadServerFile((dir_ / "favspec.dat").string(), &spectators), 1);
  CNetGameDoc::DeleteList(spectators);
}

}  // namespace
}  // namespace kv::test
