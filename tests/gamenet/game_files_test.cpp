// Maps and the comm list's masters as the engine and kvds find them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game_files.h"

namespace kv::eng {
namespace {

namespace fs = std::filesystem;

// Makes a pack in memory: the mark, the offset and length of the directory, then 64 bytes for each
// name with zeros after it. The offset is 12 because the directory follows the mark and two 4-byte
// numbers directly. One name gives 12 + 64 = 76 bytes. Names must be shorter than 64 bytes to keep
// the entries aligned.
std::string Pack(const std::vector<std::string>& names) {
  std::string dir;
  for (const auto& n : names) {
    std::string entry(64, '\0');
    entry.replace(0, n.size(), n);
    dir += entry;
  }
  std::string head = "PACK";
  // Writes the lowest byte first, so 12 becomes 12, 0, 0, 0.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) head.push_back(char((v >> (8 * i)) & 255));
  };
  put(12);
  put(uint32_t(dir.size()));
  return head + dir;
}

TEST(GameFiles, MapsAreFoundLooseOrPackedInTheGameOrBaseDirectory) {
  // The process id keeps test runs side by side out of each other's files, and the removal clears
  // what an earlier run with the same id may have left.
  fs::path base = fs::path(testing::TempDir()) / ("kv_maps_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "opl" / "maps");
  fs::create_directories(base / "tessaly" / "maps");
  std::ofstream(base / "opl" / "maps" / "station.bsp") << "x";
  std::ofstream(base / "tessaly" / "maps" / "outpost.bsp") << "x";
  std::ofstream(base / "tessaly" / "pak0.pak", std::ios::binary) << Pack({"maps/Foundry.bsp", "sound/a.wav"});
  // The three maps cover a loose file of the game, a loose file of the base directory and a packed
  // one. The pack spells its entry with a capital, so names in a pack are matched without regard
  // to case.
  for (const char* name : {"station", "outpost", "foundry"}) EXPECT_TRUE(MapExists(base.string(), "opl", name)) << name;
  // The fallback goes one way: the base game does not see maps of another game directory.
  EXPECT_FALSE(MapExists(base.string(), "tessaly", "station"));
  for (const char* name : {"nosuchmap", "../opl/maps/station", "", ".hidden", "a/b"})
    EXPECT_FALSE(MapExists(base.string(), "opl", name)) << name;
  fs::remove_all(base);
}

TEST(GameFiles, PackDirectoryOutsideTheFileIsNotRead) {
  std::string pack = Pack({"maps/outpost.bsp"});
  const auto* data = reinterpret_cast<const uint8_t*>(pack.data());
  EXPECT_TRUE(PackHasFile(data, pack.size(), "maps/outpost.bsp"));
  // With 75 bytes the directory, which ends at 76, no longer fits, and it is refused whole
  // although the name itself is still there.
  EXPECT_FALSE(PackHasFile(data, pack.size() - 1, "maps/outpost.bsp"));
  // Changes the lowest byte of the offset from 12 to 200 in a file of 76 bytes. The edit is made
  // in place, so data still points at the same bytes.
  pack[4] = char(200);  // directory offset past the end
  EXPECT_FALSE(PackHasFile(data, pack.size(), "maps/outpost.bsp"));
}

TEST(GameFiles, CommListMastersWithDefaultPortAndBrokenSections) {
  // Three masters remain: the Lodestar section is passed over, the section name matches in either
  // case, an entry without a port gets 27010, and the one with port 0 is dropped.
  auto m = ReadCommListMasters(
      "// servers\nLodestar { 127.0.0.1:6001 }\nmaster\n{\n  127.0.0.1:27010 // ours\n  master.example\n  10.0.0.1:0\n}\n"
      "Master { 10.0.0.2:27999 ");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].host, "127.0.0.1");
  EXPECT_EQ(m[0].port, 27010);
  EXPECT_EQ(m[1].host, "master.example");
  EXPECT_EQ(m[1].port, 27010);
  EXPECT_EQ(m[2].host, "10.0.0.2");  // entries before a section that never closes stay
  EXPECT_TRUE(ReadCommListMasters("Master 127.0.0.1:27010").empty());
}

TEST(GameFiles, ServerSettingsAreTheRulesWithoutSecrets) {
  const ServerSettings got = ReadServerSettings(
      "// Korvane Server Configuration Settings\r\n// Cvar\t-\tSetting\r\n\r\n"
      "\"mp_timelimit\"\t\t\"20.000000\"\r\n"
      "\"sv_password\"\t\t\"hunter2\"\r\n"
      "mp_teamplay 1 // bare words, a comment\n"
      "\"rcon_Password\" \"x\"\n"
      "\"lonely\"\n"
      "\"hostname\" \"Den \x01// not a comment\n"   // no closing quote: the line's end closes it
      "\"MP_TIMELIMIT\" \"30\"\n");                   // a later line of the same name wins
  // The repeated name keeps its first place and spelling and takes the later value. Names holding
  // a password are left out in either case, a name without a value is dropped, the control byte is
  // removed, and slashes inside quotes are text.
  const ServerSettings want = {{"mp_timelimit", "30"}, {"mp_teamplay", "1"}, {"hostname", "Den // not a comment"}};
  EXPECT_EQ(got, want);

  std::string many;
  for (int i = 0; i < 100; ++i) many += "v" + std::to_string(i) + " " + std::string(200, 'x') + "\n";
  const ServerSettings capped = ReadServerSettings(many);
  // Both limits are passed on purpose: 100 settings are cut to 64, and each value of 200
  // characters to 127.
  ASSERT_EQ(capped.size(), 64u);
  EXPECT_EQ(capped.back().second.size(), 127u);
}

TEST(GameFiles, ServerSettingsComeFromTheGameDirectoryFirst) {
  fs::path base = fs::path(testing::TempDir()) / ("kv_gamecfg_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "opl");
  fs::create_directories(base / "tessaly");
  std::string where;
  // With no game.cfg in either directory the result is empty and so is the path, which lets a
  // caller tell that no file was read.
  EXPECT_TRUE(LoadServerSettings(base.string(), "opl", &where).empty());
  EXPECT_TRUE(where.empty());
  std::ofstream(base / "tessaly" / "game.cfg") << "\"mp_fraglimit\" \"50\"\n";
  EXPECT_EQ(LoadServerSettings(base.string(), "opl", &where), (ServerSettings{{"mp_fraglimit", "50"}}));
  EXPECT_EQ(where, (base / "tessaly" / "game.cfg").string());
  std::ofstream(base / "opl" / "game.cfg") << "\"mp_fraglimit\" \"10\"\n";
  EXPECT_EQ(LoadServerSettings(base.string(), "opl", &where), (ServerSettings{{"mp_fraglimit", "10"}}));
  fs::remove_all(base);
}

// The launcher names the player's game folder in the environment; kvds and
// the engine read the player's game.cfg and maps before the shipped ones and
// write there.
TEST(GameFiles, PlayersGameFolderIsSearchedFirstAndWrittenTo) {
  fs::path root = fs::path(testing::TempDir()) / ("kv_userdir_" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path base = root / "data", user = root / "user";
  fs::create_directories(base / "tessaly");
  fs::create_directories(user / "opl" / "maps");
  std::ofstream(base / "tessaly" / "game.cfg") << "\"mp_fraglimit\" \"50\"\n";
  std::ofstream(user / "opl" / "game.cfg") << "\"mp_fraglimit\" \"7\"\n";
  std::ofstream(user / "opl" / "maps" / "mine.bsp") << "x";
  std::string where;

  ASSERT_EQ(setenv("KORVANE_USER_DIR", user.c_str(), 1), 0);
  // The game comes before the folder's owner: a shipped file in opl is found ahead of the player's
  // own file in tessaly.
  EXPECT_EQ(SearchDirs(base.string(), "opl"),
            (std::vector<std::string>{(user / "opl").string(), (base / "opl").string(), (user / "tessaly").string(),
                                      (base / "tessaly").string()}));
  EXPECT_EQ(LoadServerSettings(base.string(), "opl", &where), (ServerSettings{{"mp_fraglimit", "7"}}));
  EXPECT_TRUE(MapExists(base.string(), "opl", "mine"));
  EXPECT_EQ(WriteDir("opl"), (user / "opl").string());

  // Only an absolute folder counts; without one the base directory is all.
  for (const char* value : {"relative/dir", ""}) {
    ASSERT_EQ(setenv("KORVANE_USER_DIR", value, 1), 0);
    EXPECT_EQ(WriteDir("opl"), "opl") << value;
    // The player's file with 7 still exists, so getting 50 shows that the folder was really
    // ignored.
    EXPECT_EQ(LoadServerSettings(base.string(), "opl", &where), (ServerSettings{{"mp_fraglimit", "50"}})) << value;
  }
  // The variable belongs to the whole process, so it must go before later tests run; the check
  // after it shows that the player's map is then out of reach.
  unsetenv("KORVANE_USER_DIR");
  EXPECT_FALSE(MapExists(base.string(), "opl", "mine"));
  fs::remove_all(root);
}

TEST(GameFiles, SwitchValuesOfTheCommandLine) {
  const std::string line = "korvane -game opl -lanport 27500 -comm /tmp/x.lst +port -1 -console";
  EXPECT_EQ(SwitchValue(line, "-lanport"), "27500");
  EXPECT_EQ(SwitchValue(line, "-comm"), "/tmp/x.lst");
  // A leading minus sign does not make the next word a switch here, so negative numbers come
  // through as values.
  EXPECT_EQ(SwitchValue(line, "+port"), "-1");
  // A switch without a value and one that is absent, as in the next check, both give an empty
  // string, so this result cannot tell them apart.
  EXPECT_EQ(SwitchValue(line, "-console"), "");
  EXPECT_EQ(SwitchValue(line, "-lanbroadcast"), "");
}

}  // namespace
}  // namespace kv::eng
