/*
 * Checks how content names become files: which game directory, loose file or pack archive wins,
 * where writes go, and how damaged archives and misuse are handled. Each test lays out a small
 * tree under a temporary base, registers game directories with AddGameDirectory, then looks names
 * up through the loading calls. Registration order matters, because a directory added later is
 * searched before the earlier ones. The search path and the Launcher() settings are shared state,
 * so a test has to set up what it depends on. The last tests go below the search path, to path
 * resolving and single file streams.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "content/byte_order.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/pack.h"
#include "content/path_resolve.h"
#include "content_fixture.h"
#include "base/launcher.h"

namespace kv {
namespace {

using test::ContentTest;
using test::MakePack;

class FileSystemTest : public ContentTest {
 protected:
  std::string Load(const std::string& name) { return LoadFile(name).value_or("<none>"); }
  std::string Stream(const std::string& name) {
    std::unique_ptr<ContentFile> f;
    int64_t len = COM_FindFile(name, nullptr, &f);
    if (len < 0 || !f) return "<none>";
    // If a read ran past a pack entry, bytes of the neighbouring data would show up in the result.
    // The string is then cut to the count Read returns.
    std::string out(static_cast<size_t>(len) + 8, '\0');  // ask for more than the entry holds
    out.resize(f->Read(out.data(), 1, out.size()));
    return out;
  }
};

TEST_F(FileSystemTest, SearchOrderModBeforeBaseLooseBeforePacksHighPackFirst) {
  // Each name tests one rule. a is only in pak0, b shows pak1 before pak0, c shows a loose file
  // before both packs, d shows a mod's pack before the base's loose file, and e shows loose before
  // packed inside the mod.
  Put("tessaly/pak0.pak", MakePack({{"a.txt", "base-pak0"}, {"b.txt", "base-pak0"}, {"c.txt", "base-pak0"},
                                    {"d.txt", "base-pak0"}}));
  Put("tessaly/pak1.pak", MakePack({{"b.txt", "base-pak1"}, {"c.txt", "base-pak1"}, {"d.txt", "base-pak1"}}));
  Put("tessaly/c.txt", "base-loose");
  Put("tessaly/d.txt", "base-loose");
  Put("opl/pak0.pak", MakePack({{"d.txt", "opl-pak0"}, {"e.txt", "opl-pak0"}}));
  Put("opl/e.txt", "opl-loose");

  AddGameDirectory(true, Base(), "tessaly");
  AddGameDirectory(false, Base(), "opl");
  // The directory added last becomes the current game directory.
  EXPECT_EQ(Launcher().game_dir, "opl");

  const std::pair<const char*, const char*> want[] = {
      {"a.txt", "base-pak0"}, {"b.txt", "base-pak1"}, {"c.txt", "base-loose"},
      {"d.txt", "opl-pak0"},  {"e.txt", "opl-loose"}, {"f.txt", "<none>"},
  };
  for (auto [name, content] : want) {
    EXPECT_EQ(Load(name), content) << name;
    EXPECT_EQ(Stream(name), content) << name;
  }

  // Dropping the mod uncovers the base copies again: d.txt falls back from opl-pak0 to base-loose,
  // and e.txt is gone.
  ResetToBase();
  EXPECT_EQ(Launcher().game_dir, "tessaly");
  EXPECT_EQ(Load("e.txt"), "<none>");
  EXPECT_EQ(Load("d.txt"), "base-loose");
}

TEST_F(FileSystemTest, PacksStopAtFirstMissingNumber) {
  Put("tessaly/pak0.pak", MakePack({{"x", "0"}}));
  Put("tessaly/pak2.pak", MakePack({{"x", "2"}}));
  AddGameDirectory(true, Base(), "tessaly");
  auto path = SearchPath();
  // One entry for the directory itself, which has no pack and comes first, and one for pak0. With
  // pak1 absent, pak2 is never tried.
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0]->pack, nullptr);
  ASSERT_NE(path[1]->pack, nullptr);
  EXPECT_EQ(Load("x"), "0");
}

TEST_F(FileSystemTest, NamesIgnoreCaseAndAcceptBackslashes) {
  Put("TESSALY/Gfx/Shell/Strings.LST", "loose");
  Put("TESSALY/PAK0.PAK", MakePack({{"maps/Inside.BSP", "packed"}}));
  AddGameDirectory(true, Base(), "tessaly");
  EXPECT_EQ(Load("gfx\\shell\\strings.lst"), "loose");
  EXPECT_EQ(Load("MAPS\\inside.bsp"), "packed");
  // FileExists takes a name that starts at the base directory, game directory included, whereas
  // Load takes one relative to the search path. Both kinds of slash may be mixed in one name.
  EXPECT_TRUE(FileExists("tessaly\\GFX/shell/strings.lst"));
  EXPECT_FALSE(FileExists("tessaly/gfx/shell/missing.lst"));
}

TEST_F(FileSystemTest, LocationOfLooseFileAndPackEntry) {
  Put("tessaly/pak0.pak", MakePack({{"p.txt", "packed"}}));
  Put("tessaly/l.txt", "loose!");
  AddGameDirectory(true, Base(), "tessaly");
  FileLocation loc;
  EXPECT_EQ(COM_FindFile("l.txt", &loc, nullptr), 6);
  // A loose file takes a handle slot of 1 or more, which CloseFileLocation has to give back.
  EXPECT_GE(loc.slot, 1);
  EXPECT_EQ(loc.pack, nullptr);
  CloseFileLocation(&loc);
  EXPECT_EQ(COM_FindFile("p.txt", &loc, nullptr), 6);
  // Slot 0 marks a pack entry: the file belongs to the archive, already stands at the entry's
  // first byte, and is not closed here.
  EXPECT_EQ(loc.slot, 0);
  ASSERT_NE(loc.pack, nullptr);
  char buf[6];
  ASSERT_EQ(std::fread(buf, 1, 6, loc.file), 6u);
  EXPECT_EQ(std::string(buf, 6), "packed");
}

// Skins are read as mapped bytes: the same bytes as LoadFile gives, from
// loose files and from pack entries at any offset inside the archive.
TEST_F(FileSystemTest, WholeFileBytesFromLooseFilesAndPackEntries) {
  std::string big(70000, '\0');
  // The i / 251 term stops the pattern from repeating every 256 bytes, so data read from a wrong
  // offset would not match by chance.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  // The second entry starts at an offset that is no multiple of a page.
  Put("tessaly/pak0.pak", MakePack({{"first.bin", std::string(5001, 'f')}, {"gfx/big.bmp", big}, {"none.txt", ""}}));
  // Without its first 3 bytes the loose file differs from the packed one in both length and
  // content.
  Put("tessaly/loose.bmp", big.substr(3));
  AddGameDirectory(true, Base(), "tessaly");
  struct Case {
    const char* name;
    bool found;
  };
  for (const Case& c : {Case{"gfx/big.bmp", true}, Case{"loose.bmp", true}, Case{"none.txt", true},
                        Case{"first.bin", true}, Case{"missing.bmp", false}}) {
    SCOPED_TRACE(c.name);
    std::optional<FileBytes> bytes = LoadFileBytes(c.name);
    ASSERT_EQ(bytes.has_value(), c.found);
    if (!c.found) continue;
    std::string expect = LoadFile(c.name).value();
    ASSERT_EQ(bytes->size(), expect.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), expect);
    // An empty file is found and has a value, but there is nothing to map.
    EXPECT_EQ(bytes->mapped(), !expect.empty());
    // Moved, the bytes stay where they were read.
    FileBytes moved = std::move(*bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved.data()), moved.size()), expect);
  }
  // Every loose file's handle was given back.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(LoadFileBytes("loose.bmp"));
}

// A name found in a game directory is written back there, here opl. A name found nowhere goes to
// the base game directory, even while a mod is active.
TEST_F(FileSystemTest, WritablePathPrefersExistingCopy) {
  Put("opl/settings.scr", "x");
  AddGameDirectory(true, Base(), "tessaly");
  AddGameDirectory(false, Base(), "opl");
  EXPECT_EQ(WritablePath("settings.scr"), Base() + "/opl/settings.scr");
  EXPECT_EQ(WritablePath("user.scr"), Base() + "/tessaly/user.scr");
}

// An installed game: shipped data read-only in one root, the player's game
// folder in another, laid over it.
class PlayerFolderTest : public FileSystemTest {
 protected:
  // Both roots lie under the one temporary base, so paths given to Put start with data/ or user/.
  void SetUp() override {
    FileSystemTest::SetUp();
    Launcher().base_dir = Base() + "/data";
    Launcher().user_dir = Base() + "/user";
  }
  void TearDown() override {
    // Launcher() outlives the test; a folder left set here would redirect the writes of later
    // tests.
    Launcher().user_dir.clear();
    FileSystemTest::TearDown();
  }
};

// Within one game directory the player's copy wins, and names the player lacks still come from the
// shipped data. f.txt is not found at first because mymod has not been added yet.
TEST_F(PlayerFolderTest, PlayersCopyIsFoundFirstLooseAndPacked) {
  Put("data/tessaly/pak0.pak", MakePack({{"a.txt", "shipped-pak"}, {"b.txt", "shipped-pak"}}));
  Put("data/tessaly/c.txt", "shipped-loose");
  Put("data/opl/d.txt", "shipped-opl");
  Put("user/tessaly/pak0.pak", MakePack({{"b.txt", "user-pak"}}));
  Put("user/tessaly/c.txt", "user-loose");
  Put("user/opl/e.txt", "user-opl");
  Put("user/mymod/f.txt", "user-mod");

  AddGameDirectory(true, Launcher().base_dir, "tessaly");
  AddGameDirectory(false, Launcher().base_dir, "opl");
  const std::pair<const char*, const char*> want[] = {
      {"a.txt", "shipped-pak"}, {"b.txt", "user-pak"}, {"c.txt", "user-loose"},
      {"d.txt", "shipped-opl"}, {"e.txt", "user-opl"}, {"f.txt", "<none>"},
  };
  for (auto [name, content] : want) EXPECT_EQ(Load(name), content) << name;

  // A game directory only the player has (a downloaded mod).
  AddGameDirectory(false, Launcher().base_dir, "mymod");
  // The directory was added under the shipped root, yet its content comes from the player's root,
  // the only place it exists.
  EXPECT_EQ(Load("f.txt"), "user-mod");
  EXPECT_EQ(Load("c.txt"), "user-loose");
}

// The game directory is chosen by where the name already exists, in either root, but the write
// itself lands in the player's root. So settings.scr, shipped in data/opl, is written to user/opl,
// and new.txt, which exists nowhere, to user/tessaly.
TEST_F(PlayerFolderTest, WritesGoToThePlayersFolderInTheSameGameDirectory) {
  Put("data/opl/settings.scr", "shipped");
  Put("data/tessaly/user.scr", "shipped");
  Put("user/opl/game.cfg", "mine");
  AddGameDirectory(true, Launcher().base_dir, "tessaly");
  AddGameDirectory(false, Launcher().base_dir, "opl");
  EXPECT_EQ(WritablePath("settings.scr"), Base() + "/user/opl/settings.scr");
  EXPECT_EQ(WritablePath("user.scr"), Base() + "/user/tessaly/user.scr");
  EXPECT_EQ(WritablePath("game.cfg"), Base() + "/user/opl/game.cfg");
  EXPECT_EQ(WritablePath("new.txt"), Base() + "/user/tessaly/new.txt");
  // UserGameDirFile uses the current game directory, opl, while UserFilePath stays at the top of
  // the player's folder and leaves an absolute path as it is.
  EXPECT_EQ(UserGameDirFile("kvds.log"), Base() + "/user/opl/kvds.log");
  EXPECT_EQ(UserFilePath("favsvrs.dat"), Base() + "/user/favsvrs.dat");
  EXPECT_EQ(UserFilePath("/elsewhere/x"), "/elsewhere/x");

  // Without a player's folder (a build tree) every write stays in the base directory.
  Launcher().user_dir.clear();
  EXPECT_EQ(WritablePath("settings.scr"), Base() + "/data/opl/settings.scr");
  EXPECT_EQ(UserFilePath("favsvrs.dat"), Base() + "/data/favsvrs.dat");
}

TEST_F(FileSystemTest, FileBaseAndCreatePath) {
  EXPECT_EQ(FileBase("maps/Foo.bsp"), "Foo");
  // Only the last extension is removed, so c.d.e gives c.d.
  EXPECT_EQ(FileBase("a\\b\\c.d.e"), "c.d");
  EXPECT_EQ(FileBase("plain"), "plain");
  // Makes every folder on the way but not the last part, which is taken as a file name.
  EXPECT_TRUE(CreatePath("tessaly/new/deep/file.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(base_ / "tessaly/new/deep"));
  EXPECT_FALSE(std::filesystem::exists(base_ / "tessaly/new/deep/file.txt"));
}

using FileSystemDeathTest = FileSystemTest;

TEST_F(FileSystemDeathTest, FindFileMisuseIsFatal) {
  // The threadsafe style runs the test again in a new process, so threads already running here
  // cannot upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetPromptHook(nullptr);  // the message goes to standard error
  FileLocation loc;
  std::unique_ptr<ContentFile> f;
  // Exactly one of the two outputs must be asked for: both is as fatal as none.
  EXPECT_EXIT(COM_FindFile("x", &loc, &f), ::testing::ExitedWithCode(3), "both phFile and file set");
  EXPECT_EXIT(COM_FindFile("x", nullptr, nullptr), ::testing::ExitedWithCode(3), "neither phFile or file set");
}

TEST_F(FileSystemDeathTest, TenthHandleIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetPromptHook(nullptr);
  // The file has to be loose, since a pack entry takes no handle slot. The loop never calls
  // CloseFileLocation, so the slots run out.
  Put("tessaly/l.txt", "x");
  AddGameDirectory(true, Base(), "tessaly");
  EXPECT_EXIT(
      {
        FileLocation loc[10];
        for (auto& l : loc) COM_FindFile("l.txt", &l, nullptr);
      },
      ::testing::ExitedWithCode(3), "out of handles");
}

// Damaged archives: the loader refuses or trims them, never reads past the file.
TEST_F(FileSystemTest, DamagedPacks) {
  std::string good = MakePack({{"ok.txt", "fine"}});
  std::string past_end = good;
  // Bytes 4 to 7 of the header hold the directory's position, and bytes 8 to 11 its length in
  // bytes.
  WriteLE32(past_end.data() + 4, 100000);
  std::string huge_dir = good;
  WriteLE32(huge_dir.data() + 8, kPackDirectoryLimit);
  std::string bad_magic = good;
  bad_magic[0] = 'K';
  // With two entries and only the second one damaged, the archive must stay usable and keep just
  // the first.
  std::string entry_past_end = MakePack({{"ok.txt", "fine"}, {"bad.txt", "oops"}});
  // The image ends with the last entry's length field, which now claims 1 GiB.
  WriteLE32(entry_past_end.data() + entry_past_end.size() - 4, 1u << 30);
  // The name field has 56 bytes, so 60 letters fill it and leave no room for a terminating zero.
  std::string unterminated = MakePack({{std::string(60, 'n'), "long"}});

  const struct {
    const char* what;
    std::string image;
    bool usable;
    size_t entries;
  } cases[] = {
      {"good", good, true, 1},
      {"directory past end", past_end, false, 0},
      {"directory too large", huge_dir, false, 0},
      {"bad magic", bad_magic, false, 0},
      {"short file", "PACK", false, 0},
      {"entry past end", entry_past_end, true, 1},
      {"name fills its field", unterminated, true, 1},
  };
  for (const auto& c : cases) {
    Put("p.pak", c.image);
    auto pack = LoadPack(Base() + "/p.pak");
    EXPECT_EQ(pack != nullptr, c.usable) << c.what;
    if (pack) {
      EXPECT_EQ(pack->entries.size(), c.entries) << c.what;
    }
  }
  // The loop leaves its last image on disk, so this reads the unterminated one again; that case
  // has to stay last in the table.
  auto pack = LoadPack(Base() + "/p.pak");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->entries[0].name, std::string(56, 'n'));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

using FileLayerTest = test::ContentTest;

TEST_F(FileLayerTest, ResolveKeepsNewNamesInExistingFolders) {
  Put("TESSALY/Sub/old.txt", "x");
  // Parts that exist take their spelling on disk, while a last part that does not exist keeps the
  // spelling asked for.
  EXPECT_EQ(ResolvePath("tessaly\\sub\\NEW.txt"), Base() + "/TESSALY/Sub/NEW.txt");
  EXPECT_EQ(ResolvePath("tessaly/SUB/OLD.TXT"), Base() + "/TESSALY/Sub/old.txt");
  EXPECT_EQ(ResolvePath("/abs/path"), "/abs/path");
}

TEST_F(FileLayerTest, StreamsWindowsAndErrors) {
  auto out = ContentFile::Open("tessaly\\out.txt", "wb");
  ASSERT_EQ(out, nullptr);  // the folder does not exist yet
  EXPECT_EQ(LastContentError().kind, kContentSystem);
  EXPECT_EQ(LastContentError().detail, ENOENT);
  // Creates the missing folder, which is what lets the same Open succeed now.
  ASSERT_TRUE(CreatePath("tessaly/out.txt"));
  out = ContentFile::Open("tessaly\\out.txt", "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Printf("%s-%d", "abc", 42), 6);
  // Closing the stream puts the text on disk before the file is opened again below.
  out.reset();

  auto win = ContentFile::OpenRegion(Base() + "/tessaly/out.txt", 1, 4);  // "bc-4"
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->Size(), 4);
  // Seeking counts from the window's end, not the file's: 4 - 1 = 3, the last character of "bc-4".
  EXPECT_EQ(win->Seek(-1, 2), 0);
  char c = 0;
  EXPECT_EQ(win->Read(&c, 1, 1), 1u);
  EXPECT_EQ(c, '4');
  // The file still has a 2 at this point, so stopping here shows that the window's limit holds.
  EXPECT_EQ(win->Read(&c, 1, 1), 0u);  // the window ends before the file does
  EXPECT_EQ(win->Seek(0, 3), -1);
  EXPECT_EQ(LastContentError().kind, kContentBadArgument);
  // A position beyond the 4-byte window is refused, and a window takes no writes.
  EXPECT_EQ(win->Seek(5, 0), -1);
  EXPECT_EQ(win->Write("x", 1, 1), 0u);

  // The pattern matches without regard to case, and the name comes back as it is spelled on disk.
  auto found = FindFiles("TESSALY/*.TXT");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "out.txt");
  EXPECT_EQ(found[0].size, 6u);
  EXPECT_EQ(ContentFile::Open("", "rb"), nullptr);
  EXPECT_EQ(LastContentError().kind, kContentBadArgument);
}

}  // namespace
}  // namespace kv
