#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/temp_dir.h"

namespace kv {
namespace {

// Each test has its own temporary directory, whose config folder is the default root. Files
// written by hand through `dir` are therefore the same ones the free functions read.
class SettingsStoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Give the section in lower case: the store folds names when it makes the file name, and this
  // helper does not.
  std::filesystem::path SectionFile(const char* section) { return dir.path() / "config" / "tessaly" / (std::string(section) + ".txt"); }

  // Waits (bounded) until the file's last change lies in an earlier tick of
  // the clock file times are taken from, as for a file left by an earlier run.
  void AgeFile(const std::filesystem::path& path) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    for (int i = 0; i < 2000; ++i) {
      timespec now {};
      // The coarse clock moves in the same ticks as file times. A precise clock would be ahead of
      // the file at once and end the wait too early.
      clock_gettime(CLOCK_REALTIME_COARSE, &now);
      // Equal times still count as the same tick, so the clock must be strictly later.
      if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) return;
      usleep(1000);
    }
    FAIL() << "the clock did not pass the file's change time";
  }
};

TEST_F(SettingsStoreTest, DefaultRootFollowsEnvironment) {
  EXPECT_EQ(SettingsStore::DefaultRoot(), dir.path() / "config");
}

TEST_F(SettingsStoreTest, MissingValuesGiveDefaults) {
  EXPECT_EQ(ReadSettingInt("Settings", "Version", 7), 7);
  EXPECT_EQ(ReadSettingText("Settings", "EngineGLDriver", "x"), "x");
}

TEST_F(SettingsStoreTest, ValuesRoundTripWithAwkwardNamesAndTexts) {
  // Tab, newline, carriage return and backslash would break the tab-separated lines of the file if
  // they were stored as they are.
  const std::string text = "a\tb\nc\\d \"e\" \r=f";
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int.
  ASSERT_TRUE(WriteSettingInt("Settings", "Filter Responded", -2147483647 - 1));
  ASSERT_TRUE(WriteSettingText("Settings", "Net\tSort\nOrder", text));
  ASSERT_TRUE(WriteSettingText("Player/../x", "Logo", "logo.bmp"));
  EXPECT_EQ(ReadSettingInt("Settings", "filter responded", 0), -2147483647 - 1);
  EXPECT_EQ(ReadSettingText("Settings", "Net\tSort\nOrder", ""), text);
  EXPECT_EQ(ReadSettingText("Player/../x", "Logo", ""), "logo.bmp");
  // Section names never leave the key folder.
  for (auto& e : std::filesystem::directory_iterator(dir.path() / "config" / "tessaly"))
    EXPECT_TRUE(e.is_regular_file()) << e.path();
}

TEST_F(SettingsStoreTest, WritingTheStoredValueLeavesTheFileAlone) {
  ASSERT_TRUE(WriteSettingInt("Settings", "EngineModeW", 640));
  const auto path = SectionFile("settings");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(WriteSettingInt("Settings", "EngineModeW", 640));
  struct stat same {};
  ASSERT_EQ(stat(path.c_str(), &same), 0);
  EXPECT_EQ(same.st_ino, before.st_ino);  // an atomic replace would give a new inode
  ASSERT_TRUE(WriteSettingInt("Settings", "EngineModeW", 800));
  struct stat changed {};
  ASSERT_EQ(stat(path.c_str(), &changed), 0);
  // An atomic replace creates the new file while the old one still exists, so the two cannot share
  // an inode number.
  EXPECT_NE(changed.st_ino, before.st_ino);
  EXPECT_EQ(ReadSettingInt("Settings", "EngineModeW", 0), 800);
}

TEST_F(SettingsStoreTest, OverwriteKeepsOneValueAndNoTemporaryFiles) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteSettingInt("Settings", "EngineType", i));
  EXPECT_EQ(ReadSettingInt("Settings", "EngineType", -1), 2);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(SectionFile("settings").parent_path()))
    if (e.path().filename() != ".write.lock") ++files;  // the writers' lock stays
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsStoreTest, TypeMismatchAndBadNumbersGiveDefaults) {
  WriteSettingText("Settings", "A", "12");
  WriteSettingInt("Settings", "B", 12);
  // A line holds name, type and value, with s for text and i for a number. A is text, so reading
  // it as a number gives the default, and B fails the other way round. C does not fit in 32 bits
  // and D has letters after its digits; both give the default rather than a clipped or partial
  // number.
  dir.Write("config/tessaly/settings.txt", "A\ts\t12\nB\ti\t12\nC\ti\t99999999999\nD\ti\t12abc\n");
  EXPECT_EQ(ReadSettingInt("Settings", "A", 5), 5);
  EXPECT_EQ(ReadSettingText("Settings", "B", "d"), "d");
  EXPECT_EQ(ReadSettingInt("Settings", "C", 5), 5);
  EXPECT_EQ(ReadSettingInt("Settings", "D", 5), 5);
  EXPECT_EQ(ReadSettingInt("Settings", "B", 5), 12);
}

TEST_F(SettingsStoreTest, GarbledLinesAreKeptAndGoodOnesStillRead) {
  // The length is given because the text contains a zero byte, where a plain C string would end:
  // 13 + 6 + 18 + 9 = 46. The good line ends in a carriage return and newline and must still read
  // as 32.
  dir.Write("config/tessaly/settings.txt", std::string("garbage line\n\x01\x02\x00zz\nLauncherBPP\ti\t32\r\nbroken\tx\n", 46));
  EXPECT_EQ(ReadSettingInt("Settings", "LauncherBPP", 16), 32);
  // A write puts out the whole file again, so lines the store cannot parse have to be carried
  // over.
  ASSERT_TRUE(WriteSettingInt("Settings", "Version", 1));
  EXPECT_EQ(ReadSettingInt("Settings", "LauncherBPP", 16), 32);
  std::string after = dir.Read("config/tessaly/settings.txt");
  EXPECT_NE(after.find("garbage line\n"), std::string::npos);
  EXPECT_NE(after.find("broken\tx\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, UnreadableFileIsNotOverwritten) {
  std::filesystem::create_directories(SectionFile("settings"));  // a folder where the file should be
  EXPECT_EQ(ReadSettingInt("Settings", "Version", 3), 3);
  // Failing is the rule here: replacing something that could not be read would lose whatever it
  // held.
  EXPECT_FALSE(WriteSettingInt("Settings", "Version", 1));
  EXPECT_TRUE(std::filesystem::is_directory(SectionFile("settings")));
}

TEST_F(SettingsStoreTest, FailedWriteIsReported) {
  // A plain file stands where the root folder would be, so no section file can be created beneath
  // it.
  dir.Write("blocked", "a file, not a folder");
  SettingsStore store(dir.path() / "blocked");
  EXPECT_FALSE(store.WriteInt("Settings", "Version", 1));
  EXPECT_FALSE(store.WriteText("Settings", "Name", "x"));
}

TEST_F(SettingsStoreTest, WipeRemovesEverySectionOfTheKey) {
  WriteSettingInt("Settings", "EngineType", 3);
  WriteSettingText("Player", "Logo", "a");
  ASSERT_TRUE(Settings().Wipe());
  EXPECT_EQ(ReadSettingInt("Settings", "EngineType", 1), 1);
  EXPECT_EQ(ReadSettingText("Player", "Logo", "none"), "none");
  // Wiping must leave the store usable, with the next write creating what it needs again.
  EXPECT_TRUE(WriteSettingInt("Settings", "Version", 1));
}

// Two launchers (or a launcher and a tool) writing one settings folder at
// once: every value of both is there afterwards.
TEST_F(SettingsStoreTest, TwoWriterProcessesLoseNothing) {
  const std::filesystem::path root = dir.path() / "shared";
  constexpr int kValues = 200;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      SettingsStore store(root);
      bool ok = true;
      for (int i = 0; i < kValues; ++i)
        ok = store.WriteInt("Settings", "w" + std::to_string(c) + "_" + std::to_string(i), i) && ok;
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SettingsStore store(root);
  int missing = 0;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kValues; ++i)
      if (store.ReadInt("Settings", "w" + std::to_string(c) + "_" + std::to_string(i), -1) != i) ++missing;
  EXPECT_EQ(missing, 0);
}

TEST_F(SettingsStoreTest, SectionNamesIgnoreCase) {
  WriteSettingInt("SETTINGS", "V", 4);
  EXPECT_EQ(ReadSettingInt("settings", "v", 0), 4);
}

TEST_F(SettingsStoreTest, KeysAreSeparate) {
  WriteSettingInt("Settings", "V", 1);
  // The selected key is state shared by the free functions, so it decides which folder the next
  // reads use. Switching back finds the old value untouched.
  Settings().SelectKey("Other");
  EXPECT_EQ(ReadSettingInt("Settings", "V", 0), 0);
  Settings().SelectKey("Tessaly");
  EXPECT_EQ(ReadSettingInt("Settings", "V", 0), 1);
}

TEST_F(SettingsStoreTest, AnUnchangedSectionFileIsReadOnce) {
  ASSERT_TRUE(WriteSettingInt("Settings", "EngineModeW", 640));
  ASSERT_TRUE(WriteSettingText("Settings", "EngineGLDriver", "Default"));
  // The store does not trust contents read in the same tick as the file's last change and would
  // read them again, which would spoil the count below.
  AgeFile(SectionFile("settings"));
  SettingsStore& store = Settings();
  const uint64_t before = store.file_reads();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ReadSettingInt("Settings", "EngineModeW", 0), 640);
    EXPECT_EQ(ReadSettingText("Settings", "EngineGLDriver", ""), "Default");
    EXPECT_EQ(ReadSettingInt("Settings", "Missing", 9), 9);
    // Writing back the stored value (as start-up does) changes nothing.
    ASSERT_TRUE(WriteSettingInt("Settings", "EngineModeW", 640));
  }
  // Twenty rounds of four calls, including lookups of a missing name and writes of the stored
  // value, cost one read of the file.
  EXPECT_EQ(store.file_reads() - before, 1u);
  // A value the store writes is what the next read gives.
  ASSERT_TRUE(WriteSettingInt("Settings", "EngineModeW", 800));
  // The new value must win over the 640 held in memory, and the other value in the section must
  // survive the write.
  EXPECT_EQ(ReadSettingInt("Settings", "EngineModeW", 0), 800);
  EXPECT_EQ(ReadSettingText("Settings", "EngineGLDriver", ""), "Default");
}

// Another program (or the player) changes the file after the store read it.
TEST_F(SettingsStoreTest, ChangesMadeBehindTheStoresBackAreSeen) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    int expect;
  };
  const Case cases[] = {
      {"rewritten in place, same size", [](const std::filesystem::path& p) { std::ofstream(p) << "V\ti\t2\n"; }, 2},
      {"replaced by another store", [&](const std::filesystem::path&) {
         // A second store on the same root acts as another program: the first one is not told and
         // has to notice the replaced file itself.
         SettingsStore other(dir.path() / "config");
         ASSERT_TRUE(other.WriteInt("Settings", "V", 3));
       }, 3},
      {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = SectionFile("settings");
    dir.Write("config/tessaly/settings.txt", "V\ti\t1\n");
    // Without this wait the store would read the file again anyway, and the case would not show
    // that it notices the change.
    AgeFile(path);
    ASSERT_EQ(ReadSettingInt("Settings", "V", -1), 1);
    // The second read is answered from memory, so the change below meets contents the store
    // already trusts.
    ASSERT_EQ(ReadSettingInt("Settings", "V", -1), 1);
    c.change(path);
    EXPECT_EQ(ReadSettingInt("Settings", "V", -1), c.expect);
  }
  // A file that appears after the store found none.
  EXPECT_EQ(ReadSettingInt("Player", "V", -1), -1);
  // Having found no file must not be remembered as a lasting answer.
  dir.Write("config/tessaly/player.txt", "V\ti\t4\n");
  EXPECT_EQ(ReadSettingInt("Player", "V", -1), 4);
}

// A file rewritten in place right after each read, with the same size and so
// the same identity but its times, is read again each time (on file systems
// whose times cannot tell two changes in one clock tick apart, because the
// store then does not trust what it read in that tick).
TEST_F(SettingsStoreTest, AChangeInTheTickOfTheReadIsSeen) {
  for (int i = 0; i < 5; ++i) {
    // Each digit is one character, so the size never changes and cannot give the rewrite away.
    // There is no AgeFile here because the writes are meant to fall into the same tick as the
    // reads.
    dir.Write("config/tessaly/settings.txt", "V\ti\t" + std::to_string(i) + "\n");
    ASSERT_EQ(ReadSettingInt("Settings", "V", -1), i);
  }
}

}  // namespace
}  // namespace kv
