/*
 * Builds small zip archives in a temporary directory, unpacks them into an out folder beside them,
 * and checks both the result and what reached the disk. Sound archives must arrive whole; those
 * with escaping names, links, devices, too much data or damage must give the matching error.
 * Writing the archive also creates the target, so a test can still alter either one before it
 * unpacks.
 */
#include "mods/mod_unzip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mod_files.h"
#include "platform/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using K = ZipEntrySpec;

class UnzipTest : public ::testing::Test {
 protected:
  // Each call writes the same a.zip anew. The target is created here because is_empty throws on a
  // folder that does not exist.
  std::string Zip(const std::vector<ZipEntrySpec>& entries, bool store = false) {
    std::string path = (dir.path() / "a.zip").string();
    EXPECT_TRUE(WriteZip(path, entries, store));
    fs::create_directories(target());
    return path;
  }
  std::string target() const { return (dir.path() / "out").string(); }
  bool Empty() const { return fs::is_empty(target()); }
  test::TempDir dir;
};

TEST_F(UnzipTest, UnpacksFilesAndFolders) {
  UnzipResult r = UnzipMod(Zip({{"liblist.gam", "gamedll x\n"}, {"maps/", "", K::kDir}, {"maps/a.bsp", std::string(5000, 'a')},
                             {"models/x/y.mdl", "m"}}), target());
  ASSERT_TRUE(r.ok()) << r.detail;
  // The maps/ folder entry is not counted as a file. The bytes are 5000 for the map, 10 for the
  // liblist.gam line with its line end and 1 for the model.
  EXPECT_EQ(r.files, 3);
  EXPECT_EQ(r.bytes, 5000u + 10 + 1);
  EXPECT_EQ(dir.Read("out/maps/a.bsp").size(), 5000u);
  EXPECT_EQ(dir.Read("out/models/x/y.mdl"), "m");
}

TEST_F(UnzipTest, HostileEntriesRefuseTheWholeArchive) {
  struct Case {
    ZipEntrySpec bad;
    UnzipError error;
  } cases[] = {
      {{"../escape.txt", "x"}, UnzipError::kEscapes},
      {{"maps/../../escape.txt", "x"}, UnzipError::kEscapes},
      {{"/tmp/kv_absolute.txt", "x"}, UnzipError::kEscapes},
      {{"C:\\windows\\x.dll", "x"}, UnzipError::kEscapes},
      {{"link", "/etc/passwd", K::kSymlink}, UnzipError::kLink},
      {{"dev", "", K::kDevice}, UnzipError::kLink},
  };
  for (const auto& c : cases) {
    // The good entries come first: nothing of them may be written either.
    UnzipResult r = UnzipMod(Zip({{"liblist.gam", "gamedll x\n"}, {"maps/a.bsp", "a"}, c.bad}), target());
    EXPECT_EQ(r.error, c.error) << c.bad.name;
    EXPECT_TRUE(Empty()) << c.bad.name;
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
  }
  EXPECT_FALSE(fs::exists("/tmp/kv_absolute.txt"));
}

TEST_F(UnzipTest, BoundsOnEntriesAndTotal) {
  UnzipLimits small;
  small.max_entry_bytes = 1000;
  EXPECT_EQ(UnzipMod(Zip({{"a", std::string(1001, 'a')}}), target(), small).error, UnzipError::kTooLarge);
  small.max_entry_bytes = 1000;
  // Each entry of 800 bytes fits the limit of 1000, but the two together make 1600 and pass 1500.
  small.max_total_bytes = 1500;
  EXPECT_EQ(UnzipMod(Zip({{"a", std::string(800, 'a')}, {"b", std::string(800, 'b')}}), target(), small).error,
            UnzipError::kTooLarge);
  small.max_entries = 2;
  EXPECT_EQ(UnzipMod(Zip({{"a", "1"}, {"b", "2"}, {"c", "3"}}), target(), small).error, UnzipError::kTooLarge);
  EXPECT_TRUE(Empty());
}

TEST_F(UnzipTest, DamagedDataAndArchivesFail) {
  const std::string payload(4000, 'Q');
  // Stored without compression, the payload stands in the archive byte for byte, so the search
  // below can find it.
  std::string path = Zip({{"liblist.gam", "gamedll x\n"}, {"maps/a.bsp", payload}}, true);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    f.seekp(static_cast<std::streamoff>(at + 100));
    // One Q becomes an R: the size still fits and only the checksum can tell. The stream closes
    // with this block, before the archive is read again.
    f.put('R');
  }
  UnzipResult r = UnzipMod(path, target());
  EXPECT_EQ(r.error, UnzipError::kCrc);
  EXPECT_EQ(r.entry, "maps/a.bsp");

  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a zip at all";
  EXPECT_EQ(UnzipMod(path, target()).error, UnzipError::kOpen);
  EXPECT_EQ(UnzipModBuffer("PK\3\4", 4, target()).error, UnzipError::kOpen);
}

TEST_F(UnzipTest, ExistingFilesAndLinksInTheTargetAreNotFollowed) {
  std::string path = Zip({{"sub/file", "data"}});
  // The link leads to the directory above out, so following it would put the file beside a.zip.
  fs::create_directory_symlink(dir.path(), fs::path(target()) / "sub");
  UnzipResult r = UnzipMod(path, target());
  EXPECT_EQ(r.error, UnzipError::kWrite);
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
}

}  // namespace
}  // namespace kv
