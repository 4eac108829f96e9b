/*
 * Checks the mod registry from the bottom up: single records of key and value pairs, the liblist
 * text they are parsed from, their sort order, and then a registry loaded from folders on disk.
 * Loading reads the "-game" switch to choose the current mod, so the parameter text has to be set
 * first; activation goes the other way and writes the switch back. The registry, the launcher
 * settings and the activation hooks are shared by the whole program, so the fixture sets them up
 * for each test. Records are plain pointers, and whoever makes one outside the registry frees it.
 */
#include "mods/mod_registry.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {
namespace {

// Frees one record at the end of the scope, also when a failed ASSERT leaves the test early. It
// must not be copied, since both copies would free the same record.
struct RecordPtr {
  ModRecord* r;
  ~RecordPtr() { FreeModRecord(r); }
};

TEST(ModRecordTest, DefaultsSetAndNumbers) {
  RecordPtr rec{NewModRecord()};
  EXPECT_EQ(ModValue(rec.r, "startmap"), "c0a0");
  EXPECT_EQ(ModValue(rec.r, "SVONLY"), "1");
  // ModFind can tell a missing key from an empty one; ModValue gives an empty text for both.
  EXPECT_EQ(ModFind(rec.r, "servers"), nullptr);
  EXPECT_EQ(ModValue(rec.r, "servers"), "");
  // "version" is already there under another case, so this replaces its value. "servers" is new
  // and goes to the front.
  ModSet(rec.r, "Version", "12abc");
  ModSet(rec.r, "servers", "x");
  // Leading digits count, so "12abc" is 12; text without any and a missing key both give 0.
  EXPECT_EQ(ModNumber(rec.r, "version"), 12);
  EXPECT_EQ(ModNumber(rec.r, "servers"), 0);
  EXPECT_EQ(ModNumber(rec.r, "missing"), 0);
  EXPECT_STREQ(rec.r->pairs->key, "servers");  // newest first
  int versions = 0;
  for (ModPair* p = rec.r->pairs; p; p = p->next) versions += std::string(p->key) == "version";
  EXPECT_EQ(versions, 1);  // replaced, not added
  // The copy keeps the order of the pairs as well as their values.
  RecordPtr copy{CopyModRecord(rec.r)};
  EXPECT_EQ(ModValue(copy.r, "version"), "12abc");
  EXPECT_STREQ(copy.r->pairs->key, "servers");
}

TEST(LiblistTest, PairsQuotesCommentsAndForcedGameDir) {
  // The folder name passed in beats the gamedir in the text and is stored in capitals. Comments
  // are cut off after a value, but the "//" inside the quoted url is part of it.
  RecordPtr rec{ParseLiblist("// header\ngame \"Outpost Legion\" // name\r\ngamedir \"elsewhere\"\n"
                             "gamedll \"dlls\\opl.dll\"\nurl_info \"http://x/y\"\nnewkey value\n",
                             "foo")};
  ASSERT_NE(rec.r, nullptr);
  EXPECT_EQ(ModValue(rec.r, "game"), "Outpost Legion");
  EXPECT_EQ(ModValue(rec.r, "gamedir"), "FOO");
  EXPECT_EQ(ModValue(rec.r, "installed"), "1");
  EXPECT_EQ(ModValue(rec.r, "url_info"), "http://x/y");
  EXPECT_EQ(ModValue(rec.r, "newkey"), "value");
  // Not in the text: keys the file leaves out keep the default of a new record.
  EXPECT_EQ(ModValue(rec.r, "mpentity"), "info_player_deathmatch");
}

TEST(LiblistTest, BadInputIsHandled) {
  // Without a gamedll the text does not describe a mod, whatever else it holds.
  EXPECT_EQ(ParseLiblist("game \"No Library\"\n", "x"), nullptr);
  EXPECT_EQ(ParseLiblist("", "x"), nullptr);
  // Cut short: the last key has no value, an open quote runs to the end.
  EXPECT_EQ(ParseLiblist("game \"Half\ngamedll x", "x"), nullptr);  // the open quote swallowed gamedll
  // The same open quote does no harm here because gamedll was read before it.
  RecordPtr cut{ParseLiblist("gamedll x\ngame \"Half", "x")};
  ASSERT_NE(cut.r, nullptr);
  EXPECT_EQ(ModValue(cut.r, "game"), "Half");
  // Pairs are split at white space and not at line ends, so gamedll is a key here, though nothing
  // follows it.
  RecordPtr lone{ParseLiblist("game x gamedll", "x")};
  ASSERT_NE(lone.r, nullptr);
  EXPECT_EQ(ModValue(lone.r, "gamedll"), "");
  // The length keeps the zero byte inside the text. Reading stops there, so "b" never becomes the
  // game.
  RecordPtr zero{ParseLiblist(std::string("gamedll a\0 game b", 17), "x")};
  ASSERT_NE(zero.r, nullptr);
  EXPECT_EQ(ModFind(zero.r, "game"), std::string(""));
}

// The caller owns the records and frees each one.
std::vector<ModRecord*> MakeRecords(std::initializer_list<std::vector<std::pair<const char*, const char*>>> plans) {
  std::vector<ModRecord*> out;
  for (const auto& plan : plans) {
    ModRecord* r = NewModRecord();
    for (auto [k, v] : plan) ModSet(r, k, v);
    out.push_back(r);
  }
  return out;
}

TEST(ModSortTest, CompareByKeysMissingFirstAndFullNumbers) {
  auto recs = MakeRecords({{{"game", "alpha"}, {"version", "1.5"}},
                           {{"game", "Beta"}, {"version", "1.9"}, {"servers", "0"}},
                           {{"game", "ALPHA"}, {"version", "1.5"}, {"servers", "3"}}});
  ModRecord *a = recs[0], *b = recs[1], *c = recs[2];
  // Column 2 is the game, 3 the version and 7 the servers; a minus sign turns the order round.
  // Later columns matter when the earlier ones are equal.
  EXPECT_LT(CompareMods(a, b, {2}), 0);
  EXPECT_GT(CompareMods(a, b, {-2}), 0);
  EXPECT_EQ(CompareMods(a, c, {2, 3}), 0);
  EXPECT_LT(CompareMods(a, b, {3}), 0);           // 1.5 < 1.9 by full value
  EXPECT_EQ(ModNumber(a, "version"), ModNumber(b, "version"));  // equal as integers
  EXPECT_LT(CompareMods(a, b, {7}), 0);           // missing servers sorts first
  // Turning the order round also moves the record without a value to the end.
  EXPECT_GT(CompareMods(a, b, {-7}), 0);
  EXPECT_LT(CompareMods(b, c, {7}), 0);
  EXPECT_EQ(CompareMods(a, c, {}), 0);            // default: type ascending
  for (auto* r : recs) FreeModRecord(r);
}

TEST(ModSortTest, SortOrderTextAndColumnClicks) {
  EXPECT_EQ(ParseModSortOrder("1;"), std::vector<int>{1});
  // "x" is no number, 9 and 0 lie outside columns 1 to 8, and the later 3 and -3 name a column
  // already taken, whichever way it sorts.
  EXPECT_EQ(ParseModSortOrder("3;-2;x;9;0;3;-3;"), (std::vector<int>{3, -2}));
  EXPECT_EQ(FormatModSortOrder({-3, 1}), "-3;1;");
  std::vector<int> keys;
  // An empty order counts as column 1, so the clicked column goes in front of it.
  ClickModSortColumn(keys, 3);
  EXPECT_EQ(keys, (std::vector<int>{3, 1}));
  // A click on the leading column turns its direction round.
  ClickModSortColumn(keys, 3);
  EXPECT_EQ(keys, (std::vector<int>{-3, 1}));
  // A click on another column brings it to the front, while -3 keeps its direction behind it.
  ClickModSortColumn(keys, 1);
  EXPECT_EQ(keys, (std::vector<int>{1, -3}));
  std::string many;
  // Runs through columns 1 to 8 nearly four times; repeats are dropped, so the order cannot
  // outgrow the columns.
  for (int i = 0; i < 30; ++i) many += std::to_string(i % 8 + 1) + ";";
  EXPECT_EQ(ParseModSortOrder(many).size(), 8u);
}

class ModRegistryTest : public ::testing::Test {
 protected:
  // Three of the six folders count as mods: tessaly, opl and remote. "foo" has no gamedll, the dot
  // folder is passed over, and a name with spaces would fall apart when activation writes it after
  // "-game".
  void SetUp() override {
    dir.Write("tessaly/liblist.gam", "game \"Korvane\"\ngamedll \"mp.so\"\n");
    dir.Write("opl/liblist.gam", "game \"Outpost Legion\"\ngamedll \"opl.so\"\n");
    dir.Write("foo/liblist.gam", "game \"No dll\"\n");
    dir.Write(".hidden/liblist.gam", "gamedll x\n");
    dir.Write("bad +exec x/liblist.gam", "gamedll x\n");
    dir.Write("remote/liblist.gam", "gamedll x\ninstalled 0\n");
    ResetLauncher();
    Launcher().base_dir = dir.str();
    ModActivationHooks hooks;
    // Does nothing, so that activating a mod here leaves the search path alone.
    hooks.reset_search_path = [](const ModRecord*) {};
    SetModActivationHooks(hooks);
  }
  void TearDown() override {
    FreeModRegistry();
    SetModActivationHooks({});
  }
  test::TempDir dir;
};

TEST_F(ModRegistryTest, EnumeratesModsAndPicksTheGameSwitch) {
  // The switch is matched without regard to case.
  SetParamText("korvane -game Opl");
  EXPECT_EQ(LoadModRegistry(dir.str()), 3);
  EXPECT_NE(FindMod(ModRegistryHead(), "tessaly"), nullptr);
  EXPECT_EQ(FindMod(ModRegistryHead(), "foo"), nullptr);
  EXPECT_EQ(ModValue(BaseGameMod(), "gamedir"), "TESSALY");
  EXPECT_EQ(ModValue(CurrentMod(), "gamedir"), "OPL");
  EXPECT_EQ(FindRegisteredMod("opl"), CurrentMod());
  EXPECT_EQ(FindRegisteredMod(nullptr), nullptr);

  EXPECT_EQ(ModValue(FindMod(ModRegistryHead(), "remote"), "installed"), "1");  // gamedll wins
  // Keeps the installed mods, so the current one stays valid. The plain call below drops
  // everything, and the three pointers must then be null rather than point at freed records.
  FreeModRegistry(true);
  EXPECT_NE(CurrentMod(), nullptr);
  FreeModRegistry();
  EXPECT_EQ(CurrentMod(), nullptr);
  EXPECT_EQ(BaseGameMod(), nullptr);
  EXPECT_EQ(ModRegistryHead(), nullptr);
}

TEST_F(ModRegistryTest, DescriptionFileNameIgnoresCase) {
  dir.Write("Caps/LIBLIST.GAM", "game \"Shouting\"\ngamedll x\n");
  dir.Write("mixed/Liblist.Gam", "gamedll x\n");
  SetParamText("korvane");
  // The three mods of the fixture and the two written here.
  EXPECT_EQ(LoadModRegistry(dir.str()), 5);
  EXPECT_EQ(ModValue(FindMod(ModRegistryHead(), "caps"), "game"), "Shouting");
  EXPECT_NE(FindMod(ModRegistryHead(), "MIXED"), nullptr);
}

TEST_F(ModRegistryTest, FreeKeepingInstalledDropsOthers) {
  SetParamText("korvane");
  LoadModRegistry(dir.str());
  // A mod that is no longer installed must go even though its folder is still on disk.
  ModSet(FindMod(ModRegistryHead(), "opl"), "installed", "0");
  FreeModRegistry(true);
  EXPECT_EQ(FindMod(ModRegistryHead(), "opl"), nullptr);
  EXPECT_NE(FindMod(ModRegistryHead(), "tessaly"), nullptr);
}

TEST_F(ModRegistryTest, ModsOfThePlayersGameFolderAreRegisteredAndActivated) {
  test::TempDir user;
  user.Write("Downloaded/liblist.gam", "game \"From the net\"\ngamedll x\n");
  user.Write("opl/liblist.gam", "game \"Outpost Legion, updated\"\ngamedll opl.so\n");
  user.Write("opl/config.cfg", "name Anna\n");
  user.Write("notamod/config.cfg", "x\n");
  Launcher().user_dir = user.str();
  SetParamText("korvane -game opl");
  // Three from the base folder and "Downloaded". "opl" is in both places and counts once, with the
  // player's description winning; "notamod" has no liblist.
  EXPECT_EQ(LoadModRegistry(dir.str()), 4);
  EXPECT_EQ(ModValue(FindMod(ModRegistryHead(), "opl"), "game"), "Outpost Legion, updated");
  EXPECT_EQ(FindMod(ModRegistryHead(), "notamod"), nullptr);
  EXPECT_EQ(ActivateMod(FindMod(ModRegistryHead(), "downloaded")), ModActivation::Activated);
  // The record holds the name in capitals, which would not find the folder where case matters.
  EXPECT_EQ(ParamText(), "korvane -game Downloaded");  // the player's folder's spelling
}

// The hooks below are lambdas without captures, so what they read and count has to live outside
// the test.
bool g_in_game = false, g_agree = false;
int g_disconnects = 0;

TEST_F(ModRegistryTest, ActivationRewritesGameSwitchAndAsksDuringAGame) {
  SetParamText("korvane -game opl -windowed");
  LoadModRegistry(dir.str());
  ModActivationHooks hooks;
  hooks.game_in_progress = [] { return g_in_game; };
  hooks.confirm_switch = [] { return g_agree; };
  hooks.disconnect = [] { ++g_disconnects; };
  hooks.reset_search_path = [](const ModRecord*) {};
  SetModActivationHooks(hooks);

  const ModRecord* opl = CurrentMod();
  const ModRecord* base = BaseGameMod();
  // The mod is current already, so nothing is asked and nothing rewritten.
  EXPECT_EQ(ActivateMod(opl), ModActivation::Unchanged);
  g_in_game = true;
  // The player says no: the current mod stays and the game is not disconnected.
  EXPECT_EQ(ActivateMod(base), ModActivation::Cancelled);
  EXPECT_EQ(CurrentMod(), opl);
  g_agree = true;
  EXPECT_EQ(ActivateMod(base), ModActivation::Activated);
  EXPECT_EQ(g_disconnects, 1);
  // The old switch is taken out and the new one put at the end, so "-windowed" moves forward.
  EXPECT_EQ(ParamText(), "korvane -windowed -game tessaly");  // the spelling on disk
  g_in_game = false;
  // Null means no mod at all: the switch goes and none replaces it.
  EXPECT_EQ(ActivateMod(nullptr), ModActivation::Activated);
  EXPECT_EQ(CurrentMod(), nullptr);
  EXPECT_EQ(ParamText(), "korvane -windowed");
  // Records that are not in the registry are refused.
  RecordPtr stray{NewModRecord()};
  // The refused record is not taken over, so it is still freed here.
  EXPECT_EQ(ActivateMod(stray.r), ModActivation::Unchanged);
  EXPECT_EQ(CurrentMod(), nullptr);
}

}  // namespace
}  // namespace kv
