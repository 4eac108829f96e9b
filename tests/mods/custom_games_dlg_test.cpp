// The custom games dialog driven as a player would, against the test
// network's mod server and master and the real HTTP and FTP servers.
#include "mods/custom_games_dlg.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "mod_files.h"
#include "mods/mod_progress_dlg.h"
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

class CustomGamesDlgTest : public test::ModsTest {
 protected:
  void SetUp() override {
    test::ModsTest::SetUp();
    Launcher().video.windowed = 1;
    SetFlyEnabled(false);
    ASSERT_NE(servers_, nullptr);
    TestNetworkSpec plan;
    plan.mod_server.enabled = true;
    plan.mod_server.catalogue = *catalogue_;
    TestGameServerSpec s;
    s.dir = "hammerfall";
    s.players.resize(3);
    plan.servers = {s};
    net_ = std::make_unique<TestNetwork>(plan);
    ASSERT_TRUE(net_->Start());
    TheServerLists().Clear();
    TheServerLists().Read(net_->CommListText(), "test");
    WriteSettingInt("Settings", "Download Prompt", 0);
  }
  void TearDown() override {
    CDialog::SetOpenObserver(nullptr);
    TheServerLists().Clear();
    test::ModsTest::TearDown();
  }

  // Runs the dialog; `act` runs once it is open, then the dialog closes.
  void RunDialog(std::function<void(CCustomGamesDlg&)> act) {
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

  static int RowOf(CCustomGamesDlg& d, const char* gamedir) {
    for (int i = 0; i < d.list()->count(); ++i)
      if (EqualNoCase(ModValue(static_cast<ModRecord*>(d.list()->RowData(i)), "gamedir"), gamedir)) return i;
    return -1;
  }
  static bool Enabled(CCustomGamesDlg& d, int id) { return d.Item(id)->enabled(); }

  // The HTTP and FTP servers and the demo files serve the whole suite.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/kvmoddemo.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    files_root_ = new std::string(tmpl);
    servers_ = new ModFileServers;
    ASSERT_TRUE(servers_->Start(*files_root_)) << servers_->Error();
    catalogue_ = new ModCatalogue(WriteDemoMods(*files_root_, servers_->HttpPort(), servers_->FtpPort()));
  }
  static void TearDownTestSuite() {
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
    EXPECT_EQ(d.list()->CellText(0, 5), TextByNumber(538));
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdActivate));
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdInstall));  // url_dl "none"
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdDeactivate));
  });
}

TEST_F(CustomGamesDlgTest, RefreshThenInstallMakesTheModCurrent) {
  RunDialog([this](CCustomGamesDlg& d) {
    d.Refresh();
    ASSERT_EQ(d.list()->count(), 4);
    int row = RowOf(d, "hammerfall");
    ASSERT_GE(row, 0);
    EXPECT_EQ(d.list()->CellText(row, 5), TextByNumber(539));
    EXPECT_EQ(d.list()->CellText(row, 6), "1");
    EXPECT_EQ(d.list()->CellText(row, 7), "3");
    d.list()->Select(row, true);
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdInstall));
    EXPECT_TRUE(Enabled(d, CCustomGamesDlg::kIdVisit));
    d.Install();
    EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "hammerfall");
    EXPECT_NE(ParamText().find("-game hammerfall"), std::string::npos);
    row = RowOf(d, "hammerfall");
    EXPECT_EQ(d.list()->selected(), row);
    EXPECT_EQ(d.list()->CellText(row, 5), TextByNumber(538));
    EXPECT_TRUE(Exists("hammerfall/maps/forge.bsp"));
    // A mod that cannot be downloaded has no Install; activating one not on disk says so.
    d.list()->Select(RowOf(d, "craterrun"), true);
    EXPECT_FALSE(Enabled(d, CCustomGamesDlg::kIdInstall));
    prompts.clear();
    d.Activate();
    EXPECT_EQ(prompts, std::vector<std::string>{FormatText(550, {"Crater Run"})});
    d.Deactivate();
    EXPECT_EQ(CurrentMod(), nullptr);
    EXPECT_EQ(ParamText().find("-game"), std::string::npos);
  });
  EXPECT_EQ(net_->DownloadReportsReceived(), 1);
}

TEST_F(CustomGamesDlgTest, HeaderClicksSortAndAreRemembered) {
  RunDialog([](CCustomGamesDlg& d) {
    d.Refresh();
    d.list()->MakeSortColumnPrimary(3);
    d.list()->MakeSortColumnPrimary(3);
    EXPECT_EQ(d.list()->sort_key(), -3);
  });
  EXPECT_EQ(ReadSettingText("Settings", "Mod Sort Order", ""), "-3;1;");
}

TEST_F(CustomGamesDlgTest, DownloadNoticeIsTheLeftAlignedSmallPrintOfDownloadTxt) {
  Put("tessaly/download.txt", "Custom games are made by players.");
  WriteSettingInt("Settings", "Download Prompt", 1);
  struct Seen {
    int w = 0, h = 0, points = 0;
    unsigned format = 99;
    std::string title, message;
  } seen;
  CDialog::SetOpenObserver([&seen](CDialog& d) {
    auto* p = dynamic_cast<CPromptDlg*>(&d);
    if (!p) return;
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
  EXPECT_EQ(ReadSettingInt("Settings", "Download Prompt", 0), 1);
}

}  // namespace
}  // namespace kv
