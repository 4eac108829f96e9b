// The player profile's set-info button with the launcher's wiring: the
// user-information dialog changes the profile record, which the profile
// dialog writes on its OK or gives back on Cancel.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/config_dialogs.h"
#include "config/profile.h"
#include "config/set_info_runner.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "hosting/description.h"
#include "hosting/option_dlg.h"
#include "platform/event_loop.h"
#include "shell/hosting_wiring.h"
#include "ui/borderless_edit.h"
#include "ui/combo_box.h"
#include "ui/dlg_base.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

const char kUserScript[] =
    "VERSION 1.0\r\n"
    "DESCRIPTION INFO_OPTIONS\r\n{\r\n"
    "\"cl_hand\" { \"Hand\" { LIST \"Right\" \"0\" \"Left\" \"1\" } { \"0\" } SetInfo }\r\n"
    "\"cl_fov\" { \"Field of view\" { NUMBER 60 120 } { \"90\" } }\r\n"
    "}\r\n";

class SetInfoTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UseTexts("59 \"Missing picture %s\"\n505 \"Set Info\"\n247 \"OK\"\n251 \"Cancel\"\n242 \"Save changes?\"\n"
             "1501 \"No user.scr\"\n");
    Put("tessaly/gfx/shell/kb_keys.lst", "0 \"<UNKNOWN>\" x -\n1 \"SPACE\" s -\n");
    Put("tessaly/gfx/shell/kb_act.lst", "\"blank\" \"Moves\"\n\"+jump\" \"Jump\"\n");
    Put("tessaly/gfx/shell/kb_def.lst", "SPACE \"+jump\"\n");
    CreateProfile();
    ASSERT_TRUE(LoadProfile());
    Profile()->config.sensitivity = 3;
    ASSERT_TRUE(SaveProfileConfig());
    WireHostingDialogs();
  }
  void TearDown() override {
    SetSetInfoRunner(nullptr);
    DestroyProfile();
    UiTest::TearDown();
  }
  // What was said to the player, apart from the skin pictures and texts
  // these tests leave out.
  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (const std::string& p : prompts_)
      if (p.rfind("Missing picture", 0) != 0 && p.rfind("Error Loading String", 0) != 0) out.push_back(p);
    return out;
  }
  std::string Config() {
    std::ifstream in(base_ / "tessaly" / "config.cfg");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static Control* SetInfoButton(CDialog& d) {
    for (const auto& c : d.controls())
      if (c->text() == "Set Info") return c.get();
    return nullptr;
  }
  // A press and release over a control, handled at once.
  static void Click(CDialog& d, const Control& c) {
    InputEvent e;
    e.x = d.rect().x + c.rect().x + c.rect().w / 2;
    e.y = d.rect().y + c.rect().y + c.rect().h / 2;
    for (InputType t : {InputType::kMouseMove, InputType::kMouseDown, InputType::kMouseUp}) {
      e.type = t;
      d.Dispatch(e);
    }
  }
  // Opens the profile, presses Set Info, lets `fill` work the
  // user-information dialog (which it closes), then presses `close` of the
  // profile dialog. The profile dialog's result.
  int Run(const std::function<void(CSetInfoDlg&)>& fill, int close, float* sensitivity_between = nullptr,
          std::string* config_between = nullptr) {
    OnOpen([&](CDialog& d) {
      if (auto* info = dynamic_cast<CSetInfoDlg*>(&d)) {
        fill(*info);
        return;
      }
      Control* button = SetInfoButton(d);
      if (!button) return;
      EXPECT_TRUE(button->enabled());
      Click(d, *button);
      if (sensitivity_between) *sensitivity_between = Profile()->config.sensitivity;
      if (config_between) *config_between = Config();
      if (close == kIdOk) {
        Click(d, *d.Item(kIdOk));
        return;
      }
      InputEvent escape;
      escape.type = InputType::kKeyDown;
      escape.key = escape.sym = kKeyEscape;
      d.Dispatch(escape);
    });
    CDlgBase host(0, nullptr);
    return RunPlayerProfileDlg(host, nullptr);
  }
  static void ChooseLeftAndSensitivity(CSetInfoDlg& d, const char* sensitivity) {
    d.sensitivity_box()->SetText(sensitivity);
    for (const auto& row : d.option_controls())
      if (row.option->cvar == "cl_hand") static_cast<CODComboBox*>(row.input)->Select(1);
    Click(d, *d.Item(kIdOk));
  }
};

TEST_F(SetInfoTest, OkOfBothDialogsWritesTheSensitivityAndTheInfoVariables) {
  Put("tessaly/user.scr", kUserScript);
  float between = 0;
  std::string config_between;
  EXPECT_EQ(Run([](CSetInfoDlg& d) { ChooseLeftAndSensitivity(d, "7.5"); }, kIdOk, &between, &config_between),
            kIdOk);
  // The user-information dialog changed the record, not the file's sensitivity...
  EXPECT_EQ(between, 7.5f);
  EXPECT_NE(config_between.find("sensitivity \"3.000000\""), std::string::npos) << config_between;
  // ...and set its variables in the config file with their set-info flag.
  EXPECT_NE(config_between.find("setinfo cl_hand \"1\""), std::string::npos) << config_between;
  // The profile's OK wrote the record.
  const std::string text = Config();
  EXPECT_NE(text.find("sensitivity \"7.500000\""), std::string::npos) << text;
  EXPECT_NE(text.find("setinfo cl_hand \"1\""), std::string::npos) << text;
  CInfoDescription again;
  ASSERT_TRUE(again.Load("user.scr"));
  EXPECT_EQ(again.Options()[0].current_value, 1);
}

TEST_F(SetInfoTest, CancellingTheProfileAsksAndCanGiveTheSensitivityBack) {
  Put("tessaly/user.scr", kUserScript);
  prompt_answer_ = kPromptCancel;
  EXPECT_EQ(Run([](CSetInfoDlg& d) { ChooseLeftAndSensitivity(d, "9"); }, kIdCancel), kIdCancel);
  EXPECT_EQ(Said(), std::vector<std::string>{"Save changes?"});
  EXPECT_EQ(Profile()->config.sensitivity, 3.0f);
  EXPECT_NE(Config().find("sensitivity \"3.000000\""), std::string::npos);

  // Cancelled in the user-information dialog: nothing changed, nothing asked.
  prompts_.clear();
  EXPECT_EQ(Run(
                [](CSetInfoDlg& d) {
                  d.sensitivity_box()->SetText("9");
                  Click(d, *d.Item(kIdCancel));
                },
                kIdCancel),
            kIdCancel);
  EXPECT_TRUE(Said().empty());
  EXPECT_EQ(Profile()->config.sensitivity, 3.0f);
}

TEST_F(SetInfoTest, WithoutUserScrTheButtonSaysSoAndIsDisabled) {
  bool disabled = false;
  OnOpen([&](CDialog& d) {
    Control* button = SetInfoButton(d);
    if (!button) return;
    Click(d, *button);
    disabled = !button->enabled();
    Click(d, *d.Item(kIdOk));
  });
  CDlgBase host(0, nullptr);
  EXPECT_EQ(RunPlayerProfileDlg(host, nullptr), kIdOk);
  EXPECT_EQ(Said(), std::vector<std::string>{"No user.scr"});
  EXPECT_TRUE(disabled);
}

TEST_F(SetInfoTest, NoRunnerNoButton) {
  SetSetInfoRunner(nullptr);
  bool enabled = true;
  OnOpen([&](CDialog& d) {
    if (Control* button = SetInfoButton(d)) {
      enabled = button->enabled();
      Click(d, *d.Item(kIdOk));
    }
  });
  CDlgBase host(0, nullptr);
  RunPlayerProfileDlg(host, nullptr);
  EXPECT_FALSE(enabled);
}

}  // namespace
}  // namespace kv::test
