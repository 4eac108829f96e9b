#include "config/key_bindings.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "config_fixture.h"

namespace kv {
namespace {

class KeyBindingTest : public test::ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    CreateProfile();
    ASSERT_TRUE(LoadProfile());
    actions = LoadActionRows();
  }
  ConfigRecord& rec() { return Profile()->config; }
  std::vector<ActionRow> actions;
};

// Rows: 0 Movement (separator), 1 +forward, 2 +back, 3 +jump, 4 +attack.
TEST_F(KeyBindingTest, KeysArePlacedAndMovedBetweenRows) {
  KeyBindingEditor ed;
  ed.Load(actions, rec());
  EXPECT_EQ(ed.rows()[1].key[0], "UPARROW");  // later slots push earlier ones to the second column
  EXPECT_EQ(ed.rows()[1].key[1], "W");
  EXPECT_EQ(ed.rows()[3].key[0], "SPACE");
  EXPECT_EQ(ed.rows()[3].color[0], Rgb(10, 20, 30));
  EXPECT_FALSE(ed.Assign(0, 0, "S"));  // separator rows cannot be edited

  // A key already bound elsewhere moves; the other row's second key moves up.
  ASSERT_TRUE(ed.Assign(2, 0, "uparrow"));
  EXPECT_EQ(ed.rows()[2].key[0], "UPARROW");
  EXPECT_EQ(ed.rows()[1].key[0], "W");
  EXPECT_EQ(ed.rows()[1].key[1], "");
  // The same key into column 2 of a row whose column 1 holds it leaves column 2 empty.
  ASSERT_TRUE(ed.Assign(2, 1, "UPARROW"));
  EXPECT_EQ(ed.rows()[2].key[1], "");
  ASSERT_TRUE(ed.Clear(3, 0));
  EXPECT_EQ(ed.rows()[3].key[0], "");
  EXPECT_TRUE(ed.modified());

  ed.Apply(rec());
  EXPECT_EQ(rec().keys[5].binding, "+back");  // UPARROW
  EXPECT_EQ(rec().keys[3].binding, "+forward");
  EXPECT_EQ(rec().keys[2].binding, "");  // SPACE was cleared
}

TEST_F(KeyBindingTest, ABindingReachesTheFileAndSurvivesAReloadWithForeignLinesKept) {
  dir.Write("opl/config.cfg",
            "bind \"w\" \"+forward\"\nbind \"KP_NOPE\" \"say one\"\nbind \"JOY9\" \"say two\"\nhud_bar \"2\"\n+klook\n");
  ASSERT_TRUE(LoadProfile());
  KeyBindingEditor ed;
  ed.Load(actions, rec());
  ASSERT_TRUE(ed.Assign(4, 0, "F1"));
  ed.Apply(rec());
  ASSERT_TRUE(SaveProfileConfig());
  const std::string text = Config();
  EXPECT_NE(text.find("bind \"F1\" \"+attack\"\n"), std::string::npos);
  EXPECT_NE(text.find("bind \"KP_NOPE\" \"say one\"\n"), std::string::npos);
  EXPECT_NE(text.find("bind \"JOY9\" \"say two\"\n"), std::string::npos);
  EXPECT_NE(text.find("hud_bar \"2\"\n"), std::string::npos);

  // A fresh run reads it back the same way.
  DestroyProfile();
  CreateProfile();
  ASSERT_TRUE(LoadProfile());
  EXPECT_EQ(rec().keys[7].binding, "+attack");
  EXPECT_EQ(rec().keys[3].binding, "+forward");
  ASSERT_TRUE(SaveProfileConfig());
  EXPECT_EQ(Config(), text);
}

TEST_F(KeyBindingTest, AThirdKeyKeepsItsBindingUnlessReleased) {
  dir.Write("opl/config.cfg", "bind w \"+jump\"\nbind s \"+jump\"\nbind space \"+jump\"\n");
  ASSERT_TRUE(LoadProfile());
  KeyBindingEditor ed;
  ed.Load(actions, rec());
  EXPECT_EQ(ed.rows()[3].key[0], "S");
  EXPECT_EQ(ed.rows()[3].key[1], "W");
  ed.Apply(rec());
  EXPECT_EQ(rec().keys[2].binding, "+jump");  // SPACE is not shown but stays bound
  ed.UseDefaults(actions, rec());
  EXPECT_EQ(rec().keys[4].binding, "");  // S: defaults replace the record at once
  EXPECT_EQ(rec().keys[2].binding, "+jump");
  EXPECT_TRUE(ed.modified());
}

TEST(KeyNameTest, PlatformKeysGetTheEngineNames) {
  const std::pair<int, const char*> cases[] = {
      {'a', "A"}, {'7', "7"}, {SDLK_F12, "F12"}, {SDLK_KP_ENTER, "KP_ENTER"}, {SDLK_RETURN, "ENTER"},
      {SDLK_KP_0, "KP_INS"}, {SDLK_RSHIFT, "SHIFT"}, {SDLK_BACKQUOTE, "`"}, {SDLK_ESCAPE, ""}, {SDLK_F13, ""}};
  for (auto [sym, name] : cases) EXPECT_EQ(CaptureKeyName(sym, false), name) << name;
  EXPECT_EQ(CaptureKeyName(SDLK_LEFT, true), "MOUSE4");
  EXPECT_EQ(CaptureKeyName(SDLK_RIGHT, true), "MOUSE5");
  EXPECT_EQ(CaptureKeyName(SDLK_LEFT, false), "LEFTARROW");
  EXPECT_EQ(MouseButtonName(3), "MOUSE2");
  EXPECT_EQ(WheelName(-1), "MWHEELDOWN");
}

}  // namespace
}  // namespace kv
