#include "shell/app.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "content/messages.h"
#include "config/profile.h"
#include "engine/engine.h"
#include "mods/mod_registry.h"
#include "platform/settings_store.h"
#include "platform/temp_dir.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {
namespace {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    base.Write("kv_res.lst", "");
    base.Write("meridian.inf", "[Ident]\nPatchVersion=2.0.0.1\nShortTitle=KVTEST\n");
    base.Write("tessaly/liblist.gam", "game \"Korvane\"\ngamedll \"dlls/mp.so\"\n");
    base.Write("opl/liblist.gam", "game \"Outpost Legion\"\ngamedll \"dlls/opl.so\"\ntype \"multiplayer_only\"\n");
    base.Write("tessaly/gfx/shell/kb_keys.lst", "0 \"<UNKNOWN>\" x -\n1 \"SPACE\" \"SPACE\" -\n");
    base.Write("tessaly/gfx/shell/kb_def.lst", "SPACE \"+jump\"\n");
    options.base_dir = base.str();
    options.lock_dir = base.path();
    options.main_menu = [this] {
      ++menu_runs;
      return 0;
    };
  }
  void TearDown() override { std::filesystem::current_path(cwd_); }

  test::TempDir base;
  AppOptions options;
  int menu_runs = 0;
  std::filesystem::path cwd_;
};

TEST_F(AppTest, StartUpBuildsLauncherStateAndForcesTheGameDirectory) {
  const char* argv[] = {"korvane", "-game", "foo", "-cpumhz", "1", "-lw", "800"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(7, argv)) << app.stopped_at();
  EXPECT_EQ(ParamText(), "korvane -cpumhz 1 -lw 800 -game opl");
  const LauncherValues& l = Launcher();
  EXPECT_EQ(l.base_dir, base.str());
  EXPECT_EQ(l.product_version, "2.0.0.1");
  EXPECT_EQ(l.product_ident, "KVTEST");
  EXPECT_EQ(l.launcher_width, 800);
  EXPECT_EQ(l.cpu_mhz, 1024);
  EXPECT_GE(l.socket_budget, 1);
  ASSERT_NE(CurrentMod(), nullptr);
  EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "OPL");
  ASSERT_NE(BaseGameMod(), nullptr);
  EXPECT_EQ(ReadSettingInt("Settings", "Version", 0), 1);
  EXPECT_EQ(std::filesystem::current_path(), base.path());
  // The player profile exists for the run; a first start writes the config file.
  ASSERT_NE(Profile(), nullptr);
  EXPECT_EQ(Profile()->config.keys[1].binding, "+jump");
  EXPECT_NE(base.Read("opl/config.cfg").find("bind \"SPACE\" \"+jump\""), std::string::npos);

  // A second launcher ends quietly while the first one runs.
  CNetGameApp second(options);
  EXPECT_FALSE(second.InitInstance(1, argv));
  EXPECT_EQ(second.stopped_at(), "lock");
  second.ExitInstance();

  app.Run();
  EXPECT_EQ(menu_runs, 1);
  app.ExitInstance();
  EXPECT_EQ(ModRegistryHead(), nullptr);
  CNetGameApp third(options);
  EXPECT_TRUE(third.InitInstance(5, argv));
}

std::vector<std::string> g_sent;

TEST_F(AppTest, SwitchingGamesDuringAGameAsksFirstAndDisconnects) {
  base.Write("kv_res.lst", "240 \"Leave the game?\"\n");
  const char* argv[] = {"korvane", "-cpumhz", "1"};
  CNetGameApp app(options);
  ASSERT_TRUE(app.InitInstance(3, argv)) << app.stopped_at();
  Engine().QueryClientStatus = [](ClientStatus* s, int) {
    s->connection_state = kConnInGame;
    s->game_in_progress = 1;
    return 1;
  };
  Engine().ExecuteCommand = [](const char* text) { g_sent.push_back(text); };
  std::vector<std::string> asked;
  int answer = kPromptCancel;
  SetPromptHook([&](int, const std::string& text) {
    asked.push_back(text);
    return answer;
  });
  const ModRecord* opl = CurrentMod();
  EXPECT_EQ(ActivateMod(BaseGameMod()), ModActivation::Cancelled);
  EXPECT_EQ(CurrentMod(), opl);
  EXPECT_TRUE(g_sent.empty());
  answer = kPromptOk;
  EXPECT_EQ(ActivateMod(BaseGameMod()), ModActivation::Activated);
  EXPECT_EQ(CurrentMod(), BaseGameMod());
  EXPECT_EQ(g_sent, std::vector<std::string>{"disconnect\n"});
  EXPECT_EQ(asked, (std::vector<std::string>{"Leave the game?", "Leave the game?"}));
  SetPromptHook({});
  CopyDefaultEngineTable();
  g_sent.clear();
}

TEST_F(AppTest, MissingResourceFileEndsStartUp) {
  std::filesystem::remove(base.path() / "kv_res.lst");
  CNetGameApp app(options);
  const char* argv[] = {"korvane"};
  EXPECT_FALSE(app.InitInstance(1, argv));
  EXPECT_EQ(app.stopped_at(), "resource");
}

TEST_F(AppTest, WholeRunEndsCleanly) {
  const char* argv[] = {"korvane", "-cpumhz", "1", "@missing-file"};
  EXPECT_EQ(KorvaneMain(4, argv, options), 0);
  EXPECT_EQ(menu_runs, 1);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(AppTest, MissingKeyListEndsStartUp) {
  std::filesystem::remove(base.path() / "tessaly/gfx/shell/kb_keys.lst");
  std::vector<std::string> shown;
  SetPromptHook([&](int, const std::string& text) {
    shown.push_back(text);
    return int(kPromptOk);
  });
  const char* argv[] = {"korvane"};
  CNetGameApp app(options);
  EXPECT_FALSE(app.InitInstance(1, argv));
  EXPECT_EQ(app.stopped_at(), "profile");
  EXPECT_EQ(shown.size(), 1u);
  SetPromptHook(nullptr);
}

}  // namespace
}  // namespace kv
