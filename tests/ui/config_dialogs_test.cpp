/*
 * Runs the launcher's configuration dialogs (keyboard, game options, updater, video modes, player
 * profile) in their real modal loops and checks what they leave in the profile, config.cfg, the
 * settings store and the logo files. A test installs an OnOpen hook, which posts input as a dialog
 * opens, and then calls the Run function, which returns when that input has closed the dialog.
 * Where a step depends on the result of an earlier one, the hook hands a list of steps to Stages,
 * whose timer runs them between batches of events. Controls are found by number, and the hooks use
 * a control's presence or type to pass over other dialogs, such as prompts. Launcher, mode table
 * and profile are process-wide, so tests put back what they change.
 */
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "config/config_dialogs.h"
#include "config/config_controls.h"
#include "config/profile.h"
#include "engine/video_modes.h"
#include "platform/window.h"
#include "base/launcher.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "platform/settings_store.h"
#include "platform/event_loop.h"
#include "platform/timers.h"
#include "ui/check_box.h"
#include "ui/dlg_base.h"
#include "ui/prompt_dlg.h"
#include "ui/tab_ctrl.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

// Sets up a game folder with a small key list and a loaded profile, and offers the ways to post
// input that the dialog tests share.
class ConfigDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The leading number is the key's slot, the index into the profile's config.keys: keys[1] is
    // SPACE and keys[2] is J. There is no slot for K, which the test of a key without a slot
    // relies on.
    Put("tessaly/gfx/shell/kb_keys.lst", "0 \"<UNKNOWN>\" x -\n1 \"SPACE\" s -\n2 \"J\" j -\n3 \"MOUSE2\" m -\n4 \"MOUSE4\" m -\n5 \"ALT\" a -\n");
    // These lines become the rows of the key list: row 0 is the heading "Moves", row 1 "Jump" and
    // row 2 "Use", the numbers that the tests pass to Select and KeyCell.
    Put("tessaly/gfx/shell/kb_act.lst", "\"blank\" \"Moves\"\n\"+jump\" \"Jump\"\n\"+use\" \"Use\"\n");
    Put("tessaly/gfx/shell/kb_def.lst", "SPACE \"+jump\"\n");
    // The lists are written first, so that the profile loads with them in place and SPACE starts
    // out bound to +jump.
    CreateProfile();
    ASSERT_TRUE(LoadProfile());
  }
  // A dialog that closed early can leave stages waiting. Their timer is removed first, because
  // they refer to controls and test locals that no longer exist.
  void TearDown() override {
    Timers().KillAll(&kStageOwner);
    DestroyProfile();
    UiTest::TearDown();
  }
  // Reads the whole file afresh on each call. A file that cannot be opened gives an empty string,
  // so a check that some text is absent says little without another that finds something.
  std::string Config() {
    std::ifstream in(base_ / "tessaly" / "config.cfg");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Posts the press alone, without a release, and uses the same value for key and sym; a key whose
  // two codes differ needs an event of its own.
  static void Key(int sym) {
    InputEvent e;
    e.type = InputType::kKeyDown;
    e.key = sym;
    e.sym = sym;
    PostInputEvent(e);
  }
  // Runs each stage on a pass of the modal loop after the events that the
  // stage before posted have all been handled, so a stage can look at what
  // they did.
  static inline const int kStageOwner = 0;
  // Call it from an OnOpen hook: the stages need the dialog's modal loop to run. List and position
  // are shared pointers because the timer's callback outlives this call.
  static void Stages(std::vector<std::function<void()>> stages) {
    auto list = std::make_shared<std::vector<std::function<void()>>>(std::move(stages));
    auto next = std::make_shared<size_t>(0);
    Timers().Set(&kStageOwner, 1, 1, [list, next](int) {
      // While input is still queued, the stage waits for a later tick. This is what lets a stage
      // trust that the clicks and keys of the one before have taken effect.
      if (InputEventWaiting()) return;
      if (*next >= list->size()) {
        Timers().Kill(&kStageOwner, 1);
        return;
      }
      (*list)[(*next)++]();
    });
  }
  // Press and release at a point of dialog d's client area.
  static void ClickAt(const CDialog& d, int x, int y, int button = 1) {
    InputEvent e;
    // x and y count from the dialog's corner, while events carry screen positions: for a dialog at
    // (100, 50), the point (10, 20) is posted as (110, 70).
    e.x = d.rect().x + x;
    e.y = d.rect().y + y;
    e.button = button;
    for (InputType t : {InputType::kMouseMove, InputType::kMouseDown, InputType::kMouseUp}) {
      e.type = t;
      PostInputEvent(e);
    }
  }
};

TEST_F(ConfigDialogTest, ACapturedKeyAndAMouseButtonReachTheConfigFileOnOk) {
  OnOpen([](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    // Cells are counted from 1 within the row. SPACE stays in cell 1 and the new key goes into
    // cell 2, so both binds have to be in the file.
    list->Select(1);  // "Jump": SPACE in the first column
    list->SelectCell(2);
    PostKey(kKeyEnter);  // capture the second key
    Key('j');
    PostKey(kKeyDown);  // "Use"
    InputEvent right;
    right.type = InputType::kMouseDown;
    // Button 3 is the right button, which the key list calls MOUSE2. Enter has to come first, as
    // it starts the capture that takes the click as a key.
    right.button = 3;
    PostKey(kKeyEnter);
    PostInputEvent(right);
    PostClick(d, *d.Item(kIdOk));
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdOk);
  const std::string text = Config();
  EXPECT_NE(text.find("bind \"SPACE\" \"+jump\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind \"j\" \"+jump\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind \"MOUSE2\" \"+use\"\n"), std::string::npos) << text;
}

TEST_F(ConfigDialogTest, AKeyTakenFromAnotherActionIsSaidAndAltAfterCaptureStillMakesAThumbButton) {
  UseTexts("2410 \"%s was used by %s; it now does %s.\"\n");
  std::string moved, thumb, alone;
  // Takes sym, key code and modifiers separately, because Alt and the arrow key differ in them and
  // the capture has to tell Alt held from Alt pressed alone.
  auto key = [](int sym, int key_code, int mods, InputType type = InputType::kKeyDown) {
    InputEvent e;
    e.type = type;
    e.sym = sym;
    e.key = key_code;
    e.mods = mods;
    PostInputEvent(e);
  };
  OnOpen([&](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    // list is a local of the hook, which has returned by the time a stage runs, so the stages hold
    // a copy of the pointer. Each capture is read by the stage after it, when its events have been
    // handled.
    Stages({
        [list, &key] {
          list->Select(2);  // "Use"
          list->SelectCell(1);
          PostKey(kKeyEnter);
          key(' ', kKeySpace, 0);  // Jump's SPACE
        },
        [&] {
          // Text 2410 is filled with the key, the action that lost it and the one that now has it:
          // "SPACE was used by Jump; it now does Use."
          moved = d.Item(16)->text();
          PostKey(kKeyEnter);  // capture again: Alt pressed only now, then Left
          key(SDLK_LALT, kKeyOther, kModAlt);
          key(SDLK_LEFT, kKeyLeft, kModAlt);
          key(SDLK_LEFT, kKeyLeft, kModAlt, InputType::kKeyUp);
          key(SDLK_LALT, kKeyOther, 0, InputType::kKeyUp);
        },
        [&, list] {
          thumb = list->KeyCell(2, 1).text;
          PostKey(kKeyEnter);  // Alt pressed and released alone binds Alt
          key(SDLK_RALT, kKeyOther, kModAlt);
          key(SDLK_RALT, kKeyOther, 0, InputType::kKeyUp);
        },
        [&, list] {
          alone = list->KeyCell(2, 1).text;
          d.EndDialog(kIdCancel);
        },
    });
  });
  CDlgBase host(0, nullptr);
  prompt_answer_ = kPromptOk;
  RunKeyboardDlg(host, nullptr);
  EXPECT_EQ(moved, "SPACE was used by Jump; it now does Use.");
  EXPECT_EQ(thumb, "MOUSE4");
  // Alt alone has to put some name in the cell; the test leaves open which one, so long as it is
  // not the thumb button of the capture before.
  EXPECT_FALSE(alone.empty());
  EXPECT_NE(alone, "MOUSE4");
}

// In the picker a letter jumps to a key, Enter takes it and Delete empties the cell. "m" stops at
// MOUSE2, the first of two names with that letter, and "j" then moves on to J. MOUSE2 was merely
// passed over, so it must not appear in the file.
TEST_F(ConfigDialogTest, TheKeyPickerBindsATypedKeyAndClearsACell) {
  OnOpen([](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    list->Select(2);  // "Use", unbound
    list->SelectCell(1);
    PostKey(kKeySpace);  // the picker unfolds over the cell
    PostText("m");       // MOUSE2
    PostText("j");       // J: another letter starts from the top
    PostKey(kKeyEnter);
    // Up keeps the column, so the picker opens on Jump's first cell. Delete there removes SPACE,
    // which was the only key of +jump, and the command disappears from the file.
    PostKey(kKeyUp);      // "Jump"
    PostKey(kKeySpace);   // the picker again, on SPACE
    PostKey(kKeyDelete);  // clears the cell and closes the picker
    PostClick(d, *d.Item(kIdOk));
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdOk);
  const std::string text = Config();
  EXPECT_NE(text.find("bind \"j\" \"+use\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("+jump"), std::string::npos) << text;
  EXPECT_EQ(text.find("MOUSE2"), std::string::npos) << text;
}

TEST_F(ConfigDialogTest, ARightClickOpensThePickerAndEscapeClosesIt) {
  bool opened = false, closed_unchanged = false;
  OnOpen([&](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    auto* picker = dynamic_cast<CODComboBox*>(d.Item(14));
    ASSERT_NE(picker, nullptr);
    Stages({
        [&d, list] {
          const Rect cell = list->CellOnScreen(1, 2);  // Jump's alternate
          ClickAt(d, cell.x + cell.w / 2, cell.y + cell.h / 2, 3);
        },
        [&, list, picker] {
          // The right click has to do two things: select row 1, cell 2, and unfold the picker
          // there.
          opened = picker->visible() && picker->is_open() && list->selected() == 1 && list->selected_cell() == 2;
          // "s" would choose SPACE. Escape has to drop that choice, so the next stage expects the
          // cell to be still empty and the focus back on the list.
          PostText("s");
          PostKey(kKeyEscape);
        },
        [&, list, picker] {
          closed_unchanged = !picker->visible() && list->KeyCell(1, 2).text.empty() && list->HasFocus();
          PostKey(kKeyEscape);  // nothing changed: Cancel without asking
        },
    });
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdCancel);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed_unchanged);
  // The skins are missing here (text 59); the question that Cancel asks
  // after a change (text 237) must not be among the prompts.
  for (const std::string& p : prompts_) EXPECT_EQ(p.find("237"), std::string::npos) << p;
}

// A captured key the key list has no slot for is said on screen, not kept
// in the row only to be dropped at OK.
TEST_F(ConfigDialogTest, AKeyWithoutASlotIsSaidAndNotTaken) {
  OnOpen([](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    list->Select(2);  // "Use"
    list->SelectCell(1);
    PostKey(kKeyEnter);
    Key('k');  // K: not in this key list
    PostClick(d, *d.Item(kIdOk));
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdOk);
  // The expected prompt is built by the same FormatText with the key's name, so the comparison
  // does not depend on the wording of text 2000.
  EXPECT_NE(std::find(prompts_.begin(), prompts_.end(), FormatText(2000, {"K"})), prompts_.end());
}

// Use Defaults, then Cancel and "discard" at the question: the player's
// bindings are as they were, in the record and in the file.
TEST_F(ConfigDialogTest, UseDefaultsThenCancelKeepsTheBindings) {
  // The starting state is the opposite of the defaults: SPACE unbound, J on +use. If Use Defaults
  // leaked through Cancel, both entries would change. It is saved first, so that the file can be
  // compared as a whole.
  Profile()->config.keys[1].binding.clear();  // SPACE: the default would bind it
  Profile()->config.keys[2].binding = "+use";  // J
  ASSERT_TRUE(SaveProfileConfig());
  const std::string before = Config();
  OnOpen([](CDialog& d) {
    if (!dynamic_cast<CODKeyBindingCtrl*>(d.Item(10))) return;
    PostClick(d, *d.Item(11));  // Use Defaults
    PostClick(d, *d.Item(kIdCancel));
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdCancel);
  EXPECT_EQ(Profile()->config.keys[2].binding, "+use");
  EXPECT_EQ(Profile()->config.keys[1].binding, "");
  EXPECT_EQ(Config(), before);
  // And Use Defaults then OK does take them.
  OnOpen([](CDialog& d) {
    if (!dynamic_cast<CODKeyBindingCtrl*>(d.Item(10))) return;
    PostClick(d, *d.Item(11));
    PostClick(d, *d.Item(kIdOk));
  });
  // The defaults replace the bindings and are not added to them: SPACE gets +jump back, and J,
  // which the default list does not name, loses +use.
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdOk);
  EXPECT_EQ(Profile()->config.keys[1].binding, "+jump");
  EXPECT_EQ(Profile()->config.keys[2].binding, "");
}

TEST_F(ConfigDialogTest, ALongListScrollsAndItsLastRowTakesACapturedKey) {
  std::string actions;
  for (int i = 0; i < 40; ++i) actions += "\"cmd" + std::to_string(i) + "\" \"Action " + std::to_string(i) + "\"\n";
  // The list is replaced after SetUp has loaded the profile, so the test also needs the dialog to
  // take the actions from the file as it stands now.
  Put("tessaly/gfx/shell/kb_act.lst", actions);
  bool bar = false, scrolled = false;
  OnOpen([&](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    bar = list->scroll_bar_shown() && list->count() == 40 && list->first_visible() == 0;
    Stages({
        [] {
          PostKey(kKeyEnd);
          PostKey(kKeyEnter);
          Key('j');
        },
        [&, list] {
          // The 40 actions fill rows 0 to 39, so End lands on row 39, whose command is cmd39. A
          // first visible row above 0 shows that the list has scrolled to reach it.
          scrolled = list->first_visible() > 0 && list->KeyCell(39, 1).text == "J";
          PostClick(d, *d.Item(kIdOk));
        },
    });
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunKeyboardDlg(host, nullptr), kIdOk);
  EXPECT_TRUE(bar);
  EXPECT_TRUE(scrolled);
  EXPECT_NE(Config().find("bind \"j\" \"cmd39\"\n"), std::string::npos) << Config();
}

TEST_F(ConfigDialogTest, ControlsSayWhetherTheJoystickIsUsed) {
  UseTexts("2406 \"found %s %i\"\n2407 \"none found\"\n2408 \"off\"\n2409 \"switched off\"\n");
  std::vector<std::string> lines;
  OnOpen([&](CDialog& d) {
    // The dialogs that these two runs open are closed at once, but a line is noted only where
    // there is an item 15, so prompts add nothing to the list.
    if (d.Item(15)) lines.push_back(d.Item(15)->text());
    d.EndDialog(kIdCancel);
  });
  CDlgBase host(0, nullptr);
  Profile()->config.joystick = 0;
  RunKeyboardDlg(host, nullptr);
  Profile()->config.joystick = 1;
  RunKeyboardDlg(host, nullptr);  // the test machine has no joystick
  EXPECT_EQ(lines, (std::vector<std::string>{"off", "none found"}));
}

TEST_F(ConfigDialogTest, GameOptionsShowEachHelpUnderItsBox) {
  std::string table;
  // Each text carries its own number, "help 562" for instance, so a help control can be recognised
  // by what it shows and a mix-up between two boxes is noticed.
  for (int n : {177, 178, 179, 180, 181, 182, 183, 496, 562}) table += std::to_string(n) + " \"help " + std::to_string(n) + "\"\n";
  UseTexts(table);
  // Box number -> its help text.
  const std::vector<std::pair<int, int>> helps = {{10, 562}, {11, 177}, {12, 178}, {13, 179}, {14, 180},
                                                  {15, 181}, {16, 182}, {17, 183}, {19, 496}};
  // Faults are gathered as strings and checked at the end, so one run names every misplaced help
  // text.
  std::vector<std::string> faults;
  OnOpen([&](CDialog& d) {
    for (auto [box, text] : helps) {
      const std::string want = "help " + std::to_string(text);
      const Control* help = nullptr;
      for (const auto& c : d.controls())
        if (c->text() == want) help = c.get();
      const Control* b = d.Item(box);
      if (!help || !b || !help->visible()) {
        faults.push_back(want + " not shown");
        continue;
      }
      // Right under its own box, inside the dialog, overlapping no other control.
      const Rect h = help->rect(), r = b->rect();
      // The help may start from 2 pixels above to 6 below the bottom of its box, and from 0 to 30
      // pixels right of its left edge. For a box at x 20 with its bottom at 100, that is y 98 to
      // 106 and x 20 to 50.
      if (h.y < r.bottom() - 2 || h.y > r.bottom() + 6 || h.x < r.x || h.x > r.x + 30) faults.push_back(want + " misplaced");
      for (const auto& c : d.controls())
        if (c.get() != help && c->visible() && !c->rect().Intersect(h).empty()) faults.push_back(want + " overlaps");
      if (h.bottom() > d.rect().h) faults.push_back(want + " below the dialog");
    }
    d.EndDialog(kIdCancel);
  });
  CDlgBase host(0, nullptr);
  RunGameOptionsDlg(host, nullptr);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(ConfigDialogTest, GameOptionsWriteTheirValuesOnOk) {
  OnOpen([](CDialog& d) {
    // The type check picks the right dialog: the keyboard dialog has an item 11 too, but there it
    // is the Use Defaults button.
    if (auto* c = dynamic_cast<CODBlendCheckBox*>(d.Item(11))) {  // reverse mouse
      PostClick(d, *c);
      PostClick(d, *d.Item(kIdOk));
    }
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunGameOptionsDlg(host, nullptr), kIdOk);
  // A negative m_pitch is what reverses the mouse. The file holds it with six decimals, hence the
  // exact text below.
  EXPECT_LT(Profile()->config.m_pitch, 0);
  EXPECT_NE(Config().find("m_pitch \"-0.022000\"\n"), std::string::npos);
}

// config.cfg cannot be saved: the player is told once which file, however
// many times OK is pressed, and again after it has saved once more.
TEST_F(ConfigDialogTest, AFailedSaveIsSaidOnceNamingTheFile) {
  UseTexts("2001 \"%s could not be saved: %s.\"\n");
  const auto cfg = base_ / "tessaly" / "config.cfg";
  std::filesystem::remove(cfg);
  std::filesystem::create_directories(cfg);  // cannot be read, so it is not written over
  OnOpen([](CDialog& d) {
    if (d.Item(11) && dynamic_cast<CODBlendCheckBox*>(d.Item(11))) PostClick(d, *d.Item(kIdOk));
  });
  CDlgBase host(0, nullptr);
  // Prompts from setting up are dropped, so that told counts from the first OK.
  prompts_.clear();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RunGameOptionsDlg(host, nullptr), kIdOk);
  // Counts the prompts that hold both the full path and the wording, over the whole test so far.
  // The second count is therefore 2, not 1.
  auto told = [&] {
    return std::count_if(prompts_.begin(), prompts_.end(), [&](const std::string& p) {
      return p.find(cfg.string()) != std::string::npos && p.find("could not be saved") != std::string::npos;
    });
  };
  EXPECT_EQ(told(), 1);
  std::filesystem::remove(cfg);
  // A save that works arms the message again. Without it, the folder put back below would fail in
  // silence like the second and third tries.
  EXPECT_EQ(RunGameOptionsDlg(host, nullptr), kIdOk);  // saves
  std::filesystem::remove(cfg);
  std::filesystem::create_directories(cfg);
  EXPECT_EQ(RunGameOptionsDlg(host, nullptr), kIdOk);
  EXPECT_EQ(told(), 2);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST_F(ConfigDialogTest, UpdateWithoutAnUpdaterSaysSoAndTheLauncherStays) {
  // Being constexpr, these can be used in the hooks below without a capture.
  constexpr int kUpdate = 13, kDone = 14;
  Launcher().run_updater = false;
  prompt_answer_ = kPromptOk;
  OnOpen([](CDialog& d) {
    if (!d.Item(kUpdate)) return;
    // Without an updater the dialog stays open after the prompt, so Done has to follow to close
    // it.
    PostClick(d, *d.Item(kUpdate));
    PostClick(d, *d.Item(kDone));
  });
  CDlgBase host(0, nullptr);
  RunConfigureDlg(host, nullptr);
  // (The fixture has no text table: missing texts are said as prompts too.)
  EXPECT_EQ(std::count(prompts_.begin(), prompts_.end(), NoUpdaterText()), 1);
  EXPECT_NE(NoUpdaterText().find(base_.string() + "/meridianup"), std::string::npos);
  EXPECT_FALSE(Launcher().run_updater);

  // A file that cannot run is no updater either; one that can is offered.
  Put("meridianup", "#!/bin/sh\n");
  // The file has just been written without the right to run; existing is not enough.
  EXPECT_FALSE(UpdaterInstalled());
  std::filesystem::permissions(base_ / "meridianup", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(UpdaterInstalled());
  prompts_.clear();
  OnOpen([](CDialog& d) {
    // No click on Done this time: with an updater in place, Update closes the dialog itself, and
    // RunConfigureDlg would not return if it did not.
    if (d.Item(kUpdate)) PostClick(d, *d.Item(kUpdate));
  });
  RunConfigureDlg(host, nullptr);
  EXPECT_EQ(std::count(prompts_.begin(), prompts_.end(), NoUpdaterText()), 0);
  EXPECT_TRUE(Launcher().run_updater);
  // The launcher's state outlives the test, so the request to update is withdrawn.
  Launcher().run_updater = false;
}

TEST_F(ConfigDialogTest, AModeChosenInTheListIsStoredOnOk) {
  ModeTableInput in;
  in.heap_size = 64 << 20;
  // The input names no display modes, so the list holds window sizes and starts at 640 wide. One
  // Down then reaches 800 x 600.
  in.want_windowed = true;
  Modes() = MakeModeTable(in);
  ASSERT_EQ(Modes().modes[size_t(Modes().current)].width, 640);
  OnOpen([](CDialog& d) {
    d.SetFocus(d.Item(13));  // the mode list
    PostKey(kKeyDown);       // 640 x 480 -> 800 x 600
    PostClick(d, *d.Item(kIdOk));
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunVideoModeDlg(host, nullptr), kIdOk);
  EXPECT_EQ(Launcher().video.width, 800);
  EXPECT_EQ(Launcher().video.height, 600);
  EXPECT_EQ(ReadSettingInt("Settings", "EngineModeW", 0), 800);
  EXPECT_EQ(ReadSettingInt("Settings", "EngineType", 0), 1);
  ClearModeTable();
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Starts the video dialog in full screen with the software renderer, with hardware renderers
// offered as well, so that both tabs are there.
class VideoModeDialogTest : public ConfigDialogTest {
 protected:
  void SetUp() override {
    ConfigDialogTest::SetUp();
    // The first word of a line is the driver's name as it is stored in the settings, and the rest
    // is its description. Default comes first, so one Down in the driver list chooses mesa.so.
    Put("tessaly/gldrv/drvmap.txt", "Default Default driver\nmesa.so Mesa software GL\n");
    SetHardwareRenderersAvailable(true);
    Launcher().video.windowed = 0;
    Launcher().video.renderer = 1;
    ModeTableInput in;
    in.heap_size = 64 << 20;
    in.display_modes = {{640, 480, 16, false}, {800, 600, 16, false}};
    Modes() = MakeModeTable(in);
    // 0 means that the OpenGL warning has not been accepted yet; accepting it stores 1. Both this
    // and the flag below are reset, so that a test sees its own changes.
    WriteSettingInt("Settings", "3DWarning", 0);
    EngineSettingsChanged() = false;
  }
  // Takes back the mode table and the renderer switch before the base fixture goes, since tests
  // outside this fixture open the same dialog.
  void TearDown() override {
    ClearModeTable();
    SetHardwareRenderersAvailable(false);
    ConfigDialogTest::TearDown();
  }
  // Rows of the mode list: true when every row is a window size.
  static bool ShowsWindowSizes(const CODVideoList& list) {
    for (int i = 0; i < list.count(); ++i)
      if (Modes().modes[size_t(list.ModeOf(i))].kind != kModeWindow) return false;
    // An empty list passes the loop unchallenged, so it is turned down here.
    return list.count() > 0;
  }
  // TabRect and ClickAt both count from the dialog's corner, so the middle of the tab can be
  // passed on as it is.
  static void ClickTab(const CDialog& d, const CODTabCtrl& tabs, int index) {
    const Rect r = tabs.TabRect(index);
    ClickAt(d, r.x + r.w / 2, r.y + r.h / 2);
  }
};

TEST_F(VideoModeDialogTest, TheOpenGLTabWarnsOnceThenListsWindowSizesAndTheChosenDriverIsStored) {
  int warnings = 0;
  bool full_screen_first = false, gl_shown = false;
  OnOpen([&](CDialog& d) {
    // The warning is a dialog of its own and passes through this same hook, so it is counted and
    // answered before the tabs are looked for.
    if (dynamic_cast<CPromptDlg*>(&d)) {
      ++warnings;
      d.EndDialog(kIdOk);
      return;
    }
    auto* tabs = dynamic_cast<CODTabCtrl*>(d.Item(10));
    auto* list = dynamic_cast<CODVideoList*>(d.Item(13));
    auto* drivers = dynamic_cast<CODDriverComboBox*>(d.Item(14));
    if (!tabs || !list || !drivers) return;
    full_screen_first = tabs->count() == 2 && tabs->visible() && !ShowsWindowSizes(*list) && !drivers->visible();
    // The tabs are clicked in this order: OpenGL, which brings the warning; software, after a
    // driver has been picked; then OpenGL again. The last visit must neither warn again nor forget
    // the driver, so OK stores type 2 with mesa.so.
    Stages({
        [&d, tabs] { ClickTab(d, *tabs, 1); },
        [&, tabs, list, drivers] {
          gl_shown = tabs->TabText(tabs->selection()) == "Open&GL" && ShowsWindowSizes(*list) &&
                     drivers->visible() && drivers->DriverName(drivers->selection()) == "Default";
          d.SetFocus(drivers);
          PostKey(kKeyDown);  // the next driver
          // The tab is found by the present selection, and in the next stage by its text, so these
          // steps hold whichever side OpenGL is on.
          ClickTab(d, *tabs, tabs->selection() == 0 ? 1 : 0);  // software and back: no second warning
        },
        [&d, tabs] { ClickTab(d, *tabs, tabs->TabText(0) == "Open&GL" ? 0 : 1); },
        [&d] { PostClick(d, *d.Item(kIdOk)); },
    });
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunVideoModeDlg(host, nullptr), kIdOk);
  EXPECT_TRUE(full_screen_first);
  EXPECT_TRUE(gl_shown);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(ReadSettingInt("Settings", "EngineType", 0), 2);
  EXPECT_EQ(ReadSettingText("Settings", "EngineGLDriver", ""), "mesa.so");
  EXPECT_EQ(ReadSettingInt("Settings", "3DWarning", 0), 1);
  EXPECT_TRUE(EngineSettingsChanged());
}

TEST_F(VideoModeDialogTest, OkWithWindowedChangedSwitchesTheLauncherWindowAndTabsKeepTheirPlaces) {
  bool full_screen_open = false, software_left = false, software_left_after = false;
  OnOpen([&](CDialog& d) {
    if (dynamic_cast<CPromptDlg*>(&d)) {
      d.EndDialog(kIdOk);
      return;
    }
    auto* tabs = dynamic_cast<CODTabCtrl*>(d.Item(10));
    if (!tabs) return;
    full_screen_open = MainWindow().full_screen();
    // Compared by position on screen and taken again after OpenGL has been chosen, because the
    // order must not follow the selection.
    software_left = tabs->TabRect(0).x < tabs->TabRect(1).x;
    Stages({
        [&d, tabs] { ClickTab(d, *tabs, 1); },
        [&d, tabs, &software_left_after] {
          software_left_after = tabs->TabRect(0).x < tabs->TabRect(1).x;
          // Item 18 changes the setting alone; the launcher's window is looked at after OK, which
          // has to make the switch.
          PostClick(d, *d.Item(18));  // windowed
        },
        [&d] { PostClick(d, *d.Item(kIdOk)); },
    });
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunVideoModeDlg(host, nullptr), kIdOk);
  EXPECT_TRUE(full_screen_open);
  EXPECT_EQ(Launcher().video.windowed, 1);
  EXPECT_FALSE(MainWindow().full_screen()) << "OK leaves full screen at once";
  EXPECT_TRUE(software_left);
  EXPECT_TRUE(software_left_after) << "choosing OpenGL moved it before the software tab";
}

TEST_F(VideoModeDialogTest, CancelOnTheWarningGoesBackToSoftware) {
  bool back = false;
  OnOpen([&](CDialog& d) {
    if (dynamic_cast<CPromptDlg*>(&d)) {
      d.EndDialog(kIdCancel);
      return;
    }
    auto* tabs = dynamic_cast<CODTabCtrl*>(d.Item(10));
    auto* list = dynamic_cast<CODVideoList*>(d.Item(13));
    if (!tabs || !list) return;
    Stages({
        [&d, tabs] { ClickTab(d, *tabs, 1); },
        [&, tabs, list] {
          // Cancel has to undo the whole step: the software tab is selected again, the list shows
          // full-screen modes and the driver list is hidden. The stored 0 checked below means that
          // the warning will come again next time.
          back = tabs->TabText(tabs->selection()) == "&Software" && !ShowsWindowSizes(*list) &&
                 !d.Item(14)->visible();
          PostClick(d, *d.Item(kIdOk));
        },
    });
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunVideoModeDlg(host, nullptr), kIdOk);
  EXPECT_TRUE(back);
  EXPECT_EQ(ReadSettingInt("Settings", "EngineType", 0), 1);
  EXPECT_EQ(ReadSettingInt("Settings", "3DWarning", 0), 0);
}

// A 16 x 16 logo of 8-bit pixels.
std::string Logo16() {
  // The sizes are those of a BMP file: 14 bytes of file header, 40 of info header, 256 palette
  // entries of 4 bytes and 16 x 16 pixels, 1334 bytes together. The pixels begin at 14 + 40 + 1024
  // = 1078.
  std::string s(14 + 40 + 1024 + 256, '\0');
  auto put32 = [&s](size_t o, uint32_t v) {
    // BMP numbers are little-endian: 1078 is 0x436 and is stored as 36 04 00 00.
    for (int i = 0; i < 4; ++i) s[o + size_t(i)] = char((v >> (8 * i)) & 255);
  };
  s[0] = 'B';
  s[1] = 'M';
  put32(2, uint32_t(s.size()));
  put32(10, 14 + 40 + 1024);
  put32(14, 40);
  put32(18, 16);
  put32(22, 16);
  // One plane and 8 bits per pixel. Both are 16-bit fields whose upper bytes are already zero.
  s[26] = 1;
  s[28] = 8;
  for (size_t i = 0; i < 256; ++i) s[14 + 40 + 1024 + i] = char(i);
  return s;
}

TEST_F(ConfigDialogTest, TheProfileShowsTheLogoFileAndItsNameBoxRefusesQuotes) {
  Put("logos/star.bmp", Logo16());
  std::string logo_file, typed;
  OnOpen([&](CDialog& d) {
    if (!d.Item(26)) return;
    logo_file = d.Item(26)->text();
    // The box is emptied first, so that what is read back is the typed text and nothing else.
    d.Item(10)->SetText("");
    Stages({
        [] { PostText("Ace \"Big\"; one"); },
        [&] {
          // The two quotes and the semicolon are dropped as they are typed, and the rest is kept:
          // "Ace Big one".
          typed = d.Item(10)->text();
          d.EndDialog(kIdCancel);
        },
    });
  });
  CDlgBase host(0, nullptr);
  prompt_answer_ = kPromptCancel;
  RunPlayerProfileDlg(host, nullptr);
  EXPECT_EQ(logo_file, "star.bmp");
  EXPECT_EQ(typed, "Ace Big one") << "refused as the create-server dialog refuses them";
}

TEST_F(ConfigDialogTest, ALogoColourChosenInItsListIsKeptAndPaintsTheDecal) {
  Put("logos/star.bmp", Logo16());
  OnOpen([](CDialog& d) {
    auto* colours = dynamic_cast<CODColorComboBox*>(d.Item(23));
    if (!colours) return;
    // Three stages are needed: the click has to unfold the list before Down and Enter can go to
    // it, and OK may come only after the colour has been taken.
    Stages({
        [&d, colours] {
          PostClick(d, *colours);  // unfolds the list
        },
        [colours] {
          ASSERT_TRUE(colours->is_open());
          PostKey(kKeyDown);  // Orange -> Blue
          PostKey(kKeyEnter);
        },
        [&d] { PostClick(d, *d.Item(kIdOk)); },
    });
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunPlayerProfileDlg(host, nullptr), kIdOk);
  EXPECT_EQ(Profile()->logo_colour, "Blue");
  EXPECT_EQ(Profile()->logo, "star.bmp");
  EXPECT_EQ(ReadSettingText("Settings", "Logo Color", ""), "Blue");
  std::ifstream in(base_ / "logos" / "pldecal.wad", std::ios::binary);
  const std::string wad(std::istreambuf_iterator<char>(in), {});
  // The lump's last palette entry is the logo colour.
  const size_t lump = 40 + 256 + 64 + 16 + 4 + 770;
  ASSERT_GE(wad.size(), 12 + lump);
  // The length is given because the first byte is zero and would otherwise end the string at once.
  EXPECT_EQ(wad.substr(12 + lump - 3, 3), std::string("\x00\x3c\xff", 3));
}

// An installed game: the player's own logos are offered, and the decal is
// written into the player's game folder, never beside the shipped data.
TEST_F(ConfigDialogTest, PlayersOwnLogoIsOfferedAndTheDecalGoesToThePlayersFolder) {
  Put("player/logos/mine.bmp", Logo16());
  // Set after SetUp, so only the dialog works with a separate player folder. It is cleared right
  // after the run, before the checks, because the launcher's state is shared with other tests.
  Launcher().user_dir = (base_ / "player").string();
  OnOpen([](CDialog& d) { Stages({[&d] { PostClick(d, *d.Item(kIdOk)); }}); });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunPlayerProfileDlg(host, nullptr), kIdOk);
  Launcher().user_dir.clear();
  EXPECT_EQ(Profile()->logo, "mine.bmp");
  // The decal is expected twice, in the player's logos folder and in the player's copy of the game
  // folder. The last check makes sure that the shared logos folder did not get one.
  EXPECT_TRUE(std::filesystem::exists(base_ / "player" / "logos" / "pldecal.wad"));
  EXPECT_TRUE(std::filesystem::exists(base_ / "player" / Launcher().game_dir / "pldecal.wad"));
  EXPECT_FALSE(std::filesystem::exists(base_ / "logos" / "pldecal.wad"));
}

}  // namespace
}  // namespace kv::test
