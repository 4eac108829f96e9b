/*
 * Checks which server records the stored filters hide, which filter text is built from them, and
 * how the list is sorted. The filter tests write settings to the private store, read them back as
 * FilterSettings and pass those to ApplyFilters, which walks the linked records and sets their
 * filtered flag. Sorting works from a key list shared by the whole process, so a test has to set
 * its keys before it sorts. The last test needs no settings and runs without the fixture,
 * comparing the fast list sort with a plain sort by CompareServers.
 */
#include <memory>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "browser/filter_choices.h"
#include "browser/filters.h"
#include "mods/mod_registry.h"
#include "browser/server_info.h"
#include "browser/sort_order.h"
#include "browser_fixture.h"

namespace kv::test {
namespace {

class FilterSortTest : public BrowserTest {
 protected:
  // Records are held by pointer, so the returned reference and the next links stay valid when the
  // vector grows. Each new record is linked behind the one before it, which makes the list order
  // the order of the calls.
  CServerInfo& Add(const char* name) {
    owned.push_back(std::make_unique<CServerInfo>(name, 1));
    CServerInfo& s = *owned.back();
    s.name = name;
    s.dir = "opl";
    if (owned.size() > 1) owned[owned.size() - 2]->next = &s;
    return s;
  }
  CServerInfo* Head() { return owned.empty() ? nullptr : owned.front().get(); }
  std::vector<std::unique_ptr<CServerInfo>> owned;
};

TEST_F(FilterSortTest, EachRuleHidesWhatItShould) {
  struct Case {
    const char* setting;
    int value;
    void (*make)(CServerInfo&);
    bool hidden;
  };
  // Each row writes one setting, changes one record and says whether it ends up hidden. A player
  // limit of 0 counts as neither empty nor full. Map names match whatever their case, and a game
  // folder given as a full path matches by its last part. The game filter works even when stored
  // as 0, so a record from another game is hidden in any row.
  const std::vector<Case> cases = {
      {"Filter Responded", 1, [](CServerInfo& s) { s.noresponse = true; }, true},
      {"Filter Empty", 1, [](CServerInfo& s) { s.maxplayers = 8; }, true},
      {"Filter Empty", 1, [](CServerInfo& s) { s.maxplayers = 0; }, false},
      {"Filter Full", 1, [](CServerInfo& s) { s.maxplayers = s.currentplayers = 8; }, true},
      {"Filter Full", 1, [](CServerInfo& s) { s.maxplayers = s.currentplayers = 0; }, false},
      {"Filter Favorite", 1, [](CServerInfo&) {}, true},
      {"Filter Map", 1, [](CServerInfo& s) { s.map = "HARBOR"; }, false},
      {"Filter Map", 1, [](CServerInfo& s) { s.map = "dock"; }, true},
      {"Filter OS", 1, [](CServerInfo& s) { s.svos = 'w'; }, true},
      {"Filter Dedicated", 1, [](CServerInfo& s) { s.svtype = 'd'; }, false},
      {"Filter Secure", 1, [](CServerInfo&) {}, true},
      {"Filter IsProxy", 1, [](CServerInfo&) {}, true},
      {"Filter IsNotProxy", 1, [](CServerInfo& s) { s.proxy = true; }, true},
      {"Filter Game", 0, [](CServerInfo& s) { s.dir = "C:\\games\\OPL"; }, false},
      {"Filter Game", 0, [](CServerInfo& s) { s.dir = "tessaly"; }, true},  // forced on with opl
      // Never answered: the game is not known, the record stays in sight.
      {"Filter Game", 0, [](CServerInfo& s) { s.dir = kUnknownGameDir; }, false},
      {"Filter IsProxy", 1, [](CServerInfo& s) { s.dir = kUnknownGameDir; }, false},
  };
  for (const Case& c : cases) {
    // Each row gets its own store, named by its index (s0, s1 and so on), so that a filter
    // switched on by one row does not act on the next. The index comes from the element's address,
    // so the loop variable must stay a reference.
    ResetSettingsStore(dir_ / ("s" + std::to_string(&c - cases.data())));
    WriteSettingInt("Settings", c.setting, c.value);
    // The name is there for every row but matters only where the map filter is on; the other rows
    // leave the map unset and are not hidden for it.
    WriteSettingText("Settings", "Filter Map Name", "harbor");
    CServerInfo s("a", 1);
    // The game filter is on in every row, so the record starts with the matching folder and only
    // the rule under test can hide it.
    s.dir = "opl";
    c.make(s);
    ApplyFilters(&s, ReadFilterSettings("Settings"), false);
    EXPECT_EQ(s.filtered, c.hidden) << c.setting;
  }
}

// Round trips are in seconds and the limit in milliseconds: with a limit of 100, 0.05 passes as 50
// ms and 0.2 is hidden as 200 ms. The last argument of ApplyFilters decides the record with no
// measured time, which stays with false and is hidden with true.
TEST_F(FilterSortTest, PingFilter) {
  WriteSettingInt("Settings", "Filter Ping", 1);
  CServerInfo& fast = Add("fast");
  CServerInfo& slow = Add("slow");
  CServerInfo& never = Add("never");
  fast.svping = 0.05;
  slow.svping = 0.2;
  ApplyFilters(Head(), ReadFilterSettings("Settings"), true);
  EXPECT_FALSE(slow.filtered);  // PingMax -1 disables it
  WriteSettingInt("Settings", "Filter PingMax", 100);
  ApplyFilters(Head(), ReadFilterSettings("Settings"), false);
  EXPECT_FALSE(fast.filtered || never.filtered);
  EXPECT_TRUE(slow.filtered);
  ApplyFilters(Head(), ReadFilterSettings("Settings"), true);
  EXPECT_TRUE(never.filtered);
}

TEST_F(FilterSortTest, ProxyGroupsKeepOneVisible) {
  for (int i = 0; i < 3; ++i) {
    CServerInfo& p = Add("p");
    p.proxy = true;
    p.SetProxyAddress(i < 2 ? "10.0.0.1:27015" : "10.0.0.2");
    p.maxplayers = 10;
    p.currentplayers = 2;
    p.svping = 0.1;
  }
  // The first two records share a source and are otherwise equal, so the earlier one stays
  // visible. It carries the sums for both: 10 + 10 places and 2 + 2 players.
  ApplyFilters(Head(), ReadFilterSettings("Settings"), false);
  EXPECT_FALSE(owned[0]->filtered);
  EXPECT_TRUE(owned[1]->filtered);
  EXPECT_FALSE(owned[2]->filtered);  // other source (default port 27015 but other host)
  EXPECT_EQ(owned[0]->group_maxplayers, 20);
  EXPECT_EQ(owned[0]->group_currentplayers, 4);
  // A heavier later member takes over the group.
  owned[1]->svping = 0.3;
  owned[1]->currentplayers = 0;
  ApplyFilters(Head(), ReadFilterSettings("Settings"), false);
  EXPECT_TRUE(owned[0]->filtered);
  EXPECT_FALSE(owned[1]->filtered);
  // The sums are worked out afresh on each pass and move to the record now shown: places are again
  // 20, not added to the earlier total, and players are 2 + 0.
  EXPECT_EQ(owned[1]->group_maxplayers, 20);
  EXPECT_EQ(owned[1]->group_currentplayers, 2);
}

// Host names are never looked up for a proxy's source: they keep the port
// they announced and each stands alone, however many there are.
TEST_F(FilterSortTest, UnresolvedProxySourcesKeepTheirPortAndAreNeverGrouped) {
  const char* sources[] = {"relay.example:27020", "relay.example:27020", "other.example", ":27030"};
  for (const char* text : sources) {
    CServerInfo& p = Add("p");
    p.proxy = true;
    p.SetProxyAddress(text);
    p.maxplayers = 10;
    p.svping = 0.1;
  }
  // An address of 0 marks a source that was not resolved. If such records were grouped by address
  // and port, the two equal relay entries would merge and one would be hidden.
  EXPECT_EQ(owned[0]->proxy_ip, 0u);
  EXPECT_EQ(owned[0]->proxy_port, 27020);
  EXPECT_EQ(owned[2]->proxy_port, 27015);
  EXPECT_EQ(owned[3]->proxy_port, 27030);
  EXPECT_EQ(owned[0]->proxyaddress, "relay.example:27020");
  ApplyFilters(Head(), ReadFilterSettings("Settings"), false);
  for (const auto& p : owned) {
    EXPECT_FALSE(p->filtered);
    // A record that stands alone reports just its own 10 places as the group's.
    EXPECT_EQ(p->group_maxplayers, 10);
  }
}

TEST_F(FilterSortTest, FilterStringFromSettings) {
  // With nothing stored, the game filter alone adds to the text.
  EXPECT_EQ(BuildFilterString(ReadFilterSettings("Settings")), "\\gamedir\\opl");
  for (const char* k : {"Filter Dedicated", "Filter Secure", "Filter Map", "Filter OS", "Filter Empty", "Filter Full",
                        "Filter IsProxy"})
    WriteSettingInt("Settings", k, 1);
  WriteSettingText("Settings", "Filter Map Name", "dock");
  // The parts come in the builder's fixed order, not in the order the settings were written: the
  // game folder sits between secure and map although no setting for it was stored.
  EXPECT_EQ(BuildFilterString(ReadFilterSettings("Settings")),
            "\\type\\d\\secure\\1\\gamedir\\opl\\map\\dock\\linux\\1\\empty\\1\\full\\1\\proxy\\1");
  // The limit of 28 counts what is left after the forbidden characters are removed: five letters
  // and 23 of the 40 x's.
  EXPECT_EQ(CleanFilterMapName("a%b\\c/d:e" + std::string(40, 'x')), "abcde" + std::string(23, 'x'));
}

TEST_F(FilterSortTest, WithACustomGameActiveTheGameFilterOffersAndAsksForIt) {
  // A game is set up here as a folder holding a liblist.gam; the loader is expected to find all
  // four.
  for (const char* d : {"opl", "tessaly", "hammerfall", "ridgeline"}) {
    std::filesystem::create_directories(dir_ / d);
    std::ofstream(dir_ / d / "liblist.gam") << "game \"" << d << "\"\ngamedll x\n";
  }
  ASSERT_EQ(LoadModRegistry(dir_.string()), 4);
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "opl")), ModActivation::Activated);
  EXPECT_FALSE(CustomGameActive(ActiveFilterGame()));
  EXPECT_EQ(BuildFilterString(ReadFilterSettings("Settings", ActiveFilterGame())), "\\gamedir\\opl");

  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "hammerfall")), ModActivation::Activated);
  EXPECT_TRUE(CustomGameActive(ActiveFilterGame()));
  // The tessaly folder was loaded too but is not offered as a choice.
  EXPECT_EQ(FilterGameChoices(), (std::vector<std::string>{"opl", "hammerfall", "ridgeline"}));
  EXPECT_EQ(BuildFilterString(ReadFilterSettings("Settings", ActiveFilterGame())), "\\gamedir\\hammerfall");
  // A choice made for this game holds; it does not follow the player to another one.
  FilterChoices c = LoadFilterChoices("Settings");
  // Nothing has been saved yet, so the dialog starts from the active game.
  EXPECT_EQ(c.game_dir, "hammerfall");
  c.game_dir = "ridgeline";
  SaveFilterChoices("Settings", c, false);
  EXPECT_EQ(ReadFilterSettings("Settings", ActiveFilterGame()).game_dir, "ridgeline");
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "ridgeline")), ModActivation::Activated);
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "hammerfall")), ModActivation::Activated);
  // The default here would be hammerfall, so getting ridgeline shows that the saved choice
  // survived the switch away and back. Under opl, which is not a custom game, the same stored
  // choice is passed over.
  EXPECT_EQ(ReadFilterSettings("Settings", ActiveFilterGame()).game_dir, "ridgeline");
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "opl")), ModActivation::Activated);
  EXPECT_EQ(ReadFilterSettings("Settings", ActiveFilterGame()).game_dir, "opl");
  // The fixture's TearDown does not touch the registry, so the test empties it itself.
  FreeModRegistry();
}

TEST_F(FilterSortTest, SortKeysOrderAndPersist) {
  CServerInfo& a = Add("alpha");
  CServerInfo& b = Add("Bravo");
  CServerInfo& c = Add("charlie");
  a.map = "dock";
  b.map = "harbor";
  c.map = "dock";
  a.svping = 0.1;
  b.svping = 0.0;
  c.svping = 0.3;
  // The input always starts as charlie, Bravo, alpha, so no expected result below is merely the
  // order it was given in. The result is spelled with the first letters of the names.
  auto order = [&] {
    std::vector<CServerInfo*> v{&c, &b, &a};
    SortServers(v);
    std::string s;
    for (auto* x : v) s += x->name[0];
    return s;
  };
  WriteSettingText("Settings", "Net Sort Order", "8;-7;");
  LoadSortOrder("Net Sort Order");
  EXPECT_EQ(order(), "caB");  // map, then round trip descending
  SortKeysFromText("7;");
  EXPECT_EQ(order(), "acB");  // unmeasured last
  SortKeysFromText("-7;");
  // A negative key turns the whole order round, so the unmeasured record, last under 7, now comes
  // first.
  EXPECT_EQ(order(), "Bca");
  SortKeysFromText("");
  EXPECT_EQ(order(), "aBc");  // serial order
  MakeColumnPrimary(1);
  // After the empty text column 1 behaves as if it were already the primary one, so choosing it
  // flips its direction.
  EXPECT_EQ(SortKeysToText(), "-1;");
  SortKeysFromText("6;");
  MakeColumnPrimary(6);
  EXPECT_EQ(SortKeysToText(), "-6;");
  MakeColumnPrimary(8);
  // A column that was not in the list goes in front, and the earlier key stays behind it to settle
  // ties.
  EXPECT_EQ(SortKeysToText(), "8;-6;");
  SaveSortOrder("LAN Sort Order");
  EXPECT_EQ(ReadSettingText("Settings", "LAN Sort Order", ""), "8;-6;");
  SortKeysFromText("1;2;3;4;5;6;7;8;9;10;11;12;-1;-2;-3;-4;");
  EXPECT_EQ(SortKeys().size(), kMaxSortKeys);
  // Sixteen keys are given and the last one kept is -2, the fourteenth; -3 and -4 are dropped.
  EXPECT_EQ(SortKeys().back(), -2);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The list sort works out each record's values once; it must order exactly
// as the record comparison does, for every column and direction.
TEST(SortServersTest, OrdersAsTheRecordComparison) {
  std::vector<std::unique_ptr<CServerInfo>> owned;
  // Names that differ only in case, an empty one and one with a control character give the text
  // columns many near and exact ties.
  const char* names[] = {"alpha", "Alpha", "beta", "", "Gamma\x01", "zeta", "ALPHA", "b"};
  for (int i = 0; i < 120; ++i) {
    auto s = std::make_unique<CServerInfo>("10.0.0." + std::to_string(i), 27015);
    s->name = names[i % 8];
    s->map = names[(i * 3) % 8];
    s->game = names[(i * 5) % 8];
    s->favorite = i % 3 == 0;
    s->password = i % 4 == 0;
    s->secure = i % 5 == 0;
    s->svtype = "dlp"[i % 3];
    s->svos = "wl"[i % 2];
    // Zero stands for no measurement and comes up in two ways: for multiples of 6, and for
    // multiples of 7 through the product, as with i = 7.
    s->svping = i % 6 == 0 ? 0.0 : (i % 7) * 0.05;
    s->currentplayers = i % 9;
    s->proxy = i % 10 == 0;
    owned.push_back(std::move(s));
  }
  const std::vector<std::vector<int>> key_lists = {
      {}, {1}, {-1}, {6}, {-6}, {7}, {-7}, {8, -7, 6}, {9, 2, 3}, {-4, 5, 10}, {11, -12}, {13, 6}, {2, 0, 6}};
  for (const auto& keys : key_lists) {
    SortKeys() = keys;
    std::vector<CServerInfo*> fast, slow;
    for (auto& s : owned) fast.push_back(s.get());
    slow = fast;
    SortServers(fast);
    // Both sorts start from the same order. Where CompareServers finds two records equal, the
    // stable sort keeps that order, and since the vectors are compared pointer by pointer,
    // SortServers has to keep it too.
    std::stable_sort(slow.begin(), slow.end(),
                     [](const CServerInfo* a, const CServerInfo* b) { return CompareServers(*a, *b) < 0; });
    EXPECT_EQ(fast, slow) << "keys of size " << keys.size() << (keys.empty() ? 0 : keys[0]);
  }
  // The key list outlives this test, so the last list tried must not be left in it.
  SortKeys() = {1};
}

}  // namespace
}  // namespace kv::test
