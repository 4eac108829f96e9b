#include "config/profile.h"

#include <gtest/gtest.h>

#include "base/launcher.h"
#include "config_fixture.h"

namespace kv {
namespace {

class ProfileTest : public test::ConfigTest {};

TEST_F(ProfileTest, FirstStartWritesTheConfigFileFromTheDefaults) {
  CreateProfile();
  ASSERT_TRUE(LoadProfile());
  const std::string text = Config();
  // Nine letters and a newline make ten characters, so no bind line may stand before unbindall.
  EXPECT_EQ(text.substr(0, 10), "unbindall\n");
  EXPECT_NE(text.find("bind \"w\" \"+forward\"\n"), std::string::npos);
  EXPECT_NE(text.find("bind \"MOUSE1\" \"+attack\"\n"), std::string::npos);
  EXPECT_EQ(text.find("NOSUCH"), std::string::npos);
  EXPECT_NE(text.find("name \"Player\"\n"), std::string::npos);
  EXPECT_EQ(Profile()->favourites_path, "opl/favsvrs.dat");
  EXPECT_EQ(Profile()->logo, "None");
  EXPECT_EQ(Profile()->logo_colour, "Orange");
}

TEST_F(ProfileTest, MissingKeyListStopsTheLoad) {
  // Removed before the load, which must then fail with one prompt and leave no config file behind.
  std::filesystem::remove(dir.path() / "tessaly/gfx/shell/kb_keys.lst");
  CreateProfile();
  EXPECT_FALSE(LoadProfile());
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "opl/config.cfg"));
}

TEST_F(ProfileTest, ConsoleSwitchSetsTheConsoleVariable) {
  CreateProfile();
  ASSERT_TRUE(LoadProfile());
  ASSERT_TRUE(SetConfigFileVariable("console", "1.0", false));
  EXPECT_NE(Config().find("console \"1.0\"\n"), std::string::npos);
  // The file keeps the value as the text "1.0"; loading again turns it into a number.
  ASSERT_TRUE(LoadProfile());
  EXPECT_EQ(Profile()->config.console, 1.0f);
}

// A name set while a mod is active is still the name back in Outpost
// Legion; bindings and model stay with each game.
TEST_F(ProfileTest, ThePlayerStaysTheSameAcrossGameSwitches) {
  dir.Write("opl/config.cfg", "bind \"W\" \"+forward\"\nname \"Old\"\nmodel \"scout\"\nsensitivity \"3\"\n");
  dir.Write("mymod/config.cfg", "bind \"S\" \"+back\"\nname \"Other\"\nmodel \"brute\"\n");
  auto switch_to = [&](const char* game) {
    ShutdownSearchPath();
    AddGameDirectory(true, dir.str(), "tessaly");
    AddGameDirectory(false, dir.str(), game);
    Launcher().game_dir = game;
    ASSERT_TRUE(ProfileFollowsGameDirectory());
  };
  Launcher().game_dir = "opl";
  CreateProfile();
  ASSERT_TRUE(LoadProfile());
  switch_to("mymod");
  EXPECT_EQ(Profile()->config.name, "Old");       // the player came along
  EXPECT_EQ(Profile()->config.model, "brute");    // the mod's own model
  EXPECT_EQ(Profile()->config.keys[4].binding, "+back");
  EXPECT_TRUE(Profile()->config.keys[3].binding.empty());
  Profile()->config.name = "Ace";
  Profile()->config.sensitivity = 7;
  ASSERT_TRUE(SaveProfileConfig());
  switch_to("opl");
  EXPECT_EQ(Profile()->config.name, "Ace");
  EXPECT_FLOAT_EQ(Profile()->config.sensitivity, 7);
  EXPECT_EQ(Profile()->config.model, "scout");
  EXPECT_EQ(Profile()->config.keys[3].binding, "+forward");
  EXPECT_NE(Config().find("name \"Ace\""), std::string::npos);  // what the engine will run there
}

// Quit while a mod is active, start again in the edition: the name set in the
// mod is still the player's.
TEST_F(ProfileTest, AStartAfterQuittingInAModKeepsWhatThePlayerSetThere) {
  dir.Write("opl/config.cfg", "// mine\nbind \"W\" \"+forward\"\nname \"Old\"\nmodel \"scout\"\n");
  dir.Write("mymod/config.cfg", "name \"Set In Mod\"\nsensitivity \"9\"\nmodel \"brute\"\n");
  WriteSettingText("Settings", "Last Game", "mymod");
  Launcher().game_dir = "opl";
  CreateProfile();
  ASSERT_TRUE(LoadProfile());
  ASSERT_TRUE(ProfileFromLastGame());
  EXPECT_EQ(Profile()->config.name, "Set In Mod");
  EXPECT_FLOAT_EQ(Profile()->config.sensitivity, 9);
  EXPECT_EQ(Profile()->config.model, "scout");  // the edition's own
  EXPECT_NE(Config().find("name \"Set In Mod\""), std::string::npos);
  EXPECT_EQ(Config().rfind("// mine\n", 0), 0u);
  EXPECT_EQ(ReadSettingText("Settings", "Last Game", ""), "opl");
  // Once taken, or with no other game, nothing more happens.
  EXPECT_FALSE(ProfileFromLastGame());
}

TEST(ProfileRulesTest, ComparisonModelAndColours) {
  PlayerProfile a, b;
  EXPECT_FALSE(ProfilesDiffer(a, b));
  b.config.MP3Volume = 0.1f;  // the music volume alone is no change
  EXPECT_FALSE(ProfilesDiffer(a, b));
  b.config.keys[3].binding = "+jump";
  EXPECT_TRUE(ProfilesDiffer(a, b));
  // Copying a back removes the key change, so the colour is the only difference left.
  b = a;
  b.logo_colour = "Red";
  EXPECT_TRUE(ProfilesDiffer(a, b));
  EXPECT_EQ(ModelFromPath("models/player/hunter/hunter.bmp"), "hunter");
  EXPECT_EQ(ModelFromPath("models\\player\\gign\\gign.bmp"), "gign");
  // Without a folder under models/player there is no model name to take, and the default comes
  // back.
  EXPECT_EQ(ModelFromPath("models/other.bmp"), "scout");
  EXPECT_EQ(LogoColourByName("LTBLUE"), Rgb(0, 167, 255));
  EXPECT_EQ(LogoColourByName("purple"), Rgb(0, 0, 0));
}

}  // namespace
}  // namespace kv
