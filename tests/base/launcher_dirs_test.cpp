// Where the launcher's files are: the game data, and the player's game folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/launcher.h"

namespace kv {
namespace {

class UserDirectoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KORVANE_USER_DIR");
    ResetLauncher();
  }
};

TEST_F(UserDirectoryTest, BuildTreeWritesInPlaceUnlessTheVariableNamesAFolder) {
  // A test binary is not installed: its data would be the build tree's.
  ASSERT_FALSE(RunningInstalled());
  unsetenv("KORVANE_USER_DIR");
  EXPECT_EQ(DefaultUserDirectory(), "");
  setenv("KORVANE_USER_DIR", "/srv/players//anna/", 1);
  EXPECT_EQ(DefaultUserDirectory(), "/srv/players/anna");
  setenv("KORVANE_USER_DIR", "mine", 1);
  EXPECT_EQ(DefaultUserDirectory(), (std::filesystem::current_path() / "mine").string());
}

TEST_F(UserDirectoryTest, WritesGoToThePlayersFolderWhenThereIsOne) {
  ResetLauncher();
  Launcher().base_dir = "/usr/share/games/korvane";
  EXPECT_EQ(WriteRoot(), "/usr/share/games/korvane");
  EXPECT_EQ(ProgramRoot(), "/usr/share/games/korvane");
  Launcher().user_dir = "/home/anna/.local/share/korvane";
  Launcher().program_dir = "/usr/lib/games/korvane";
  EXPECT_EQ(WriteRoot(), "/home/anna/.local/share/korvane");
  EXPECT_EQ(ProgramRoot(), "/usr/lib/games/korvane");
}

}  // namespace
}  // namespace kv
