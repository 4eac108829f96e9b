#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/config_dialogs.h"
#include "config/config_controls.h"
#include "config/profile.h"
#include "config/video_modes.h"
#include "base/launcher.h"
#include "engine/engine.h"
#include "platform/settings_store.h"
#include "platform/event_loop.h"
#include "ui/check_box.h"
#include "ui/dlg_base.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

class ConfigDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Put("tessaly/gfx/shell/kb_keys.lst", "0 \"<UNKNOWN>\" x -\n1 \"SPACE\" s -\n2 \"J\" j -\n3 \"MOUSE2\" m -\n");
    Put("tessaly/gfx/shell/kb_act.lst", "\"blank\" \"Moves\"\n\"+jump\" \"Jump\"\n\"+use\" \"Use\"\n");
    Put("tessaly/gfx/shell/kb_def.lst", "SPACE \"+jump\"\n");
    CreateProfile();
    ASSERT_TRUE(LoadProfile());
  }
  void TearDown() override {
    DestroyProfile();
    UiTest::TearDown();
  }
  std::string Config() {
    std::ifstream in(base_ / "tessaly" / "config.cfg");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Key(int sym) {
    InputEvent e;
    e.type = InputType::kKeyDown;
    e.key = sym;
    e.sym = sym;
    PostInputEvent(e);
  }
};

TEST_F(ConfigDialogTest, ACapturedKeyAndAMouseButtonReachTheConfigFileOnOk) {
  OnOpen([](CDialog& d) {
    auto* list = dynamic_cast<CODKeyBindingCtrl*>(d.Item(10));
    if (!list) return;
    list->Select(1);  // "Jump": SPACE in the first column
    list->SelectCell(2);
    PostKey(kKeyEnter);  // capture the second key
    Key('j');
    PostKey(kKeyDown);  // "Use"
    InputEvent right;
    right.type = InputType::kMouseDown;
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

TEST_F(ConfigDialogTest, GameOptionsWriteTheirValuesOnOk) {
  OnOpen([](CDialog& d) {
    if (auto* c = dynamic_cast<CODBlendCheckBox*>(d.Item(11))) {  // reverse mouse
      PostClick(d, *c);
      PostClick(d, *d.Item(kIdOk));
    }
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunGameOptionsDlg(host, nullptr), kIdOk);
  EXPECT_LT(Profile()->config.m_pitch, 0);
  EXPECT_NE(Config().find("m_pitch \"-0.022000\"\n"), std::string::npos);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST_F(ConfigDialogTest, AModeChosenInTheListIsStoredOnOk) {
  ModeTableInput in;
  in.heap_size = 64 << 20;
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
