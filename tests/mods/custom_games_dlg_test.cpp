// The custom games dialog driven as a player would, against the test
// network's mod server and master and the real HTTP and FTP servers.
#include "mods/custom_games_dlg.h"

#include <SDL.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "mod_files.h"
#include "mods/mod_progress_dlg.h"
#include "mods/mod_refresh.h"
#include "mods/mod_remove.h"
#include "mods_fixture.h"
#include "online/server_lists.h"
#include "platform/settings_store.h"
#include "platform/text_util.h"
#include "platform/window.h"
#include "test_network.h"
#include "ui/blend_button.h"
#include "ui/list_ctrl.h"
#include "content/text_table.h"
#include "ui/prompt_dlg.h"
#include "ui/ui_hooks.h"
#include "support/video_environment.h"

namespace kv {
namespace {

// The file servers and demo mods are made once for the suite, while the network with its mod
// server and game server is new for each test. The dialog is modal, so a test hands its steps to
// RunDialog, which runs them from the open observer. Messages shown to the player collect in
// prompts.
class CustomGamesDlgTest : public test::ModsTest {
 protected:
  void SetUp() override {
    test::ModsTest::SetUp();
    Launcher().video.windowed = 1;
    SetFlyEnabled(false);
    ASSERT_NE(servers_, nullptr);
    StartNetwork(*catalogue_);
    // With the notice off, Install asks its plain question. The tests about the notice set this
    // back to 1 after SetUp.
    WriteSettingInt("Settings", "Download Prompt", 0);
  }
  void StartNetwork(const ModCatalogue& catalogue) {
    // The old network goes first. The server lists are cleared and read again below, because they
    // must describe the network started here and not the one before it.
    net_.reset();
    TestNetworkSpec plan;
    plan.mod_server.enabled = true;
    plan.mod_server.catalogue = catalogue;
    TestGameServerSpec s;
    s.dir = "hammerfall";
    // One server with three players: the dialog is expected to show "1" and "3" in columns 6 and 7
    // of the hammerfall row.
    s.players.resize(3);
    plan.servers = {s};
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start());
    TheServerLists().Clear();
    TheServerLists().Read(net_->CommListText(), "test");
  }
  void TearDown() override {
    // The observer is global and may hold references to a test's locals, so it must not outlive
    // the test, even one that stopped early.
    CDialog::SetOpenObserver(nullptr);
    TheServerLists().Clear();
    test::ModsTest::TearDown();
  }

  // Runs the dialog; `act` runs once it is open, then the dialog closes.
  void RunDialog(std::function<void(CCustomGamesDlg&)> act) {
    // Must be set before DoModal, which does not return until the dialog ends. Other dialogs
    // opened meanwhile also reach the observer; the cast lets them pass untouched.
    CDialog::SetOpenObserver([act](CDialog& d) {
      if (auto* dlg = dynamic_cast<CCustomGamesDlg*>(&d)) {
        act(*dlg);
        dlg->EndDialog(kIdOk);
      }
    });
    CCustomGamesDlg dlg;
    dlg.DoModal();
    CDialog::SetOpenObserver(nullptr);
  }

  // Finds a row by its mod's gamedir, ignoring case, and returns -1 when the mod is not listed.
  // Sorting, installing and refreshing can move rows, so look the row up again after such a step.
  static int RowOf(CCustomGamesDlg& d, const char* gamedir) {
    for (int i = 0; i < d.list()->count(); ++i)
      if (EqualNoCase(ModValue(static_cast<ModRecord*>(d.list()->RowData(i)), "gamedir"), gamedir)) return i;
    return -1;
  }
  static bool Enabled(CCustomGamesDlg& d, int id) { return d.Item(id)->enabled(); }
  // What the player was told, without the fixture's missing skin pictures.
  std::vector<std::string> Told() const {
    std::vector<std::string> out;
    for (const auto& p : prompts)
      if (p.rfind("The picture ", 0) != 0) out.push_back(p);
    return out;
  }

  // The HTTP and FTP servers and the demo files serve the whole suite.
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/kvmoddemo.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    files_root_ = new std::string(tmpl);
    servers_ = new ModFileServers;
    ASSERT_TRUE(servers_->Start(*files_root_)) << servers_->Error();
    // The catalogue's download addresses contain the servers' ports, which are known once Start
    // has succeeded.
    catalogue_ = new ModCatalogue(WriteDemoMods(*files_root_, servers_->HttpPort(), servers_->FtpPort()));
  }
  static void TearDownTestSuite() {
    // The servers go before the folder they serve. The error code form of remove_all keeps a
    // failed clean-up from throwing out of the suite's tear-down.
    delete servers_;
    delete catalogue_;
    std::error_code ec;
    if (files_root_) std::filesystem::remove_all(*files_root_, ec);
    delete files_root_;
    servers_ = nullptr;
    catalogue_ = nullptr;
    files_root_ = nullptr;
  }

  static std::string* files_root_;
  static ModFileServers* servers_;
  static ModCatalogue* catalogue_;
  std::unique_ptr<TestNetwork> net_;
};

std::string* CustomGamesDlgTest::files_root_ = nullptr;
ModFileServers* CustomGamesDlgTest::servers_ = nullptr;
ModCatalogue* CustomGamesDlgTest::catalogue_ = nullptr;

TEST_F(CustomGamesDlgTest, OpensWithTheInstalledModsOnly) {
  RunDialog([](CCustomGamesDlg& d) {
    ASSERT_EQ(d.list()->count(), 1);  // the edition; the base game is not listed
    EXPECT_EQ(d.list()->selected(), 0);
    EXPECT_EQ(d.list()->CellText(0, 1), "Outpost Legion");
    EXPECT_EQ(d.list()->CellText(0, 5), TextByNumber(2316));  // the edition is the active game
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdActivate));
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdInstall));  // url_dl "none"
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdDeactivate));
  });
}

TEST_F(CustomGamesDlgTest, RefreshThenInstallMakesTheModCurrent) {
  RunDialog([this](CCustomGamesDlg& d) {
    d.Refresh();
    ASSERT_EQ(d.list()->count(), 4);
    int row = RowOf(d, "hammerfall");
    ASSERT_GE(row, 0);
    // Text 539 marks a mod that is offered but not installed. After Install the same cell shows
    // 2316, the text of the active game.
    EXPECT_EQ(d.list()->CellText(row, 5), TextByNumber(539));
    EXPECT_EQ(d.list()->CellText(row, 6), "1");
    EXPECT_EQ(d.list()->CellText(row, 7), "3");
    d.list()->Select(row, true);
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdInstall));
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdVisit));
    // Drops what opening and refreshing said, so that the comparison below sees Install's messages
    // alone.
    prompts.clear();
    d.Install();
    // With the notice turned off, one question that names the mod, then what happened.
    EXPECT_EQ(Told(), (std::vector<std::string>{FormatText(556, {"Hammerfall"}), FormatText(2336, {"Hammerfall"})}));
    EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "hammerfall");
    EXPECT_NE(ParamText().find("-game hammerfall"), std::string::npos);
    row = RowOf(d, "hammerfall");
    EXPECT_EQ(d.list()->selected(), row);
    EXPECT_EQ(d.list()->CellText(row, 5), TextByNumber(2316));
    EXPECT_TRUE(Exists("hammerfall/maps/forge.bsp"));
    // A mod that cannot be downloaded has no Install; activating one not on disk says so.
    d.list()->Select(RowOf(d, "craterrun"), true);
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdInstall));
    prompts.clear();
    d.Activate();
    // Activating a mod that is not on disk changes nothing but this one message: the Deactivate
    // below still starts from hammerfall and returns to the edition.
    EXPECT_EQ(prompts, std::vector<std::string>{FormatText(550, {"Crater Run"})});
    prompts.clear();
    d.Deactivate();
    // Back to the edition, not the base game.
    EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "OPL");
    EXPECT_NE(ParamText().find("-game opl"), std::string::npos);
    EXPECT_EQ(Told(), std::vector<std::string>{FormatText(2318, {"Outpost Legion"})});
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdDeactivate));
  });
  // The single successful install is reported to the mod server once; the refused activation and
  // the switch back add no report.
  EXPECT_EQ(net_->DownloadReportsReceived(), 1);
}

TEST_F(CustomGamesDlgTest, TheActiveGameIsMarkedAndSwitchesAreTold) {
  Put("forge/liblist.gam", "game Forge\ngamedll x\n");
  LoadModRegistry(Base());
  RunDialog([this](CCustomGamesDlg& d) {
    EXPECT_EQ(d.list()->CellText(RowOf(d, "opl"), 5), TextByNumber(2316));
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdActivate));  // the edition is selected and active
    d.list()->Select(RowOf(d, "forge"), true);
    d.Activate();
    EXPECT_EQ(Told(), std::vector<std::string>{FormatText(2317, {"Forge"})});
    EXPECT_EQ(d.list()->CellText(RowOf(d, "forge"), 5), TextByNumber(2316));
    // The mark moves with the switch: the edition falls back to 538, the text of a mod that is
    // installed but not active.
    EXPECT_EQ(d.list()->CellText(RowOf(d, "opl"), 5), TextByNumber(538));
  });
}

TEST_F(CustomGamesDlgTest, ModsInstalledOutsideTheDialogAppearOnRefresh) {
  RunDialog([this](CCustomGamesDlg& d) {
    EXPECT_LT(RowOf(d, "forge"), 0);
    // As korvane-mods (or the player) would, while the dialog is open.
    Put("forge/liblist.gam", "game Forge\ngamedll x\n");
    // The explicit length keeps the bytes behind the NUL: 9 + 10 characters for the two lines, 1
    // for the NUL, 4 for "junk" and 1 for the literal's own terminator make 25.
    Put("nulmod/liblist.gam", std::string("game Nul\ngamedll x\n\0junk", 25));
    d.Refresh();
    EXPECT_GE(RowOf(d, "forge"), 0);
    EXPECT_EQ(d.list()->CellText(RowOf(d, "forge"), 5), TextByNumber(538));
    EXPECT_GE(RowOf(d, "nulmod"), 0);  // read up to the NUL byte
  });
  // And at the next opening.
  Put("ridge2/liblist.gam", "game Ridge2\ngamedll x\n");
  RunDialog([](CCustomGamesDlg& d) { EXPECT_GE(RowOf(d, "ridge2"), 0); });
}

TEST_F(CustomGamesDlgTest, LinkedAndBrokenFoldersAreNamedWithTheirReason) {
  Put("elsewhere/real/liblist.gam", "game Linked\ngamedll x\n");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere/real", dir.path() / "linked");
  // Here gamedll stands behind the NUL. Reading ends before it, so the folder counts as one
  // without a gamedll and is named in the message. The length 19 is 7 + 1 + 10 plus the literal's
  // terminator.
  Put("nogamedll/liblist.gam", std::string("game X\n\0gamedll x\n", 19));
  RunDialog([this](CCustomGamesDlg& d) {
    EXPECT_LT(RowOf(d, "linked"), 0);
    const auto told = Told();
    // Both folders are explained in one message, not in one prompt apiece.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("linked: "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("nogamedll: "), std::string::npos) << told[0];
  });
}

TEST_F(CustomGamesDlgTest, RemoveAsksByNameAndNeverTouchesTheEdition) {
  Put("forge/liblist.gam", "game Forge\ngamedll x\n");
  Put("forge/maps/a.bsp", "a");
  LoadModRegistry(Base());
  RunDialog([this](CCustomGamesDlg& d) {
    d.list()->Select(RowOf(d, "opl"), true);
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdRemove));
    // A direct call skips the disabled button, so Remove itself has to refuse the edition.
    d.Remove();  // even when asked directly
    EXPECT_TRUE(Exists("opl/liblist.gam"));
    d.list()->Select(RowOf(d, "forge"), true);
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdRemove));
    prompts.clear();
    d.Remove();
    const auto told = Told();
    ASSERT_EQ(told.size(), 2u);
    // The question gives the full path as well as the name, so the player sees which folder will
    // be deleted. A second message follows the removal.
    EXPECT_EQ(told[0], FormatText(2309, {"Forge", Base() + "/forge"}));
    EXPECT_FALSE(Exists("forge"));
    EXPECT_LT(RowOf(d, "forge"), 0);
    // Disk, list and registry must agree after a removal; a record left here would offer a mod
    // that has no files.
    EXPECT_EQ(FindMod(ModRegistryHead(), "forge"), nullptr);
  });
  // The active mod is not removed.
  Put("forge/liblist.gam", "game Forge\ngamedll x\n");
  LoadModRegistry(Base());
  ActivateMod(FindMod(ModRegistryHead(), "forge"));
  // The check and the removal are called separately, and both must refuse: a caller that goes
  // straight to RemoveInstalledMod gets the same answer as one that asks first.
  EXPECT_EQ(CheckModRemoval(Base(), "forge").result, ModRemoval::kActive);
  EXPECT_EQ(RemoveInstalledMod(Base(), "forge").result, ModRemoval::kActive);
  EXPECT_TRUE(Exists("forge/liblist.gam"));
}

TEST_F(CustomGamesDlgTest, CatalogueValuesAreShownSanely) {
  TestNetworkSpec plan;
  plan.mod_server.enabled = true;
  // The control character must come out as a space. A negative size and a rating that is not a
  // number must leave their cells empty instead of being formatted.
  plan.mod_server.catalogue = {{{"game", "Bad\x01Values"}, {"gamedir", "bad"}, {"size", "-5"}, {"rating", "nan"},
                                {"url_dl", "none"}}};
  net_ = std::make_unique<TestNetwork>(plan);
  ASSERT_TRUE(net_->Start());
  TheServerLists().Clear();
  TheServerLists().Read(net_->CommListText(), "test");
  RunDialog([](CCustomGamesDlg& d) {
    d.Refresh();
    const int row = RowOf(d, "bad");
    ASSERT_GE(row, 0);
    EXPECT_EQ(d.list()->CellText(row, 1), "Bad Values");
    EXPECT_EQ(d.list()->CellText(row, 3), "");  // not "-0.0mb"
    EXPECT_EQ(d.list()->CellText(row, 4), "");  // not "nan"
  });
}

TEST_F(CustomGamesDlgTest, TheAnsweredNoticeIsTheOnlyQuestion) {
  Put("tessaly/download.txt", "Custom games are made by players.");
  WriteSettingInt("Settings", "Download Prompt", 1);
  std::vector<std::string> titles;
  // One observer for the dialog and the notice it opens (it runs nested).
  CDialog::SetOpenObserver([this, &titles](CDialog& opened) {
    // The notice opens inside Install, so this branch runs while the other one is still waiting
    // for Install to return. Ending the notice with OK is what lets the install go on.
    if (auto* notice = dynamic_cast<CPromptDlg*>(&opened)) {
      titles.push_back(notice->title());
      notice->EndDialog(kIdOk);
    } else if (auto* d = dynamic_cast<CCustomGamesDlg*>(&opened)) {
      d->Refresh();
      d->list()->Select(RowOf(*d, "hammerfall"), true);
      prompts.clear();
      d->Install();
      d->EndDialog(kIdOk);
    }
  });
  CCustomGamesDlg dlg;
  dlg.DoModal();
  CDialog::SetOpenObserver(nullptr);
  EXPECT_TRUE(Exists("hammerfall/liblist.gam"));
  // Just the closing message is left: agreeing to the notice replaces question 556, which is asked
  // when the notice is off.
  EXPECT_EQ(Told(), std::vector<std::string>{FormatText(2336, {"Hammerfall"})});
  EXPECT_EQ(titles, std::vector<std::string>{FormatText(2322, {"Hammerfall"})});
}

TEST_F(CustomGamesDlgTest, WhyADownloadFailedIsSaidOnceItsWindowHasClosed) {
  // Hammerfall's address now gives bytes that are no archive.
  ModCatalogue catalogue = *catalogue_;
  // A catalogue entry is a list of name and value pairs. Everything after the last slash of the
  // address is replaced, so the request still goes to the same server but asks for broken.zip.
  for (auto& pair : catalogue[0])
    if (pair.first == "url_dl") pair.second = pair.second.substr(0, pair.second.rfind('/')) + "/broken.zip";
  // Confirms that entry 0, changed above, really is hammerfall; if the demo catalogue were
  // reordered, the test would otherwise break another mod's address.
  ASSERT_EQ(catalogue[0][1].second, "hammerfall");
  std::ofstream(*files_root_ + "/broken.zip", std::ios::binary) << std::string(4096, 'x');
  // SetUp already started a network with the good address, so it has to be replaced by one that
  // serves the changed catalogue.
  StartNetwork(catalogue);
  std::vector<bool> window_up;
  SetPromptHook([this, &window_up](int, const std::string& text) {
    prompts.push_back(text);
    bool up = false;
    // Notes for each prompt whether a download window was still up. One that has ended but is
    // still on the stack does not count.
    for (CDialog* d : CDialog::Stack()) up = up || (dynamic_cast<CModDownloadDlg*>(d) && !d->ended());
    window_up.push_back(up);
    // Answers OK to the install question too; without that the download would not start.
    return kPromptOk;
  });
  RunDialog([this, &window_up](CCustomGamesDlg& d) {
    d.Refresh();
    d.list()->Select(RowOf(d, "hammerfall"), true);
    prompts.clear();
    // Cleared together with prompts, so that the two lists stay in step and the last entry of one
    // belongs to the last entry of the other.
    window_up.clear();
    d.Install();
  });
  std::error_code ec;
  // The folder serves the whole suite, so the bad file is taken away again before other tests run.
  std::filesystem::remove(*files_root_ + "/broken.zip", ec);
  ASSERT_FALSE(Told().empty());
  EXPECT_NE(Told().back().find("Hammerfall"), std::string::npos) << Told().back();
  EXPECT_FALSE(Exists("hammerfall/liblist.gam"));
  ASSERT_EQ(window_up.size(), prompts.size());
  EXPECT_FALSE(window_up.back()) << "the reason is said over the custom games, not over the download window";
}

TEST_F(CustomGamesDlgTest, HeaderClicksSortAndAreRemembered) {
  RunDialog([](CCustomGamesDlg& d) {
    d.Refresh();
    // The first call makes column 3 the main key and the second reverses it. The sign holds the
    // direction, hence -3.
    d.list()->MakeSortColumnPrimary(3);
    d.list()->MakeSortColumnPrimary(3);
    EXPECT_EQ(d.list()->sort_key(), -3);
  });
  // The setting lists the main key first and the earlier key 1 behind it. It is read after the
  // dialog has closed, so the order must have been stored by then.
  EXPECT_EQ(ReadSettingText("Settings", "Mod Sort Order", ""), "-3;1;");
}

TEST_F(CustomGamesDlgTest, DownloadNoticeIsTheLeftAlignedSmallPrintOfDownloadTxt) {
  Put("tessaly/download.txt", "Custom games are made by players.");
  WriteSettingInt("Settings", "Download Prompt", 1);
  struct Seen {
    int w = 0, h = 0, points = 0;
    // Starts at 99 because the expected value is 0: if the notice never opened, a zero default
    // would pass unnoticed.
    unsigned format = 99;
    std::string title, message;
  } seen;
  CDialog::SetOpenObserver([&seen](CDialog& d) {
    auto* p = dynamic_cast<CPromptDlg*>(&d);
    if (!p) return;
    // The values are copied while the dialog is open, since it may be gone once ShowDownloadNotice
    // returns.
    seen = {p->rect().w, p->rect().h, p->message_font_size(), p->text_format(), p->title(), p->message()};
    p->EndDialog(kIdCancel);
  });
  EXPECT_FALSE(ShowDownloadNotice(nullptr));
  CDialog::SetOpenObserver(nullptr);
  EXPECT_EQ(seen.w, 500);
  EXPECT_EQ(seen.h, 450);
  EXPECT_EQ(seen.points, 11);
  EXPECT_EQ(seen.format, 0u);
  EXPECT_EQ(seen.title, TextByNumber(543));
  EXPECT_EQ(seen.message, "Custom games are made by players.");
  // Cancelling gives false and leaves the setting at 1, so the notice will be shown again next
  // time.
  EXPECT_EQ(ReadSettingInt("Settings", "Download Prompt", 0), 1);
}

}  // namespace
}  // namespace kv
