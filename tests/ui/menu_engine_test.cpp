// The main menu with the real substitute engine behind it: the start-up
// action brings the engine up, stepping back lays the menu out for a running
// game, Escape returns to the game, and quitting asks the in-game question.
#include <unistd.h>

#include <filesystem>

#include "config/video_modes.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "content/worker_queue.h"
#include "engine/engine.h"
#include "platform/event_loop.h"
#include "platform/settings_store.h"
#include "base/launcher.h"
#include "shell/main_menu.h"
#include "base/param_text.h"
#include "ui/blend_button.h"
#include "ui/ui_hooks.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

class EngineMenu : public CKVMainDlg {
 public:
  int phase = 0;
  bool running_layout_seen = false, returned_to_game = false;

 protected:
  int StepHook() override {
    int r = CKVMainDlg::StepHook();
    if (++steps_ > 5000) {  // bounded: a stalled engine fails the test
      EndDialog(98);
      return -1;
    }
    if (GetEngineState() == kStateFront && (phase == 0 || phase == 2)) {
      if (phase == 2) returned_to_game = true;
      ExecuteCommand("togglemenu\n");  // the engine's Escape
      ++phase;
    }
    return r;
  }
  void AfterMessages() override {
    CKVMainDlg::AfterMessages();
    if (GetEngineState() != kStateBehind) return;
    if (phase == 1) {
      running_layout_seen = laid_out_running() && button(kIdReturn)->visible() && !button(kIdReadme)->visible();
      phase = 2;
      InputEvent esc;
      esc.type = InputType::kKeyDown;
      esc.key = kKeyEscape;
      PostInputEvent(esc);
    } else if (phase == 3) {
      phase = 4;
      Quit();
    }
  }

 private:
  int steps_ = 0;
};

TEST(MenuWithEngine, EscapeReturnsAndQuitAsksTheInGameQuestion) {
  const fs::path game(KV_GAME_DIR);
  if (!fs::exists(game / "sw.dll") || !fs::exists(game / "tessaly/gfx/shell/splash.bmp"))
    GTEST_SKIP() << "the runnable tree is not built";
  const fs::path work = fs::temp_directory_path() / ("kv_menu_engine_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "config");
  // The engine looks for maps below its working directory (the base
  // directory when the launcher runs).
  fs::create_directories(work / "tessaly" / "maps");
  fs::copy_file(game / "tessaly" / "maps" / "outpost.bsp", work / "tessaly" / "maps" / "outpost.bsp");
  ::setenv("KORVANE_CONFIG_DIR", (work / "config").c_str(), 1);
  ResetSettingsStore(work / "config");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(work);
  ShutdownSearchPath();
  Launcher() = LauncherValues{};
  Launcher().base_dir = game.string();
  Launcher().video.windowed = 1;
  Launcher().video.renderer = 1;
  Launcher().video.windowed_mouse = 0;
  SetParamText("korvane -condebug -nofly +map outpost");
  InitSearchPath();
  LoadTextTable();
  ClearModeTable();
  FillEngineServices();
  ASSERT_TRUE(SetupEngineHeap());
  std::vector<std::string> prompts;
  SetPromptHook([&](int, const std::string& text) {
    prompts.push_back(text);
    return int(kPromptOk);
  });

  int result;
  bool running_layout_seen, returned;
  {
    EngineMenu menu;
    result = menu.DoModal();
    running_layout_seen = menu.running_layout_seen;
    returned = menu.returned_to_game;
  }
  EXPECT_EQ(result, kIdOk);
  EXPECT_TRUE(running_layout_seen);
  EXPECT_TRUE(returned);
  EXPECT_EQ(prompts, std::vector<std::string>{TextByNumber(235)});
  EXPECT_EQ(GetEngineState(), kStateStopped);

  SetPromptHook(nullptr);
  ResetEngineHost();
  FreeEngineHeap();
  StopWorkerThread();
  ClearModeTable();
  FreeTextTables();
  ShutdownSearchPath();
  fs::current_path(old_cwd);
  fs::remove_all(work);
}

}  // namespace
}  // namespace kv::test
