// The option script dialogs driven as a player would: pages, every option
// type, values kept inside a script's limits, and the files written back.
#include "hosting/option_dlg.h"

#include <gtest/gtest.h>

#include <map>

#include "content/text_table.h"
#include "dialog_fixture.h"
#include "hosting/option_values.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/combo_box.h"
#include "ui/dlg_base.h"
#include "ui/static_text.h"

namespace kv::test {
namespace {

// Nine options: every type, a NUMBER and a LIST whose defaults lie outside
// what they declare, and a ninth option alone on page 2.
const char kServerScript[] =
    "VERSION 1.0\r\n"
    "DESCRIPTION SERVER_OPTIONS\r\n{\r\n"
    "\"mp_friendlyfire\" { \"Friendly fire\" { BOOL } { \"1\" } }\r\n"
    "\"mp_timelimit\" { \"Time limit\" { NUMBER 8 60 } { \"20\" } }\r\n"
    "\"mp_rounds\" { \"Rounds\" { NUMBER 1 10 } { \"500\" } }\r\n"
    "\"mp_mode\" { \"Mode\" { LIST \"Ten\" \"10\" \"Twenty\" \"20\" } { \"0\" } }\r\n"
    "\"mp_far\" { \"Far\" { LIST \"A\" \"a\" \"B\" \"b\" } { \"7\" } }\r\n"
    "\"mp_motd\" { \"Message\" { STRING } { \"Welcome\" } }\r\n"
    "\"mp_weaponstay\" { \"Weapons stay\" { BOOL } { \"0\" } }\r\n"
    "\"mp_gravity\" { \"Gravity\" { NUMBER -1 -1 } { \"800\" } }\r\n"
    "\"mp_ninth\" { \"Ninth\" { STRING } { \"last\" } }\r\n"
    "}\r\n";

// Three options carry SetInfo and cl_fov does not, so the test can tell whether the flag reaches
// the config and survives the rewrite.
const char kUserScript[] =
    "VERSION 1.0\r\n"
    "DESCRIPTION INFO_OPTIONS\r\n{\r\n"
    "\"cl_autowepswitch\" { \"Switch weapons\" { BOOL } { \"1\" } SetInfo }\r\n"
    "\"cl_hand\" { \"Hand\" { LIST \"Right\" \"0\" \"Left\" \"1\" } { \"0\" } SetInfo }\r\n"
    "\"cl_fov\" { \"Field of view\" { NUMBER 60 120 } { \"90\" } }\r\n"
    "\"cl_tag\" { \"Clan tag\" { STRING } { \"\" } SetInfo }\r\n"
    "}\r\n";

class OptionDlgTest : public HostingDialogTest {
 protected:
  // An unknown cvar records a failure and yields an empty static row, so the returned reference
  // stays valid.
  static const COptionsDlgBase::OptionControl& Row(COptionsDlgBase& d, const char* cvar) {
    for (const auto& r : d.option_controls())
      if (r.option->cvar == cvar) return r;
    static COptionsDlgBase::OptionControl none;
    ADD_FAILURE() << cvar;
    return none;
  }
  template <class T>
  static T* Input(COptionsDlgBase& d, const char* cvar) {
    // A control of another class comes back as null, so the template argument also states which
    // control type the option must have.
    return dynamic_cast<T*>(Row(d, cvar).input);
  }
};

TEST_F(OptionDlgTest, NineOptionsMakeTwoPagesAndEveryTypeItsControl) {
  CServerDescription desc;
  desc.Parse(kServerScript);
  ASSERT_EQ(desc.Options().size(), 9u);
  CDlgBase owner(0, nullptr);
  int pages = 0;
  std::string first_label, second_label;
  bool refused_past_end = false, ninth_alone = false, first_page_hidden = false, arrows_turn = false;
  // The driver runs inside DoModal and leaves its findings in the captured locals. Their starting
  // values would fail the checks below, so those checks also prove that the dialog opened.
  OnOpenOf<CAdvancedMPDlg>([&](CAdvancedMPDlg& d) {
    pages = d.page_count();
    first_label = d.page_label()->text();
    // Every type gets its control, filled from the script, inside its limits.
    EXPECT_TRUE(Input<CODBlendCheckBox>(d, "mp_friendlyfire")->checked());
    EXPECT_EQ(Input<CODBlendCheckBox>(d, "mp_friendlyfire")->text(), "Friendly fire");
    // The check box carries the option's name as its own text, so it needs no separate label.
    EXPECT_EQ(Row(d, "mp_friendlyfire").label, nullptr);
    EXPECT_EQ(Input<CBorderLessEdit>(d, "mp_timelimit")->text(), "20");
    EXPECT_EQ(Row(d, "mp_timelimit").label->text(), "Time limit");
    // The script's default of 500 lies above the maximum of 10 and is pulled down to it.
    EXPECT_EQ(Input<CBorderLessEdit>(d, "mp_rounds")->text(), "10");
    EXPECT_EQ(Input<CODComboBox>(d, "mp_mode")->count(), 2);
    EXPECT_EQ(Input<CODComboBox>(d, "mp_mode")->selection(), 0);
    // The default of 7 names neither of the two choices, so the box starts on the first.
    EXPECT_EQ(Input<CODComboBox>(d, "mp_far")->selection(), 0);
    EXPECT_EQ(Input<CBorderLessEdit>(d, "mp_motd")->text(), "Welcome");
    // Rows stand 32 pixels apart from 140 and wrap onto the next page.
    EXPECT_EQ(Row(d, "mp_timelimit").input->rect().y, 140 + 32);
    // Eight rows fill a page, so the option at index 8 is back in the first row: 140, not 140 + 8
    // * 32.
    EXPECT_EQ(Row(d, "mp_ninth").input->rect().y, 140);
    first_page_hidden = !Row(d, "mp_ninth").input->visible() && Row(d, "mp_motd").input->visible();
    Click(d, *d.Item(COptionsDlgBase::kIdNextPage));
    second_label = d.page_label()->text();
    ninth_alone = d.page() == 1 && Row(d, "mp_ninth").input->visible() && Row(d, "mp_ninth").label->visible() &&
                  !Row(d, "mp_motd").input->visible() && !Row(d, "mp_friendlyfire").input->visible();
    // Pages count from 0, so with two pages both 2 and -1 are out of range. A refused call must
    // also leave the current page as it was.
    refused_past_end = !d.ShowPage(2) && !d.ShowPage(-1) && d.page() == 1;
    // The arrow on the last page neither moves on nor wraps round to the first.
    Click(d, *d.Item(COptionsDlgBase::kIdNextPage));
    EXPECT_EQ(d.page(), 1);
    Click(d, *d.Item(COptionsDlgBase::kIdPrevPage));
    arrows_turn = d.page() == 0 && Row(d, "mp_motd").input->visible();
    // DoModal returns only once the dialog has ended, so every driver has to finish this way or by
    // a click on OK or Cancel.
    d.EndDialog(kIdCancel);
  });
  CAdvancedMPDlg dlg(desc, &owner);
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  EXPECT_EQ(pages, 2);
  // Text 403 is "Page %i of %i", which makes this "Page 1 of 2". The label counts from 1 while
  // page() counts from 0.
  EXPECT_EQ(first_label, FormatText(403, {1LL, 2LL}));
  EXPECT_EQ(second_label, "Page 2 of 2");
  EXPECT_TRUE(first_page_hidden);
  EXPECT_TRUE(ninth_alone);
  EXPECT_TRUE(refused_past_end);
  EXPECT_TRUE(arrows_turn);
}

TEST_F(OptionDlgTest, OkWritesGameCfgAndTheScriptThatReadsBackTheSame) {
  Put("tessaly/settings.scr", kServerScript);
  CDlgBase owner(0, nullptr);
  OnOpenOf<CAdvancedMPDlg>([](CAdvancedMPDlg& d) {
    Click(d, *Input<CODBlendCheckBox>(d, "mp_friendlyfire"));  // off
    Click(d, *Input<CODBlendCheckBox>(d, "mp_weaponstay"));    // on
    // Select takes an index. The config file gets the choice's value, "20", while the script read
    // back further down gives the index, 1.
    Input<CODComboBox>(d, "mp_mode")->Select(1);                // "Twenty", value "20"
    auto* time = Input<CBorderLessEdit>(d, "mp_timelimit");
    // The box still holds "20" from the script, so it is emptied before typing.
    time->SetText("");
    // Type sends its text to the dialog, not to a control, so the box needs the focus first.
    d.SetFocus(time);
    Type(d, "4x5");  // letters cannot be typed into a number
    EXPECT_EQ(time->text(), "45");
    auto* motd = Input<CBorderLessEdit>(d, "mp_motd");
    motd->SetText("");
    d.SetFocus(motd);
    // Quotes and the percent sign are dropped on the way to the files, leaving "Hi all 100". A
    // quote kept here would end the value early in game.cfg.
    Type(d, "Hi \"all\" 100%");
    // The text holds no number and the limits -1 -1 set no bounds, so the stored value is 0.
    Input<CBorderLessEdit>(d, "mp_gravity")->SetText("abc");
    Click(d, *d.Item(kIdOk));
  });
  EXPECT_TRUE(RunAdvancedServerOptions(owner));
  EXPECT_TRUE(Messages().empty());

  const std::string cfg = Read("tessaly/game.cfg");
  // Numbers are written with six decimals, lists as the value of the chosen entry. The lines are
  // searched for one by one, so their order in the file does not matter.
  for (const char* line : {"\"mp_friendlyfire\"\t\t\"0\"\r\n", "\"mp_weaponstay\"\t\t\"1\"\r\n",
                           "\"mp_mode\"\t\t\"20\"\r\n", "\"mp_timelimit\"\t\t\"45.000000\"\r\n",
                           "\"mp_rounds\"\t\t\"10.000000\"\r\n", "\"mp_far\"\t\t\"a\"\r\n",
                           "\"mp_motd\"\t\t\"Hi all 100\"\r\n", "\"mp_gravity\"\t\t\"0.000000\"\r\n"})
    EXPECT_NE(cfg.find(line), std::string::npos) << line << cfg;

  // A fresh description is loaded, so the values come from the file and not from the dialog's
  // memory.
  CServerDescription again;
  ASSERT_TRUE(again.Load("settings.scr"));
  ASSERT_EQ(again.Options().size(), 9u);
  std::map<std::string, std::pair<std::string, float>> got;
  // Both forms are kept because strings are compared by text and the other types by number.
  for (const auto& o : again.Options()) got[o.cvar] = {o.current_text, o.current_value};
  EXPECT_EQ(got["mp_friendlyfire"].second, 0);
  EXPECT_EQ(got["mp_weaponstay"].second, 1);
  EXPECT_EQ(got["mp_mode"].second, 1);
  EXPECT_EQ(got["mp_timelimit"].second, 45);
  EXPECT_EQ(got["mp_rounds"].second, 10);
  EXPECT_EQ(got["mp_motd"].first, "Hi all 100");
}

TEST_F(OptionDlgTest, CancelLeavesFilesAndDescriptionAlone) {
  Put("tessaly/settings.scr", kServerScript);
  CDlgBase owner(0, nullptr);
  OnOpenOf<CAdvancedMPDlg>([](CAdvancedMPDlg& d) {
    Click(d, *Input<CODBlendCheckBox>(d, "mp_friendlyfire"));
    Click(d, *d.Item(kIdCancel));
  });
  EXPECT_FALSE(RunAdvancedServerOptions(owner));
  EXPECT_FALSE(Exists("tessaly/game.cfg"));
  // Comparing the whole text catches even a rewrite that would keep the same values.
  EXPECT_EQ(Read("tessaly/settings.scr"), kServerScript);
}

TEST_F(OptionDlgTest, MissingScriptIsSaidAndNoDialogOpens) {
  CDlgBase owner(0, nullptr);
  bool opened = false;
  OnOpenOf<CAdvancedMPDlg>([&](CAdvancedMPDlg& d) {
    // If the dialog did open, it is closed at once so that the test fails instead of hanging.
    opened = true;
    d.EndDialog(kIdCancel);
  });
  EXPECT_FALSE(RunAdvancedServerOptions(owner));
  EXPECT_FALSE(opened);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No settings.scr"});
}

TEST_F(OptionDlgTest, UserInfoStoresSensitivityConfigVariablesAndUserScr) {
  Put("tessaly/user.scr", kUserScript);
  float sensitivity = 3;
  // These differ from the script's defaults of 90 and an empty tag, so the dialog shows which
  // source wins.
  std::map<std::string, std::string> config = {{"cl_fov", "110"}, {"cl_tag", "KV"}};
  std::map<std::string, bool> set_info;
  UserInfoAccess access;
  // The callbacks hold references to the locals above, which therefore have to outlive the dialog.
  access.sensitivity = [&] { return sensitivity; };
  access.set_sensitivity = [&](float v) { sensitivity = v; };
  access.get_variable = [&](const std::string& name) -> std::optional<std::string> {
    auto it = config.find(name);
    // No value means the variable is not set, as for cl_autowepswitch and cl_hand here, which then
    // keep the script's default.
    if (it == config.end()) return std::nullopt;
    return it->second;
  };
  access.set_variable = [&](const std::string& name, const std::string& value, bool info) {
    config[name] = value;
    set_info[name] = info;
    return true;
  };
  CInfoDescription desc;
  // Config values are merged in while loading, before the dialog exists. That is why the field of
  // view box can show 110.
  ASSERT_TRUE(LoadUserInfoScript(desc, access));
  CDlgBase owner(0, nullptr);
  OnOpenOf<CSetInfoDlg>([](CSetInfoDlg& d) {
    EXPECT_EQ(d.sensitivity_box()->text(), "3.000000");
    EXPECT_EQ(d.sensitivity_box()->rect().y, 140);
    EXPECT_EQ(d.Item(COptionsDlgBase::kIdSensitivityLabel)->text(), "Mouse sensitivity");
    // Option rows start below the sensitivity row.
    EXPECT_EQ(Row(d, "cl_autowepswitch").input->rect().y, 26 + 148);
    EXPECT_EQ(Input<CBorderLessEdit>(d, "cl_fov")->text(), "110");  // taken from the config file
    EXPECT_EQ(d.page_label()->text(), "Page 1 of 1");
    d.sensitivity_box()->SetText("5.5");
    Input<CODComboBox>(d, "cl_hand")->Select(1);
    // Above the maximum of 120, so OK must store 120 and not 400.
    Input<CBorderLessEdit>(d, "cl_fov")->SetText("400");
    Click(d, *d.Item(kIdOk));
  });
  EXPECT_TRUE(RunUserInfoDialog(owner, nullptr, desc, access));
  EXPECT_EQ(sensitivity, 5.5f);
  // The player did not touch this option, yet it is stored too, with its default.
  EXPECT_EQ(config["cl_autowepswitch"], "1");
  EXPECT_EQ(config["cl_hand"], "1");
  EXPECT_EQ(config["cl_fov"], "120.000000");
  EXPECT_EQ(config["cl_tag"], "KV");
  EXPECT_TRUE(set_info["cl_hand"]);
  // A name missing from the map would also read as false. The stored 120 above shows that cl_fov
  // was in fact set.
  EXPECT_FALSE(set_info["cl_fov"]);

  CInfoDescription again;
  ASSERT_TRUE(again.Load("user.scr"));
  ASSERT_EQ(again.Options().size(), 4u);
  // Options keep the script's order: 1 is cl_hand, 2 is cl_fov and 3 is cl_tag.
  EXPECT_EQ(again.Options()[1].current_value, 1);
  EXPECT_EQ(again.Options()[2].current_value, 120);
  EXPECT_EQ(again.Options()[3].current_text, "KV");
  EXPECT_TRUE(again.Options()[3].set_info);
}

}  // namespace
}  // namespace kv::test
