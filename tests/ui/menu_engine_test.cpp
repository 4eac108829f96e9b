// The main menu with the real substitute engine behind it: the start-up
// action brings the engine up, stepping back lays the menu out for a running
// game, Escape returns to the game, and quitting asks the in-game question.
#include <unistd.h>

#include <SDL.h>

#include <filesystem>

#include "config/music.h"
#include "engine/video_modes.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "content/worker_queue.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "platform/app_focus.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/window.h"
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

class MenuWithEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path game(KV_GAME_DIR);
    if (!fs::exists(game / "sw.dll") || !fs::exists(game / "tessaly/gfx/shell/splash.bmp"))
      GTEST_SKIP() << "the runnable tree is not built";
    work_ = fs::temp_directory_path() / ("kv_menu_engine_" + std::to_string(::getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "config");
    // The engine looks for maps below its working directory (the base
    // directory when the launcher runs).
    fs::create_directories(work_ / "tessaly" / "maps");
    fs::copy_file(game / "tessaly" / "maps" / "outpost.bsp", work_ / "tessaly" / "maps" / "outpost.bsp");
    ::setenv("KORVANE_CONFIG_DIR", (work_ / "config").c_str(), 1);
    ResetSettingsStore(work_ / "config");
    old_cwd_ = fs::current_path();
    fs::current_path(work_);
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
    InstallEngineSoundServices();
    FillEngineServices();
    ASSERT_TRUE(SetupEngineHeap());
    SetPromptHook([this](int, const std::string& text) {
      prompts_.push_back(text);
      return int(kPromptOk);
    });
    set_up_ = true;
  }
  void TearDown() override {
    if (!set_up_) return;
    SetPromptHook(nullptr);
    ResetEngineHost();
    FreeEngineHeap();
    StopWorkerThread();
    ClearModeTable();
    FreeTextTables();
    ShutdownSearchPath();
    fs::current_path(old_cwd_);
    fs::remove_all(work_);
  }
  fs::path work_, old_cwd_;
  std::vector<std::string> prompts_;
  bool set_up_ = false;
};

TEST_F(MenuWithEngine, EscapeReturnsAndQuitAsksTheInGameQuestion) {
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
  EXPECT_EQ(prompts_, std::vector<std::string>{TextByNumber(235)});
  EXPECT_EQ(GetEngineState(), kStateStopped);
}

// A switch of the game directory while a game runs unloads the engine (as
// the launcher's switch hook does) and reloads the skin: the game is gone,
// so the menu no longer offers to return to it.
class SwitchMenu : public CKVMainDlg {
 public:
  bool running_layout_seen = false, return_after_switch = true;

 protected:
  int StepHook() override {
    int r = CKVMainDlg::StepHook();
    if (++steps_ > 5000) {
      EndDialog(98);
      return -1;
    }
    if (GetEngineState() == kStateFront && !escaped_) {
      ExecuteCommand("togglemenu\n");
      escaped_ = true;
    }
    return r;
  }
  void AfterMessages() override {
    CKVMainDlg::AfterMessages();
    if (done_ || !escaped_ || GetEngineState() != kStateBehind) return;
    running_layout_seen = laid_out_running() && button(kIdReturn)->visible();
    SelectEngine(nullptr, 0);
    SetHostState(kStateStopped);
    ReloadSkin();
    return_after_switch = button(kIdReturn)->visible();
    done_ = true;
    EndDialog(kIdOk);
  }

 private:
  int steps_ = 0;
  bool escaped_ = false, done_ = false;
};

TEST_F(MenuWithEngine, AfterAGameDirectorySwitchThereIsNoGameToReturnTo) {
  SwitchMenu menu;
  EXPECT_EQ(menu.DoModal(), kIdOk);
  EXPECT_TRUE(menu.running_layout_seen);
  EXPECT_FALSE(menu.return_after_switch);
}

// Away to another application and back, as the player does with Alt-Tab.
class FocusMenu : public CKVMainDlg {
 public:
  bool full_screen = false;
  int phase = 0;
  bool paused_as_expected = false, resumed = false;

 protected:
  int StepHook() override {
    int r = CKVMainDlg::StepHook();
    if (start_ < 0) start_ = MonotonicSeconds();
    // Bounded: a stalled engine, or a launcher that never comes back, fails the test.
    if (++steps_ > 5000 || MonotonicSeconds() - start_ > 30) {
      EndDialog(98);
      return -1;
    }
    SDL_Window* engine = SDL_GetWindowFromID(EngineWindowId());
    const bool engine_shown = engine && (SDL_GetWindowFlags(engine) & SDL_WINDOW_SHOWN);
    switch (phase) {
      case 0:  // playing: the focus goes to another application
        if (GetEngineState() == kStateFront && engine_shown && ++front_ > 3) {
          Push(EngineWindowId(), false);
          phase = 1;
        }
        break;
      case 1:  // away for a few passes, then back
        // Full screen: the window manager focuses the launcher window as the
        // pause shows it, and takes the focus away as it minimises it.
        if (!HostFlags().app_active && away_ == 0 && full_screen) {
          Push(MainWindow().id(), true);
          Push(MainWindow().id(), false);
        }
        if (!HostFlags().app_active && ++away_ > 5) {
          paused_as_expected = full_screen ? !engine_shown && MainWindow().visible() : engine_shown;
          // Full screen: the player restores the launcher window the pause left minimised.
          Push(full_screen ? MainWindow().id() : EngineWindowId(), true);
          phase = 2;
        }
        break;
      case 2:  // frames run again in front, then Escape and quit
        if (HostFlags().app_active && GetEngineState() == kStateFront && engine_shown && !MainWindow().visible() &&
            r == 1 && ++back_ > 3) {
          resumed = true;
          ExecuteCommand("togglemenu\n");
          phase = 3;
        }
        break;
      default: break;
    }
    return r;
  }
  void AfterMessages() override {
    CKVMainDlg::AfterMessages();
    if (phase == 3 && GetEngineState() == kStateBehind) {
      phase = 4;
      Quit();
    }
  }

 private:
  static Uint32 EngineWindowId();
  static void Push(Uint32 window, bool gained) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ev.window.windowID = window;
    SDL_PushEvent(&ev);
  }
  int steps_ = 0, front_ = 0, away_ = 0, back_ = 0;
  double start_ = -1;
};

Uint32 FocusMenu::EngineWindowId() { return EngineWindow() ? SDL_GetWindowID(EngineWindow()) : 0; }

TEST_F(MenuWithEngine, PlayResumesAfterTheFocusComesBack) {
  for (int windowed : {0, 1}) {
    SCOPED_TRACE(windowed ? "windowed" : "full screen");
    Launcher().video.windowed = windowed;
    SetParamText("korvane -condebug -nofly +map outpost");
    ResetAppFocus();
    SetFocusSettleSeconds(0);
    prompts_.clear();
    int result;
    bool paused, resumed;
    {
      FocusMenu menu;
      menu.full_screen = !windowed;
      result = menu.DoModal();
      paused = menu.paused_as_expected;
      resumed = menu.resumed;
    }
    EXPECT_EQ(result, kIdOk);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(prompts_, std::vector<std::string>{TextByNumber(235)});
    ResetEngineHost();
  }
  ResetAppFocus();
}

}  // namespace
}  // namespace kv::test
