/*
 * Checks which maps and player models are listed from loose folders and pack archives, and how mod
 * settings filter them. Each listing test lays out files, adds the base directory and then the mod
 * directory, and compares records as sorted text. The map images carry just a header and entity
 * text, which is enough for the multiplayer check.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "content/byte_order.h"
#include "content/content_lists.h"
#include "content/file_system.h"
#include "content_fixture.h"
#include "base/param_text.h"

namespace kv {
namespace {

using test::ContentTest;
using test::MakePack;

// A map image: 124-byte header whose first lump is the entity text.
std::string MapImage(uint32_t version, const std::string& entities) {
  // The version is at byte 0, the entity offset at 4 and the entity length at 8. The text follows
  // the header directly, so its offset is 124.
  std::string m(124, '\0');
  WriteLE32(m.data(), version);
  WriteLE32(m.data() + 4, 124);
  WriteLE32(m.data() + 8, static_cast<uint32_t>(entities.size()));
  return m + entities;
}

template <typename R>
std::vector<std::string> Names(const std::vector<R>& records) {
  std::vector<std::string> out;
  // Gives for example "maps/BIG.bsp@tessaly#1". Sorting keeps the tests independent of the order
  // in which records are found.
  for (const R& r : records) out.push_back(r.name + "@" + r.dir_name + "#" + std::to_string(r.flags));
  std::sort(out.begin(), out.end());
  return out;
}

using ListsTest = ContentTest;

TEST_F(ListsTest, MapsFromPacksAndFolders) {
  const std::string dm = MapImage(30, "{ \"classname\" \"info_player_deathmatch\" }");
  // In the map results flag 1 marks a pack entry, 0 a loose file of the base directory and 2 one
  // of the mod directory. The loose.bsp that exists both ways is listed once, as the loose file.
  // Only entries whose folder begins with maps and that end in .bsp count, whatever their case.
  Put("tessaly/pak0.pak", MakePack({{"MAPS/BIG.BSP", dm},
                                    {"mapsextra/odd.bsp", dm},
                                    {"maps/loose.bsp", dm},
                                    {"maps/readme.txt", "x"},
                                    {"sound/maps.bsp", dm}}));
  Put("tessaly/maps/loose.bsp", dm);
  Put("opl/MAPS/mine.BSP", MapImage(29, "info_player_deathmatch"));
  Put("opl/MAPS/old.bsp", MapImage(28, "info_player_deathmatch"));
  Put("opl/MAPS/coop.bsp", MapImage(30, "info_player_start"));
  AddGameDirectory(true, Base(), "tessaly");
  AddGameDirectory(false, Base(), "opl");

  ContentModValues none;
  EXPECT_EQ(Names(ListMaps(false, kMapKindAll, none)),
            (std::vector<std::string>{"maps/BIG.bsp@tessaly#1", "maps/coop.bsp@opl#2", "maps/loose.bsp@tessaly#0",
                                      "maps/mine.BSP@opl#2", "maps/odd.bsp@tessaly#1", "maps/old.bsp@opl#2"}));
  EXPECT_EQ(Names(ListMaps(false, kMapKindPack, none)),
            (std::vector<std::string>{"maps/BIG.bsp@tessaly#1", "maps/odd.bsp@tessaly#1"}));
  // Version 28 and maps without the deathmatch start drop out; so does the
  // "mapsextra" entry, which cannot be opened under its listed name.
  EXPECT_EQ(Names(ListMaps(true, kMapKindAll, none)),
            (std::vector<std::string>{"maps/BIG.bsp@tessaly#1", "maps/loose.bsp@tessaly#0", "maps/mine.BSP@opl#2"}));
  ContentModValues coop;
  // Replaces the default start entity, so coop.bsp now passes and the deathmatch maps drop out.
  coop.mpentity = "info_player_start";
  EXPECT_EQ(Names(ListMaps(true, kMapKindLoose, coop)), (std::vector<std::string>{"maps/coop.bsp@opl#2"}));
}

TEST_F(ListsTest, VellumModeTakesTheMapListFile) {
  const std::string dm = MapImage(30, "info_player_deathmatch");
  Put("opl/maps/alpha.bsp", dm);
  Put("opl/maps/beta.bsp", MapImage(30, "info_player_start"));  // listed, so no entity check
  // Covers a comment, a bare name, a quoted name and a name without a map, which is skipped.
  Put("opl/VELLUMmpLst.txt", "// maps\nalpha \"beta\"\ngone\n");
  AddGameDirectory(true, Base(), "tessaly");
  AddGameDirectory(false, Base(), "opl");
  ContentModValues none;
  SetParamText("korvane -vellum");
  EXPECT_EQ(Names(ListMaps(true, kMapKindAll, none)),
            (std::vector<std::string>{"maps/alpha.bsp@opl#2", "maps/beta.bsp@opl#2"}));
  EXPECT_EQ(ListMaps(false, kMapKindAll, none).size(), 2u);  // the list serves the multiplayer filter only

  // A list naming no map that exists falls back to the search.
  Put("opl/VELLUMmpLst.txt", "gone\n");
  // The rewritten file takes effect at once, so the list is read on each call. The search checks
  // entities again, which leaves out beta.
  EXPECT_EQ(Names(ListMaps(true, kMapKindAll, none)), (std::vector<std::string>{"maps/alpha.bsp@opl#2"}));
  SetParamText("korvane");
  // Were the list still used without -vellum, the result would be beta.
  Put("opl/VELLUMmpLst.txt", "beta\n");
  EXPECT_EQ(Names(ListMaps(true, kMapKindAll, none)), (std::vector<std::string>{"maps/alpha.bsp@opl#2"}));
}

TEST_F(ListsTest, MapHeaderChecks) {
  uint32_t off = 0, len = 0;
  std::string ok = MapImage(30, "x");
  EXPECT_TRUE(ParseMapHeader(reinterpret_cast<const unsigned char*>(ok.data()), ok.size(), &off, &len));
  EXPECT_EQ(len, 1u);
  std::string huge = ok;
  // One more than 2^24, the first length above 16 MiB.
  WriteLE32(huge.data() + 8, 16777217);
  EXPECT_FALSE(ParseMapHeader(reinterpret_cast<const unsigned char*>(huge.data()), huge.size(), &off, &len));
  // 100 bytes cannot hold the 124-byte header.
  EXPECT_FALSE(ParseMapHeader(reinterpret_cast<const unsigned char*>(ok.data()), 100, &off, &len));
  // Entity lump beyond the file: not a map, no read past the end.
  std::string past = ok;
  WriteLE32(past.data() + 4, 5000);
  Put("tessaly/maps/past.bsp", past);
  AddGameDirectory(true, Base(), "tessaly");
  // The text "x" is in the file at byte 124, but the header points to 5000 in a file of 125 bytes,
  // so it must not be found.
  EXPECT_FALSE(IsMultiplayerMap("maps/past.bsp", "x"));
}

TEST_F(ListsTest, ModelsFromModDirectoryWin) {
  // A model counts only when its picture is named after its folder, so odd/other.bmp is left out.
  // Names come back in lower case, and the loose rex hides the packed one.
  Put("tessaly/pak0.pak", MakePack({{"models/player/Gina/Gina.bmp", "b"},
                                    {"models/player/rex/rex.bmp", "b"},
                                    {"models/player/odd/other.bmp", "b"}}));
  Put("tessaly/models/player/rex/rex.mdl", "m");
  Put("tessaly/models/player/rex/rex.bmp", "b");
  Put("tessaly/models/player/Zed/zed.bmp", "b");
  Put("tessaly/models/player/.hidden/x", "b");
  AddGameDirectory(true, Base(), "tessaly");

  ContentModValues base;
  EXPECT_EQ(Names(ListModels(base)),
            (std::vector<std::string>{"models/player/gina/gina.bmp@tessaly#1", "models/player/rex/rex.bmp@tessaly#0",
                                      "models/player/zed/zed.bmp@tessaly#0"}));

  Put("opl/models/player/ace/ace.bmp", "b");
  AddGameDirectory(false, Base(), "opl");
  ContentModValues mod;
  // Matches the added directory "opl" despite the different case.
  mod.gamedir = "OPL";
  EXPECT_EQ(Names(ListModels(mod)), (std::vector<std::string>{"models/player/ace/ace.bmp@opl#0"}));
  mod.gamedir = "elsewhere";  // nothing from there: every model stays
  // The four are gina, rex, zed and ace.
  EXPECT_EQ(ListModels(mod).size(), 4u);
  mod.nomodels = true;
  EXPECT_TRUE(ListModels(mod).empty());
}

}  // namespace
}  // namespace kv
