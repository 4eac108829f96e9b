/*
 * Checks the rules that keep a mod's files inside its own folder. The first two tests work on text
 * alone: which names may serve as a mod directory or a path component, and how relative paths are
 * normalised or refused. The last one judges catalogue directories against a real temporary
 * folder.
 */
#include "mods/mod_paths.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace kv {
namespace {

// The directory rule is the stricter one: "-game", "my mod" and "my.mod" are valid components but
// not mod directories. Path separators and control characters fail both.
TEST(ModPathsTest, PlainNamesAndComponents) {
  struct Case {
    const char* name;
    bool dir, component;
  } cases[] = {
      {"hammerfall", true, true},  {"Ridge_Line-2", true, true}, {"", false, false},
      {"..", false, false},        {".", false, false},          {"../tessaly", false, false},
      {"/tmp/x", false, false},    {"a\\b", false, false},       {"-game", false, true},
      {"my mod", false, true},     {"my.mod", false, true},      {"x\x01", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainModDirName(c.name), c.dir) << c.name;
    EXPECT_EQ(IsPlainComponent(c.name), c.component) << c.name;
  }
  // 63 characters is the longest directory name accepted.
  EXPECT_TRUE(IsPlainModDirName(std::string(63, 'a')));
  EXPECT_FALSE(IsPlainModDirName(std::string(64, 'a')));
  EXPECT_FALSE(IsPlainComponent(std::string(256, 'a')));
}

// Backslashes become slashes and a doubled separator inside a path is merged. A dot component, a
// leading separator or a drive letter refuses the whole path.
TEST(ModPathsTest, RelativePathsStayInside) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"maps/a.bsp", "maps/a.bsp"},     {"maps\\a.bsp", "maps/a.bsp"}, {"maps//a.bsp", "maps/a.bsp"},
      {"../a", nullptr},                {"maps/../../a", nullptr},     {"/etc/passwd", nullptr},
      {"\\a", nullptr},                 {"C:/a", nullptr},             {"a/./b", nullptr},
      {"", nullptr},                    {"//", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    bool ok = CleanRelativePath(c.in, &out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (ok && c.out) {
      EXPECT_EQ(out, c.out);
    }
  }
  std::string deep;
  for (int i = 0; i < kModPathDepthMax; ++i) deep += "d/";
  std::string out;
  EXPECT_TRUE(CleanRelativePath(deep + "f", &out) == false);  // 17 components
  // Dropping one "d/" leaves 16 components, which is exactly the limit.
  EXPECT_TRUE(CleanRelativePath(deep.substr(2) + "f", &out));
  EXPECT_FALSE(CleanRelativePath(std::string(kModPathMax + 1, 'a'), &out));
}

TEST(ModPathsTest, CatalogueDirectoriesAgainstTheDisk) {
  test::TempDir dir;
  dir.Write("tessaly/liblist.gam", "gamedll x\n");
  dir.Write("Ridge/liblist.gam", "gamedll x\n");
  dir.Write("media/x.wav", "");
  // A liblist.gam without a gamedll line does not make a folder a mod, so the name counts as
  // taken.
  dir.Write("nodll/liblist.gam", "game x\n");
  dir.Write("afile", "");
  std::string disk;
  EXPECT_EQ(CheckModDir(dir.str(), "../tessaly", &disk), ModDirCheck::kNotPlain);
  EXPECT_EQ(CheckModDir(dir.str(), "/tmp/x", &disk), ModDirCheck::kNotPlain);
  EXPECT_EQ(CheckModDir(dir.str(), "TESSALY", &disk), ModDirCheck::kReserved);
  EXPECT_EQ(CheckModDir(dir.str(), "media", &disk), ModDirCheck::kReserved);
  EXPECT_EQ(CheckModDir(dir.str(), "nodll", &disk), ModDirCheck::kReserved);
  // A plain file blocks the name as well, even in another case.
  EXPECT_EQ(CheckModDir(dir.str(), "AFILE", &disk), ModDirCheck::kReserved);
  EXPECT_EQ(CheckModDir(dir.str(), "ridge", &disk), ModDirCheck::kOk);
  // An existing mod keeps the spelling it has on disk, while a new one, as below, is put in lower
  // case.
  EXPECT_EQ(disk, "Ridge");
  EXPECT_EQ(CheckModDir(dir.str(), "NewMod", &disk), ModDirCheck::kOk);
  EXPECT_EQ(disk, "newmod");
  EXPECT_EQ(ModDiskName(dir.str(), "RIDGE"), "Ridge");
  // ModDiskName gives an empty name for a plain file, just as for a name that is not there.
  EXPECT_EQ(ModDiskName(dir.str(), "afile"), "");
  EXPECT_EQ(ModDiskName(dir.str(), "missing"), "");
}

}  // namespace
}  // namespace kv
