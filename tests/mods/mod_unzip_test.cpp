/*
 * Runs the unzipper on small archives written on the spot into a temporary folder, then checks the
 * error, the entry it names and what reached the target folder. Most tests make one call to
 * UnzipMod with a path, a target and optional limits. One drives ModUnzip by hand through Open,
 * repeated Step calls and Cancel, and another passes a buffer. Refusals by name, kind, size, ratio
 * or free space must leave the target empty, so these tests also pin down that checking comes
 * before writing.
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

// Bytes that deflate barely packs.
std::string Pattern(size_t n) {
  // The seed is fixed, so two calls with the same n give the same bytes; the step test relies on
  // that when it compares an unpacked file with a second Pattern(300000). The shift keeps bits 16
  // to 23 of x, because the low bits of such a generator repeat after short runs.
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

class UnzipTest : public ::testing::Test {
 protected:
  // The path is the same on each call, so a path kept from an earlier call names the newest
  // archive. The target folder is made here too, because Empty() throws when the folder is
  // missing.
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
  // The folder entry "maps/" is not counted, and models/x/ has no entry of its own, so its folders
  // must be made on the way to y.mdl.
  EXPECT_EQ(r.files, 3);
  // 5000 for a.bsp, 10 for "gamedll x\n" and 1 for "m": 5011 bytes.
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
    // The target is the folder "out", so both climbing names would land right here: "maps/../../"
    // goes down one level and up two.
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
  }
  EXPECT_FALSE(fs::exists("/tmp/kv_absolute.txt"));
}

TEST_F(UnzipTest, BoundsOnEntriesAndTotal) {
  UnzipLimits small;
  small.max_entry_bytes = 1000;
  EXPECT_EQ(UnzipMod(Zip({{"a", std::string(1001, 'a')}}), target(), small).error, UnzipError::kTooLarge);
  small.max_entry_bytes = 1000;
  // Two entries of 800 bytes each pass the limit of 1000, but their sum of 1600 is over 1500.
  small.max_total_bytes = 1500;
  EXPECT_EQ(UnzipMod(Zip({{"a", std::string(800, 'a')}, {"b", std::string(800, 'b')}}), target(), small).error,
            UnzipError::kTooLarge);
  // Three bytes in all pass both size limits, so the count of 3 against 2 is what refuses this
  // one.
  small.max_entries = 2;
  EXPECT_EQ(UnzipMod(Zip({{"a", "1"}, {"b", "2"}, {"c", "3"}}), target(), small).error, UnzipError::kTooLarge);
  EXPECT_TRUE(Empty());
}

TEST_F(UnzipTest, ZipBombsAreRefusedBeforeAnyByteIsWritten) {
  // 64 MiB of zeros packs into some 64 KB.
  const std::string bomb = (dir.path() / "bomb.zip").string();
  ASSERT_TRUE(WriteZipBomb(bomb, {{"liblist.gam", "gamedll x\n"}}, "maps/zero.bsp", 64ull << 20));
  fs::create_directories(target());
  // Guards the test itself: 64 MiB from a file under 1 MiB is a ratio above 64.
  ASSERT_LT(fs::file_size(bomb), 1u << 20);
  UnzipResult r = UnzipMod(bomb, target());
  EXPECT_EQ(r.error, UnzipError::kRatio);
  EXPECT_EQ(r.entry, "maps/zero.bsp");
  EXPECT_TRUE(Empty());

  // Many entries each below the floor: the archive as a whole is out of proportion.
  std::vector<ZipEntrySpec> many;
  // Each entry holds 921600 zero bytes, 36864000 in all.
  for (int i = 0; i < 40; ++i) many.push_back({"z" + std::to_string(i), std::string(900 << 10, '\0')});
  r = UnzipMod(Zip(many), target());
  EXPECT_EQ(r.error, UnzipError::kRatio);
  // The archive as a whole is refused, so there is no single entry to name.
  EXPECT_TRUE(r.entry.empty());
  EXPECT_TRUE(Empty());
}

TEST_F(UnzipTest, TooLittleFreeSpaceRefusesTheArchive) {
  UnzipLimits limits;
  limits.free_reserve_bytes = 1ull << 62;  // more than any disk holds
  UnzipResult r = UnzipMod(Zip({{"liblist.gam", "gamedll x\n"}}), target(), limits);
  EXPECT_EQ(r.error, UnzipError::kNoSpace);
  EXPECT_TRUE(Empty());
}

TEST_F(UnzipTest, UnpacksInStepsAndStopsWhenCancelled) {
  const std::string path = Zip({{"liblist.gam", "gamedll x\n"}, {"a.bsp", Pattern(300000)}, {"b.bsp", Pattern(300000)}});
  ModUnzip u;
  ASSERT_TRUE(u.Open(path, target()));
  EXPECT_EQ(u.total_bytes(), 600010u);
  int steps = 0;
  // Step returns true while work is left. At 65536 bytes a step, 600010 bytes take ten steps, so
  // asking for 8 leaves some slack.
  while (u.Step(64 << 10)) {
    ++steps;
    EXPECT_LE(u.written_bytes(), u.total_bytes());
  }
  EXPECT_TRUE(u.result().ok());
  EXPECT_GE(steps, 8);
  EXPECT_EQ(dir.Read("out/b.bsp"), Pattern(300000));

  // The second run needs an empty target again, as the first one has just filled it.
  fs::remove_all(target());
  fs::create_directories(target());
  ModUnzip half;
  ASSERT_TRUE(half.Open(path, target()));
  ASSERT_TRUE(half.Step(100000));
  half.Cancel();
  EXPECT_FALSE(half.Step(64 << 10));
  EXPECT_EQ(half.result().error, UnzipError::kCancelled);
  EXPECT_LT(half.written_bytes(), half.total_bytes());
}

TEST_F(UnzipTest, DamagedDataAndArchivesFail) {
  const std::string payload(4000, 'Q');
  // Stored without compression, so the payload can be found in the archive byte for byte.
  std::string path = Zip({{"liblist.gam", "gamedll x\n"}, {"maps/a.bsp", payload}}, true);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // Position 100 lies inside the payload. One Q becomes R and no length changes, so the checksum
    // is what gives it away. The seek is also needed for a file stream to go from reading to
    // writing.
    f.seekp(static_cast<std::streamoff>(at + 100));
    f.put('R');
  }
  UnzipResult r = UnzipMod(path, target());
  EXPECT_EQ(r.error, UnzipError::kCrc);
  EXPECT_EQ(r.entry, "maps/a.bsp");

  // The unnamed stream closes at the end of this statement, so the text is on disk before the next
  // call opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a zip at all";
  EXPECT_EQ(UnzipMod(path, target()).error, UnzipError::kOpen);
  EXPECT_EQ(UnzipModBuffer("PK\3\4", 4, target()).error, UnzipError::kOpen);
}

TEST_F(UnzipTest, ExistingFilesAndLinksInTheTargetAreNotFollowed) {
  std::string path = Zip({{"sub/file", "data"}});
  // Zip() has to run first, since it makes the folder that holds the link. Following "sub" would
  // write the entry to "file" in the temporary folder, outside the target.
  fs::create_directory_symlink(dir.path(), fs::path(target()) / "sub");
  UnzipResult r = UnzipMod(path, target());
  EXPECT_EQ(r.error, UnzipError::kWrite);
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
}

}  // namespace
}  // namespace kv
