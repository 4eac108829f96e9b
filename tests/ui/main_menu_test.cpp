/*
 * Runs the real main menu through its modal loop and checks layout, texts, quitting, start-up
 * switches, window placement and the fly transition. TestMenu counts the loop's passes in
 * AfterMessages and hands control to a test's callbacks there, while MainMenuTest::Run builds a
 * menu, lets a script act on pass 2 and returns the modal result. Scripts copy what they need into
 * the test's locals, because the menu is destroyed when Run returns. Parameters, hooks, dialog
 * registrations and launcher values live outside the menu, so they are set before or during a run
 * and several tests put them back by hand.
 */
#include "content/messages.h"
#include "content/text_table.h"
#include "base/launcher.h"
#include "shell/main_menu.h"
#include "base/param_text.h"
#include "platform/canvas.h"
#include "platform/event_loop.h"
#include "platform/timers.h"
#include "platform/window.h"
#include "engine/engine.h"

#include <SDL.h>
#include "ui/blend_button.h"
#include "ui/named_dialogs.h"
#include "ui/readme_dlg.h"
#include "ui/ui_hooks.h"
#include "ui/static_text.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

// Opens the menu's protected steps to tests and gives them two callbacks per pass, on_pass to act
// and observe to look.
class TestMenu : public CKVMainDlg {
 public:
  std::function<void(TestMenu&, int pass)> on_pass;
  // Sees every pass, also the one in which the menu closed.
  std::function<void(TestMenu&, int pass)> observe;
  using CKVMainDlg::OnCommand;
  using CKVMainDlg::PreTranslate;

 protected:
  // The base class finishes its own pass first, so callbacks see its result. ended() is tested
  // again before each later step: a script that closes the menu on pass 20 keeps its own result
  // instead of having it replaced by 99.
  void AfterMessages() override {
    CKVMainDlg::AfterMessages();
    ++passes_;
    if (observe) observe(*this, passes_);
    if (on_pass && !ended()) on_pass(*this, passes_);
    if (passes_ >= 20 && !ended()) EndDialog(99);  // bounded: a test that stalls fails
  }

 private:
  int passes_ = 0;
};

class MainMenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Both questions contain "Quit?", so Questions() catches either one, and comparing with the
    // exact text tells the in-game question from the idle one.
    UseTexts("78 \"110 26\"\n480 \"0\"\n498 \"0\"\n235 \"In a game. Quit?\"\n236 \"Quit?\"\n");
  }
  // Runs the menu; `script` acts on the second pass (the first has completed).
  int Run(std::function<void(TestMenu&)> script, std::function<void(TestMenu&, int pass)> observe = nullptr) {
    // A new menu for each run starts the pass count at zero. The lambda below holds `script` by
    // reference, which is valid because DoModal returns before Run does. A result of 99 means
    // nothing closed the menu within 20 passes.
    TestMenu menu;
    menu.set_no_wait(1);
    menu.observe = std::move(observe);
    menu.on_pass = [&](TestMenu& m, int pass) {
      if (pass == 2) script(m);
    };
    return menu.DoModal();
  }
  // The questions asked (skin reports aside).
  std::vector<std::string> Questions() const {
    std::vector<std::string> q;
    for (const std::string& p : prompts_)
      if (p.find("Quit?") != std::string::npos) q.push_back(p);
    return q;
  }
  // Pairs each visible button's id with its top edge, in the order of the id list below and not
  // from top to bottom. The custom game button comes last here wherever it stands on screen.
  static std::vector<std::pair<int, int>> VisibleButtons(const CKVMainDlg& m) {
    std::vector<std::pair<int, int>> rows;
    for (int id : {kIdConsole, kIdReturn, kIdConfigure, kIdMultiplayer, kIdReadme, kIdManual, kIdPreviews, kIdQuit,
                   kIdCustomGame})
      if (m.button(id)->visible()) rows.push_back({id, m.button(id)->rect().y});
    return rows;
  }
};

TEST_F(MainMenuTest, PromptsRaisedWhileTheMenuIsBuiltFindTheButtonStripLoaded) {
  PutSkin("btns_main", 110, 26 * 3 * 23, Rgb(90, 90, 90));
  // Everything else is missing: the first picture the menu asks for is reported.
  bool asked = false, strip_then = false;
  SetPromptHook([&](int, const std::string&) {
    // Sampled at the first prompt only; by a later one the strip could have been loaded and would
    // hide a wrong order.
    if (!asked) strip_then = MainButtonStrip().loaded();
    asked = true;
    return 1;
  });
  Run([](TestMenu& m) { m.EndDialog(0); });
  EXPECT_TRUE(asked);
  EXPECT_TRUE(strip_then) << "the first prompt would show bracket text buttons";
}

TEST_F(MainMenuTest, TitleComesFromTheTextTable) {
  // The title band of the menu as drawn with the given title texts.
  auto title_band = [&](const char* title, const char* subtitle) {
    // The tables from SetUp or the previous drawing go first, so that the texts given here are the
    // ones in use when the menu is built.
    FreeTextTables();
    UseTexts(std::string("78 \"110 26\"\n480 \"0\"\n498 \"0\"\n2401 \"") + title + "\"\n2402 \"" + subtitle + "\"\n");
    std::vector<Color> band;
    Run([&](TestMenu& m) {
      Canvas screen(Launcher().launcher_width, Launcher().launcher_height);
      m.PaintTo(screen);
      // Rows 104 to 167 across the full width, 64 rows in all, are compared pixel by pixel.
      for (int y = 104; y < 168; ++y)
        for (int x = 0; x < screen.width(); ++x) band.push_back(screen.Pixel(x, y));
      m.EndDialog(0);
    });
    return band;
  };
  const auto standard = title_band("OUTPOST LEGION", "K O R V A N E");
  EXPECT_NE(title_band("MY MOD", "K O R V A N E"), standard) << "title";
  EXPECT_NE(title_band("OUTPOST LEGION", "SOMETHING ELSE"), standard) << "subtitle";
  // Drawing the first texts again must give the same pixels; otherwise the two differences above
  // could come from something that varies between runs.
  EXPECT_EQ(title_band("OUTPOST LEGION", "K O R V A N E"), standard);
}

TEST_F(MainMenuTest, LayoutsForEachEngineState) {
  std::vector<std::pair<int, int>> idle, running;
  Run([&](TestMenu& m) {
    idle = VisibleButtons(m);
    EXPECT_EQ(m.button(kIdQuit)->rect().x, 70);
    EXPECT_EQ(m.help(kIdQuit)->rect().x, 190);
    // The help text starts at x 190 and is 282 wide, so it ends at 472. The readme line's right
    // edge lies further out, at 572.
    EXPECT_EQ(m.help(kIdQuit)->rect().w, 472 - 190);
    EXPECT_EQ(m.help(kIdReadme)->rect().right(), 640 - 60 - 8) << "inside the framed panel";
    // The first argument selects the layout for a running game, so no engine is needed. Return
    // takes the top row and readme drops out, which keeps six rows at a step of 32: 180, 212 and
    // so on to 340.
    m.LayoutMenu(true, true);
    running = VisibleButtons(m);
    m.EndDialog(0);
  });
  EXPECT_EQ(idle, (std::vector<std::pair<int, int>>{{kIdConfigure, 180}, {kIdMultiplayer, 212}, {kIdReadme, 244},
                                                   {kIdManual, 276}, {kIdPreviews, 308}, {kIdQuit, 340}}));
  EXPECT_EQ(running, (std::vector<std::pair<int, int>>{{kIdReturn, 180}, {kIdConfigure, 212}, {kIdMultiplayer, 244},
                                                      {kIdManual, 276}, {kIdPreviews, 308}, {kIdQuit, 340}}));
}

TEST_F(MainMenuTest, ConsoleSwitchHeadsTheColumnWithTighterRows) {
  // With the console button the step is 28, so the seventh row stands at 180 + 6 * 28 = 348. Seven
  // rows without the console, as in the custom game test, keep the step of 32 and end at 372.
  SetParamText("korvane -console");
  std::vector<std::pair<int, int>> rows;
  Run([&](TestMenu& m) {
    rows = VisibleButtons(m);
    m.EndDialog(0);
  });
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{kIdConsole, 180}, {kIdConfigure, 208}, {kIdMultiplayer, 236},
                                                   {kIdReadme, 264}, {kIdManual, 292}, {kIdPreviews, 320},
                                                   {kIdQuit, 348}}));
}

TEST_F(MainMenuTest, CustomGameStandsInTheColumnOnceItsDialogIsThere) {
  // An empty handler is enough: being registered is what brings the button into the column. The
  // registration outlives the menu, hence the reset after the run.
  SetMenuDialog(MenuDialog::kCustomGame, [](CDlgBase&, Control*) {});
  std::vector<std::pair<int, int>> rows;
  Run([&](TestMenu& m) {
    rows = VisibleButtons(m);
    EXPECT_FALSE(m.button(kIdCustomGame)->disabled());
    m.EndDialog(0);
  });
  SetMenuDialog(MenuDialog::kCustomGame, nullptr);
  // VisibleButtons lists the custom game button last, so the rows are put in screen order before
  // comparing.
  std::sort(rows.begin(), rows.end(), [](auto a, auto b) { return a.second < b.second; });
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{kIdConfigure, 180}, {kIdMultiplayer, 212}, {kIdCustomGame, 244},
                                                   {kIdReadme, 276}, {kIdManual, 308}, {kIdPreviews, 340},
                                                   {kIdQuit, 372}}));
}

TEST_F(MainMenuTest, LeftOutControlsAreHiddenAndDisabledAndTheConsoleHasItsHelpLine) {
  SetParamText("korvane -console");
  UseTexts("78 \"110 26\"\n480 \"0\"\n498 \"0\"\n496 \"Show the console.\"\n");
  Run([&](TestMenu& m) {
    m.LayoutMenu(true, true);
    for (int id : {kIdReadme, kIdCustomGame}) {
      EXPECT_FALSE(m.button(id)->visible()) << id;
      EXPECT_FALSE(m.button(id)->enabled()) << id;
    }
    EXPECT_FALSE(m.help(kIdReadme)->enabled());
    EXPECT_TRUE(m.button(kIdReturn)->enabled());
    // A fatal assertion leaves just this lambda. EndDialog would then be skipped and the menu
    // would run on to its pass limit.
    ASSERT_NE(m.help(kIdConsole), nullptr);
    EXPECT_TRUE(m.help(kIdConsole)->visible());
    EXPECT_EQ(m.help(kIdConsole)->text(), "Show the console.");
    EXPECT_EQ(m.help(kIdConsole)->rect().y, m.button(kIdConsole)->rect().y);
    // Going back to the idle layout must enable readme again, so hiding a control may not disable
    // it for good.
    m.LayoutMenu(false, true);
    EXPECT_TRUE(m.button(kIdReadme)->enabled());
    m.EndDialog(0);
  });
}

TEST_F(MainMenuTest, ButtonsWithoutTheirDialogsAreDisabled) {
  // Configure alone gets a handler, which makes multiplayer the counterexample; quit needs no
  // registered dialog.
  SetMenuDialog(MenuDialog::kConfigure, [](CDlgBase&, Control*) {});
  Run([&](TestMenu& m) {
    EXPECT_FALSE(m.button(kIdConfigure)->disabled());
    EXPECT_TRUE(m.button(kIdMultiplayer)->disabled());
    EXPECT_FALSE(m.button(kIdQuit)->disabled());
    m.EndDialog(0);
  });
  SetMenuDialog(MenuDialog::kConfigure, nullptr);
}

TEST_F(MainMenuTest, ReloadingTheSkinTakesTheNewGamesTexts) {
  std::string before, after;
  Run([&](TestMenu& m) {
    before = m.button(kIdQuit)->text();
    // The new texts must be in place before ReloadSkin, which is the step expected to carry them
    // into the existing buttons and help lines.
    FreeTextTables();
    UseTexts("78 \"110 26\"\n264 \"Leave\"\n196 \"Back to the desktop\"\n");
    m.ReloadSkin();
    after = m.button(kIdQuit)->text() + "/" + m.help(kIdQuit)->text();
    m.EndDialog(0);
  });
  EXPECT_NE(before, "Leave");
  EXPECT_EQ(after, "Leave/Back to the desktop");
}

// On Cancel the menu runs on to pass 20 and returns 99; on OK it returns kIdOk.
TEST_F(MainMenuTest, QuitAsksAndClosesOnlyOnYes) {
  // After the question is answered, does the menu run another pass?
  struct Outcome {
    int answer;
    int result;
    int open_after_answer;  // 1: it ran on; -1: no pass came after the answer, the menu closed there
  } cases[] = {{kPromptCancel, 99, 1}, {kPromptOk, kIdOk, -1}};
  for (const Outcome& c : cases) {
    prompt_answer_ = c.answer;
    prompts_.clear();
    int open_after_answer = -1;
    int result = Run([](TestMenu& m) { PostClick(m, *m.button(kIdQuit)); },
                     [&](TestMenu& m, int) {
                       // Records the first pass that sees the question asked and ignores later
                       // ones. A pass with the menu already ended would give 0, which neither case
                       // accepts.
                       if (open_after_answer < 0 && !Questions().empty()) open_after_answer = m.ended() ? 0 : 1;
                     });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Questions(), std::vector<std::string>{"Quit?"});
    EXPECT_EQ(open_after_answer, c.open_after_answer) << c.answer;
  }

  prompt_answer_ = kPromptOk;
  prompts_.clear();
  EXPECT_EQ(Run([](TestMenu& m) { PostKey(kKeyEscape); (void)m; }), kIdOk) << "Escape quits an idle menu";
  EXPECT_EQ(Questions(), std::vector<std::string>{"Quit?"});
}

TEST_F(MainMenuTest, OpenDialogSwitchOpensANamedDialogOverTheMenu) {
  int opened = 0;
  bool over_menu = false;
  // The handler must find the menu both as its parent and already running, not merely constructed.
  RegisterNamedDialog("probe", [&](CDlgBase& parent) {
    ++opened;
    over_menu = dynamic_cast<CKVMainDlg*>(&parent) != nullptr && parent.running();
  });
  SetParamText("korvane -opendialog probe");
  Run([](TestMenu& m) { m.EndDialog(0); });
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(over_menu);

  SetParamText("korvane -opendialog nosuch");
  // Capture starts just before the run and is collected right after it, so the message is looked
  // for in this run's output alone.
  testing::internal::CaptureStderr();
  bool menu_ran_on = false;
  Run([&](TestMenu& m) {
    menu_ran_on = true;
    m.EndDialog(0);
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"nosuch\""), std::string::npos) << err;
  EXPECT_NE(err.find("probe"), std::string::npos) << "the known names are listed: " << err;
  EXPECT_TRUE(menu_ran_on) << "the menu opens as usual";
  EXPECT_EQ(opened, 1);
  // The handler refers to this test's locals, so it has to be removed before they go out of scope.
  RegisterNamedDialog("probe", nullptr);
}

TEST_F(MainMenuTest, EngineWithoutAStatusRecordIsNotInAGame) {
  // Cancel keeps the menu open after Quit, so the script can set the engine state back before it
  // ends the dialog itself.
  prompt_answer_ = kPromptCancel;
  Run([](TestMenu& m) {
    SetHostState(kStateBehind);
    m.Quit();
    SetHostState(kStateStopped);
    m.EndDialog(0);
  });
  EXPECT_EQ(Questions(), std::vector<std::string>{"Quit?"});
}

TEST_F(MainMenuTest, QuitDoesNothingWhileTheBrowserIsOpen) {
  // The script never ends the dialog, so 99 proves that Quit left the menu open.
  EXPECT_EQ(Run([](TestMenu& m) {
              Launcher().browser_open = true;
              m.Quit();
              Launcher().browser_open = false;
            }),
            99);
  EXPECT_TRUE(Questions().empty());
}

TEST_F(MainMenuTest, NoPromptSwitchQuitsWithoutAsking) {
  SetParamText("korvane -noprompt");
  EXPECT_EQ(Run([](TestMenu& m) { PostClick(m, *m.Item(kIdClose)); }), kIdOk);
  EXPECT_TRUE(Questions().empty());
}

TEST_F(MainMenuTest, VellumModeShowsItsLogoUnlessTactix) {
  // A 14-byte file header, a 40-byte info header and one row: a 24-bit pixel takes 3 bytes, padded
  // to 4. The fields are little-endian and the values below 256, so setting the low byte of each
  // is enough.
  std::string bmp(14 + 40 + 4, '\0');  // 1 x 1, 24 bits
  bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 1, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
  Put("tessaly/gfx/shell/vellum_logo.bmp", bmp);
  struct Case {
    const char* params;
    bool logo;
  } cases[] = {{"korvane", false}, {"korvane -vellum", true}, {"korvane -vellum -game TACTIX", false}};
  for (const Case& c : cases) {
    SetParamText(c.params);
    bool has = false;
    Rect r;
    Run([&](TestMenu& m) {
      has = m.heading() != nullptr;
      r = m.heading_rect();
      m.EndDialog(0);
    });
    EXPECT_EQ(has, c.logo) << c.params;
    if (c.logo) {
      // The last two values are the size of the 1 x 1 bitmap written above.
      EXPECT_EQ(r, (Rect{45, 45, 1, 1}));
    }
  }
}

TEST_F(MainMenuTest, ShowingOrActivatingTheMenuPlacesItAgain) {
  for (const char* params : {"korvane", "korvane -tl"}) {
    SetParamText(params);
    std::vector<std::pair<int, int>> seen;
    SDL_DisplayMode mode{};
    Run([&](TestMenu& m) {
      SDL_Window* w = MainWindow().handle();
      SDL_GetCurrentDisplayMode(0, &mode);
      auto pos = [&] {
        int x, y;
        SDL_GetWindowPosition(w, &x, &y);
        seen.push_back({x, y});
      };
      // The window is moved away before each of the two triggers, so a trigger that does nothing
      // leaves it at 3, 4 and fails.
      SDL_SetWindowPosition(w, 3, 4);
      HostHooks().show_menu();
      pos();
      SDL_SetWindowPosition(w, 3, 4);
      InputEvent activate;
      activate.type = InputType::kActivate;
      m.Dispatch(activate);
      pos();
      m.EndDialog(0);
    });
    std::pair<int, int> expected{0, 0};
    // Without -tl the 640 x 480 window is centred: on a 1920 x 1080 display that is (640, 300).
    // With -tl it goes to the top left corner.
    if (std::string(params) == "korvane") expected = {(mode.w - 640) / 2, (mode.h - 480) / 2};
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{expected, expected})) << params;
  }
}

TEST_F(MainMenuTest, FullScreenFillsTheScreenWithTheScaledMenu) {
  Launcher().video.windowed = 0;
  int ww = 0, wh = 0;
  Rect picture;
  bool full = false;
  std::pair<int, int> centre;
  SDL_DisplayMode desktop{};
  Run([&](TestMenu& m) {
    full = MainWindow().full_screen();
    SDL_GetWindowSize(MainWindow().handle(), &ww, &wh);
    SDL_GetDesktopDisplayMode(0, &desktop);
    picture = MainWindow().PictureRect();
    int x = ww / 2, y = wh / 2;
    // Converts the window's centre to picture coordinates. On a 1920 x 1080 screen the picture is
    // 1440 x 1080, and (960, 540) maps back to (320, 240); the tolerance of 1 below allows for
    // rounding.
    MainWindow().ToPicture(&x, &y);
    centre = {x, y};
    m.EndDialog(0);
  });
  EXPECT_TRUE(full);
  EXPECT_EQ(ww, desktop.w);
  EXPECT_EQ(wh, desktop.h);
  // The picture keeps the launcher's shape and touches two opposite edges.
  EXPECT_TRUE(picture.w == ww || picture.h == wh);
  EXPECT_NEAR(double(picture.w) / picture.h, 640.0 / 480.0, 0.01);
  EXPECT_NEAR(centre.first, 320, 1);
  EXPECT_NEAR(centre.second, 240, 1);

  // A second run in the same process checks that the window also comes back from full screen to
  // its plain size.
  Launcher().video.windowed = 1;
  Run([&](TestMenu& m) {
    full = MainWindow().full_screen();
    SDL_GetWindowSize(MainWindow().handle(), &ww, &wh);
    m.EndDialog(0);
  });
  EXPECT_FALSE(full);
  EXPECT_EQ(ww, 640);
  EXPECT_EQ(wh, 480);
}

TEST_F(MainMenuTest, EscapeBeforeTheFirstPassDoesNothing) {
  // Run is not used because its script first acts on pass 2, which is too late for this case.
  TestMenu menu;
  // Straight after opening, before any pass of the loop.
  OnOpen([](CDialog& d) {
    InputEvent esc;
    esc.type = InputType::kKeyDown;
    esc.key = kKeyEscape;
    // True means the menu consumed the key, yet it must neither close nor ask. The result 5 then
    // shows that this hook ended the dialog.
    EXPECT_TRUE(static_cast<TestMenu&>(d).PreTranslate(esc));
    EXPECT_FALSE(d.ended());
    d.EndDialog(5);
  });
  EXPECT_EQ(menu.DoModal(), 5);
  EXPECT_TRUE(Questions().empty());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Inherits the menu fixture unchanged, so Run and the default texts are available under a separate
// suite name.
class MenuFlyTest : public MainMenuTest {};

TEST_F(MenuFlyTest, ReadmeFliesOpenAndClosedUnlessSwitchedOff) {
  for (bool fly : {false, true}) {
    std::vector<int> sounds;
    SetInterfaceSoundHook([&](int id) {
      if (id == 2 || id == 3) sounds.push_back(id);
    });
    int readme_runs = 0;
    OnOpen([&](CDialog& d) {
      if (dynamic_cast<CReadmeDlg*>(&d)) {
        ++readme_runs;
        // Posted while the readme dialog opens, so its own loop picks up the key and closes it.
        // Without this, OnCommand below would not come back to the script.
        PostKey(kKeyEscape);
      }
    });
    bool glowing = false;
    CDlgBase::FlyRecord closing;
    Run([&](TestMenu& m) {
      SetFlyEnabled(fly);
      m.OnCommand(kIdReadme, m.button(kIdReadme));
      // Flying back ends with the opener taking up its hover glow again.
      glowing = Timers().Running(m.button(kIdReadme), 1);
      // Copied while the menu still exists; the checks on it follow after Run has destroyed it.
      closing = m.last_fly();
      m.EndDialog(0);
    });
    EXPECT_EQ(glowing, fly);
    if (fly) {
      // Timed, not counted, and however slow a round: the last round draws the end step.
      EXPECT_EQ(closing.last_index, 0);
      EXPECT_GE(closing.seconds, 0.2);
      EXPECT_GT(closing.rounds, 1);
    }
    SetInterfaceSoundHook(nullptr);
    EXPECT_EQ(readme_runs, 1);
    // With flying on, sound 2 must come before sound 3, once each; with it off, neither may play.
    const std::vector<int> expected = fly ? std::vector<int>{2, 3} : std::vector<int>{};
    EXPECT_EQ(sounds, expected) << fly;
  }
}

TEST_F(MenuFlyTest, ProcessorSpeedIsWaitedForOnlyByTheFirstTransition) {
  struct Case {
    const char* params;
    int mhz;
    bool fly;
    // How often the speed may be asked for. Without a switch it is asked once, and 100 gives no
    // flying while 400 does; -fly and -nofly decide alone, so it is 0.
    int asked;
  } cases[] = {{"korvane", 100, false, 1}, {"korvane", 400, true, 1}, {"korvane -fly", 100, true, 0},
               {"korvane -nofly", 400, false, 0}};
  for (const Case& c : cases) {
    SetParamText(c.params);
    int asked = 0;
    SetPendingCpuMhz([&] {
      ++asked;
      return c.mhz;
    });
    bool pending_when_open = false, fly = false;
    Run([&](TestMenu& m) {
      // Read before FlyEnabled(), since that call is what may fetch the speed and end the pending
      // state.
      pending_when_open = CpuMhzPending();
      fly = FlyEnabled();
      m.EndDialog(0);
    });
    EXPECT_TRUE(pending_when_open) << c.params << ": the menu opened without waiting";
    EXPECT_EQ(fly, c.fly) << c.params;
    EXPECT_EQ(asked, c.asked) << c.params;
    SetPendingCpuMhz(nullptr);
  }
  // Leaves flying off, whatever the last case decided, for tests that run later in this process.
  SetFlyEnabled(false);
}

}  // namespace
}  // namespace kv::test
