/*
 * Checks how the key, action and default-binding lists are parsed, first from strings and then
 * through the search path that ConfigTest sets up. The parsers return what they read before any
 * damage together with a message number, where 0 means no complaint. The loading functions turn a
 * missing list into a prompt and a false or empty result.
 */
#include "config/key_lists.h"

#include <gtest/gtest.h>

#include "config_fixture.h"

namespace kv {
namespace {

TEST(KeyListTest, ReadsRecordsColoursAndStopsAtDamage) {
  struct Case {
    std::string text;
    size_t keys;
    int message;
  };
  // One record more than the 256 that fit, so the last is refused with message 17.
  std::string many;
  for (int i = 0; i < 257; ++i) many += std::to_string(i) + " K" + std::to_string(i) + " k -\n";
  // Colour parts are limited to 0 to 255, so 300 becomes 255 and -1 becomes 0. A record cut off
  // within its colour is dropped whole, not kept with a partial one.
  const Case cases[] = {
      {"0 \"<UNKNOWN>\" \"<UNKNOWN>\" -\n1 \"SPACE\" \"space\" COLOR 1 2 3\n", 2, 0},
      {"// comment\n0 A a color 300 -1 7\n1 B b", 1, 16},  // the second record has no colour word
      {"0 A a COLOR 1 2", 0, 16},
      {many, 256, 17},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    KeyListRead r = ParseKeyList(c.text);
    EXPECT_EQ(r.keys.size(), c.keys) << c.text.substr(0, 40);
    EXPECT_EQ(r.message, c.message) << c.text.substr(0, 40);
  }
  KeyListRead r = ParseKeyList(cases[0].text);
  EXPECT_EQ(r.keys[1].color, Rgb(1, 2, 3));
  EXPECT_EQ(r.keys[0].color, kDefaultKeyColor);
  EXPECT_EQ(ParseKeyList(cases[1].text).keys[0].color, Rgb(255, 0, 7));
  KeyNames names = KeyNamesOf(r.keys);
  EXPECT_EQ(names[0], "");  // a placeholder has no name
  EXPECT_EQ(names[1], "SPACE");
}

TEST(KeyListTest, ActionsAndDefaults) {
  ActionListRead a = ParseActionList("\"+jump\" \"Jump\"\n\"blank\" \"Combat\"\n\"+attack\"");
  ASSERT_EQ(a.rows.size(), 2u);
  EXPECT_EQ(a.rows[1].label, "Combat");
  EXPECT_EQ(a.message, 14);  // a command without a label ends the list
  KeyNames names;
  names[3] = "W";
  names[7] = "MOUSE1";
  // An unknown key is skipped along with its command, and a last word without a partner is
  // ignored.
  auto d = ParseDefaultBindings("w \"+forward\" NOPE \"+x\" \"MOUSE1\" \"+attack\" dangling", names);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (std::pair<int, std::string>{3, "+forward"}));
  EXPECT_EQ(d[1], (std::pair<int, std::string>{7, "+attack"}));
}

class KeyTableTest : public test::ConfigTest {};

TEST_F(KeyTableTest, LoadsThroughContentAndReportsMissingFiles) {
  ASSERT_TRUE(LoadKeyTable());
  EXPECT_EQ(KeySlotByName("space"), 2);
  EXPECT_EQ(KeySlotByName("<UNKNOWN>"), -1);
  EXPECT_EQ(KeyColor("SPACE"), Rgb(10, 20, 30));
  EXPECT_EQ(KeyColor("nosuch"), Rgb(255, 255, 255));
  EXPECT_EQ(LoadActionRows().size(), 5u);
  // The lists have already been loaded once, so the failures below show that each call reads its
  // file again.
  std::filesystem::remove(dir.path() / "tessaly/gfx/shell/kb_keys.lst");
  std::filesystem::remove(dir.path() / "tessaly/gfx/shell/kb_act.lst");
  std::filesystem::remove(dir.path() / "tessaly/gfx/shell/kb_def.lst");
  EXPECT_FALSE(LoadKeyTable());
  EXPECT_TRUE(LoadActionRows().empty());
  std::vector<std::pair<int, std::string>> binds;
  EXPECT_FALSE(LoadDefaultBindings(binds));
  EXPECT_EQ(prompts.size(), 3u);  // texts 15, 13 and 348 were shown
}

}  // namespace
}  // namespace kv
