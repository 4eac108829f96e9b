// The launcher losing and regaining the focus while the real software engine
// is in front: focus moves are pushed as the platform reports them and read
// by whichever loop runs, as in the main menu's modal loop.
#include <SDL.h>

#include "engine/engine_internal.h"
#include "engine_fixture.h"
#include "platform/app_focus.h"
#include "platform/event_loop.h"
#include "platform/window.h"

namespace kv {
namespace {

// What the engine was told, recorded around its own entries.
struct Seen {
  int frames = 0;
  int display_hidden = -1;
  int suspended_calls = 0;
  EngineInterface real{};
};
Seen* g_seen = nullptr;

int CountFrame(float t, int state, int* result) {
  ++g_seen->frames;
  return g_seen->real.Frame(t, state, result);
}
void RecordDisplayHidden(int flag) {
  g_seen->display_hidden = flag;
  if (g_seen->real.SetDisplayHidden) g_seen->real.SetDisplayHidden(flag);
}
void RecordSuspended(int flag) {
  ++g_seen->suspended_calls;
  g_seen->real.SetSuspended(flag);
}

class EngineFocus : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_seen = &seen_;
    ResetAppFocus();
    SetFocusSettleSeconds(0);
    ASSERT_TRUE(InitVideo());
    ASSERT_TRUE(MainWindow().Create(640, 480, "launcher", false, false));
    HostHooks().show_menu = [] { MainWindow().Show(); };
    HostHooks().hide_menu = [] { MainWindow().Hide(); };
  }
  void TearDown() override {
    HostHooks() = EngineHostHooks{};
    EngineFixture::TearDown();
    MainWindow().Destroy();
    ResetAppFocus();
    g_seen = nullptr;
  }
  // Starts the engine in front (as "return to game" does) and listens in.
  void StartInFront(int windowed) {
    Launcher().video.windowed = windowed;
    SetParamText("korvane -condebug +map start1");
    ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
    ASSERT_EQ(GetEngineState(), kStateFront);
    seen_.real = Engine();
    Engine().Frame = CountFrame;
    Engine().SetDisplayHidden = RecordDisplayHidden;
    Engine().SetSuspended = RecordSuspended;
    MainWindow().Hide();
  }
  // One pass of the main menu's loop: show the engine, run its frame, and
  // when none ran, read the input as the dialogs do.
  static void Pass() {
    ShowEngineFromMenu();
    if (RunEngineFrame(0) == 0) {
      InputEvent e;
      for (int i = 0; i < 64 && PollInputEvent(e);) ++i;
    }
  }
  static void Passes(int n) {
    for (int i = 0; i < n; ++i) Pass();
  }
  static void Focus(SDL_Window* w, bool gained) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ev.window.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&ev);
  }
  static bool Shown(SDL_Window* w) { return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0; }
  static bool Suspended() { return Engine().IsSuspended && Engine().IsSuspended(); }

  Seen seen_;
};

TEST_F(EngineFocus, LosingAndRegainingTheFocusPausesAndResumesPlay) {
  enum Back { kEngineWindow, kLauncherRestored, kLauncherClicked };
  struct Case {
    const char* name;
    int windowed;
    bool frames_while_away;  // a windowed engine keeps running on the desktop
    int display_hidden_away;
    Back back;
  } cases[] = {
      {"windowed: back through the engine window", 1, true, 0, kEngineWindow},
      // The window manager focuses the launcher window as it appears and takes
      // the focus away as it minimises it; the player restores it later.
      {"full screen: back through the minimised launcher", 0, false, 1, kLauncherRestored},
      // No window manager: the launcher window is shown in front with the
      // focus forced on it, and waits for the player's click.
      {"full screen: back by a click in the launcher", 0, false, 1, kLauncherClicked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineHost();
    ResetAppFocus();
    SetFocusSettleSeconds(0);
    seen_ = Seen{};
    StartInFront(c.windowed);
    Focus(EngineWindow(), true);
    Passes(2);
    ASSERT_TRUE(Shown(EngineWindow()));
    ASSERT_FALSE(MainWindow().visible());

    // Away to another application.
    Focus(EngineWindow(), false);
    Pass();
    if (!c.windowed) Focus(MainWindow().handle(), true);  // the launcher window, shown by the pause
    if (c.back == kLauncherRestored) Focus(MainWindow().handle(), false);
    const int frames_lost = seen_.frames;
    Passes(3);
    EXPECT_FALSE(HostFlags().app_active);
    EXPECT_EQ(seen_.frames > frames_lost, c.frames_while_away);
    EXPECT_EQ(seen_.display_hidden, c.display_hidden_away);
    EXPECT_EQ(Shown(EngineWindow()), bool(c.windowed));
    // Full screen leaves the launcher behind as the way back, not a blank.
    EXPECT_EQ(MainWindow().visible(), !c.windowed);
    EXPECT_EQ(Suspended(), bool(c.windowed));

    // Back.
    if (c.back == kEngineWindow) {
      Focus(EngineWindow(), true);
    } else if (c.back == kLauncherRestored) {
      Focus(MainWindow().handle(), true);
    } else {
      SDL_Event click{};
      click.type = SDL_MOUSEBUTTONDOWN;
      click.button.windowID = MainWindow().id();
      click.button.button = SDL_BUTTON_LEFT;
      SDL_PushEvent(&click);
    }
    Pass();
    const int frames_back = seen_.frames;
    Passes(3);
    EXPECT_TRUE(HostFlags().app_active);
    EXPECT_EQ(GetEngineState(), kStateFront);
    EXPECT_GT(seen_.frames, frames_back) << "frames run again";
    EXPECT_TRUE(Shown(EngineWindow()));
    EXPECT_FALSE(MainWindow().visible());
    EXPECT_EQ(seen_.display_hidden, 0);
    EXPECT_FALSE(Suspended());
    EXPECT_TRUE(EngineWindowTopmost());
  }
}

TEST_F(EngineFocus, FocusMovingBetweenTheLaunchersWindowsIsNoDeactivation) {
  SetFocusSettleSeconds(60);
  StartInFront(0);
  Focus(MainWindow().handle(), true);
  Pass();
  // The menu's window lets the focus go; the engine window takes it a batch later.
  Focus(MainWindow().handle(), false);
  Passes(2);
  Focus(EngineWindow(), true);
  Pass();
  EXPECT_TRUE(HostFlags().app_active);
  EXPECT_EQ(seen_.display_hidden, -1) << "never paused";
  EXPECT_TRUE(Shown(EngineWindow()));
}

TEST_F(EngineFocus, FrontEngineStaysOnTopUnlessTheConsoleOrNoTopmost) {
  StartInFront(1);
  struct Case {
    const char* params;
    bool console;
    bool on_top;
  } cases[] = {{"korvane", false, true}, {"korvane", true, false}, {"korvane -notopmost", false, false}};
  for (const Case& c : cases) {
    SetParamText(c.params);
    HostFlags().console = c.console;
    MainWindow().Show();
    Pass();
    EXPECT_EQ(EngineWindowTopmost(), c.on_top) << c.params << " " << c.console;
    EXPECT_TRUE(Shown(EngineWindow()));
    EXPECT_FALSE(MainWindow().visible()) << "the menu makes way for the engine";
  }
  // In the background a windowed engine is suspended (told once) and not on top.
  SetParamText("korvane");
  HostFlags().console = false;
  Focus(EngineWindow(), false);
  Passes(3);
  EXPECT_TRUE(Suspended());
  EXPECT_EQ(seen_.suspended_calls, 1);
  EXPECT_FALSE(EngineWindowTopmost());
  Focus(EngineWindow(), true);
  Passes(2);
  EXPECT_FALSE(Suspended());
  EXPECT_EQ(seen_.suspended_calls, 2);
  EXPECT_TRUE(EngineWindowTopmost());
  // Behind the menu the engine window is left alone.
  SetHostState(kStateBehind);
  ShowLauncher();
  Pass();
  EXPECT_FALSE(Shown(EngineWindow()));
}

}  // namespace
}  // namespace kv
