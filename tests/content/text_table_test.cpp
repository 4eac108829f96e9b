/*
 * Checks the text and colour tables, first as plain parsers and formatters fed with literals, then
 * through files found in game directories. The fixture tests write table files, add a directory,
 * load the tables and look entries up, so a load has to come after the directory it should read
 * from. Loaded tables, parameter text and the mod registry are shared by the whole process, and
 * the fixture tests free the tables before they end. The last tests let FatalError end a child
 * process and compare its exit code.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "content/worker_queue.h"
#include "content_fixture.h"
#include "mods/mod_registry.h"
#include "base/param_text.h"

namespace kv {
namespace {

using test::ContentTest;

// Number 1 occurs twice and keeps its last text. 99999999999 does not fit an int and ends up under
// 2147483647, so a large number is clamped, not wrapped. With 2 that makes three entries.
TEST(TextTable, ParseLaterEntryWinsAndStopsAtEmpty) {
  auto t = ParseTextTable("// comment\r\n1 one\r\n2 \"two words\"\r\n1 \"one again\"\r\n99999999999 big\r\n3 \"\" 4 four");
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], "one again");
  EXPECT_EQ(t[2], "two words");
  EXPECT_EQ(t[2147483647], "big");
  EXPECT_EQ(t.count(4), 0u);  // reading stopped at the empty text
  // A number with no text after it adds no entry.
  EXPECT_TRUE(ParseTextTable("7").empty());
}

// The marker matches in any letter case, the name loses its trailing spaces, and an empty name
// falls back to Korvane. An incomplete marker at the end of the text is left as it is.
TEST(TextTable, GameMarker) {
  EXPECT_EQ(ReplaceGameMarker("Play !GAME now", "Outpost  "), "Play Outpost now");
  EXPECT_EQ(ReplaceGameMarker("!game!Game", ""), "KorvaneKorvane");
  EXPECT_EQ(ReplaceGameMarker("end !gam", "X"), "end !gam");
}

// An integer may fill %f, but a string may not fill %d, nor an integer %s. The value 2.25 is exact
// in binary, so one decimal rounds the tie to even: 2.2, padded to five characters.
TEST(TextTable, FormatCheckedAgainstArguments) {
  const struct {
    const char* format;
    std::vector<TextArg> args;
    const char* want;
  } cases[] = {
      {"%d players on %s", {3LL, std::string("dm_x")}, "3 players on dm_x"},
      {"%5.1f%%", {2.25}, "  2.2%"},
      {"%f", {2LL}, "2.000000"},
      {"%ld and %c", {7LL, 65LL}, "7 and A"},
      {"%-4s|", {std::string("ab")}, "ab  |"},
      {"extra args ignored", {1LL}, "extra args ignored"},
      // Mismatches: the text comes back as it stands.
      {"%s here", {5LL}, "%s here"},
      {"%d here", {std::string("x")}, "%d here"},
      {"%d %d", {1LL}, "%d %d"},
      {"%n", {1LL}, "%n"},
      {"%p", {1LL}, "%p"},
      {"%*d", {1LL, 2LL}, "%*d"},
      {"%99999d", {1LL}, "%99999d"},
      {"trailing %", {}, "trailing %"},
      {"%q", {1LL}, "%q"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatChecked(c.format, c.args), c.want) << c.format;
}

// Colour parts keep their low byte, with red lowest: 257 becomes 1 and 511 becomes 255, giving
// 0xFF0001. A name is cut to 31 characters, and the last line, one number short, is dropped.
TEST(ColourTable, ParseLowBytesAndLongNames) {
  auto c = ParseColourTable("A 1 2 3\r\n" + std::string(40, 'N') + " 257 0 511\r\nB 1 2");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].colour, 0x030201u);
  EXPECT_EQ(c[1].name, std::string(31, 'N'));
  EXPECT_EQ(c[1].colour, 0xFF0001u);
}

using TablesTest = ContentTest;

TEST_F(TablesTest, LookupsFallbacksAndMissingTexts) {
  Put("tessaly/gfx/shell/strings.lst", "10 \"Hello !game\"\r\n78 \"156 2048\"\r\n20 \"%d of %s\"\r\n");
  Put("opl/gfx/shell/strings.lst", "10 \"Mod hello\"\r\n");
  Put("kv_res.lst", "11 fallback\r\n10 ignored");
  Put("tessaly/gfx/shell/colors.lst", "PROMPT_TEXT_COLOR 1 2 3\r\nhelp_color 4 5 6\r\n");
  AddGameDirectory(true, Base(), "tessaly");

  EXPECT_EQ(ColourByName("HELP_COLOR"), 0x7F7F7Fu);  // no table loaded yet
  ASSERT_TRUE(LoadColourTable());
  EXPECT_EQ(ColourByName("HELP_COLOR"), 0x060504u);
  EXPECT_EQ(ColourByName("prompt_text_color"), 0x030201u);
  // This name is not in the file, yet it has a default of its own instead of the general grey.
  EXPECT_EQ(ColourByName("PROMPT_BG_COLOR"), 0x383838u);
  EXPECT_EQ(ColourByName("NOPE"), 0x7F7F7Fu);

  ASSERT_TRUE(LoadTextTable());
  ASSERT_TRUE(LoadResourceTexts(Base() + "/kv_res.lst"));
  // Number 10 is in both files; the string table wins over the resource texts, which only fill the
  // gap at 11.
  EXPECT_EQ(TextByNumber(10), "Hello Korvane");
  EXPECT_EQ(TextByNumber(11), "fallback");
  // TextNumber picks a number out of the text by position. "156 2048" has two, so position 2 gives
  // 0.
  EXPECT_EQ(TextNumber(78, 0), 156);
  EXPECT_EQ(TextNumber(78, 1), 2048);
  EXPECT_EQ(TextNumber(78, 2), 0);
  EXPECT_EQ(FormatText(20, {2LL, std::string("ten")}), "2 of ten");
  EXPECT_EQ(FormatText(20, {std::string("ten"), 2LL}), "%d of %s");

  EXPECT_EQ(TextByNumber(12), "");
  // The second lookup must stay silent: a missing number is reported once, which the single prompt
  // below proves.
  EXPECT_EQ(TextByNumber(12), "");
  EXPECT_EQ(prompts_, (std::vector<std::string>{"Error Loading String: 12"}));
  ShowText(0, 13);
  EXPECT_EQ(prompts_.back(), "Error Loading String: 13");

  // The mod's table replaces the base one after the directory changes.
  AddGameDirectory(false, Base(), "opl");
  ASSERT_TRUE(LoadTextTable());
  EXPECT_EQ(TextByNumber(10), "Mod hello");
  FreeTextTables();
  EXPECT_EQ(ColourByName("HELP_COLOR"), 0x7F7F7Fu);
}

TEST_F(TablesTest, ModSwitchReloadsTablesAndModNameStaysText) {
  Put("tessaly/gfx/shell/strings.lst", "20 \"!game: %d players\"\r\n");
  Put("tessaly/gfx/shell/colors.lst", "HELP_COLOR 1 2 3\r\n");
  // The percent sign in the name is the point of this mod. If the name went into the format before
  // checking, "% F" would be read as a conversion and the arguments would no longer match.
  Put("pct/liblist.gam", "game \"100% Frag  \"\r\ngamedll x\r\n");
  Put("pct/gfx/shell/strings.lst", "20 \"!game has %d players\"\r\n");
  Put("pct/gfx/shell/colors.lst", "HELP_COLOR 4 5 6\r\n");
  AddGameDirectory(true, Base(), "tessaly");
  LoadColourTable();
  LoadTextTable();
  SetParamText("korvane");
  LoadModRegistry(Base());
  ModRecord* mod = FindMod(ModRegistryHead(), "pct");
  ASSERT_NE(mod, nullptr);

  // No load calls follow, because activating a mod reloads both tables itself. A null mod, further
  // down, goes back to the base game the same way.
  ASSERT_EQ(ActivateMod(mod), ModActivation::Activated);
  EXPECT_EQ(ColourByName("HELP_COLOR"), 0x060504u);
  EXPECT_EQ(FormatText(20, {3LL}), "100% Frag has 3 players");
  ShowTextFormatted(0, 20, {4LL});
  EXPECT_EQ(prompts_.back(), "100% Frag has 4 players");
  // A disagreeing call still gets the name, unformatted.
  EXPECT_EQ(FormatText(20, {std::string("x")}), "100% Frag has %d players");

  ASSERT_EQ(ActivateMod(nullptr), ModActivation::Activated);
  EXPECT_EQ(ColourByName("HELP_COLOR"), 0x030201u);
  EXPECT_EQ(FormatText(20, {3LL}), "Korvane: 3 players");
  FreeModRegistry();
  FreeTextTables();
}

TEST_F(TablesTest, MissingFormatReportedOnceAndResourceTextsCapped) {
  Put("kv_res.lst", "11 " + std::string(2000, 'x') + "\r\n");
  ASSERT_TRUE(LoadResourceTexts(Base() + "/kv_res.lst"));
  EXPECT_EQ(TextByNumber(11).size(), 1023u);
  // Clears what was shown so far, so the list below holds just the report for 30.
  prompts_.clear();
  EXPECT_EQ(FormatText(30, {1LL}), "");
  EXPECT_EQ(FormatText(30, {1LL}), "");
  EXPECT_EQ(prompts_, (std::vector<std::string>{"Error Loading String: 30"}));
  FreeTextTables();
}

using TablesDeathTest = ContentTest;

TEST_F(TablesDeathTest, FatalErrorFromWorkerThreadEndsWithCode3) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fail = [] {
    StartWorkerThread();
    QueueWork([](void*, void*) { FatalError("from the worker"); }, nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // Reached when FatalError has not ended the process within ten seconds; 9 differs from the
    // expected 3, so the test then fails instead of hanging.
    std::_Exit(9);
  };
  EXPECT_EXIT(fail(), ::testing::ExitedWithCode(3), "");
}

TEST_F(TablesDeathTest, FatalErrorCodes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalError("boom"), ::testing::ExitedWithCode(3), "");
  // The hook fails while the first error is being shown. That nested call must end the process
  // with code 2 instead of prompting again without end.
  SetPromptHook([](int, const std::string&) -> int { FatalError("again"); });
  EXPECT_EXIT(FatalError("first"), ::testing::ExitedWithCode(2), "again");
}

}  // namespace
}  // namespace kv
