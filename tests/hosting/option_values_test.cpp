/*
 * Checks how script options take values that are out of range, malformed or missing. Number and
 * List build an option, a Take function applies input to it, and the tests compare current_value
 * with current_text, which have to be kept in step by each Take call. NumberBoxText and ListIndex
 * are checked separately, as the starting state a dialog would show.
 */
#include <algorithm>
// The rules that keep script option values inside their declared limits
// and choices, whatever a mod's script or the player's typing holds.
#include "hosting/option_values.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

DescriptionOption Number(float min, float max, const char* current = "0") {
  DescriptionOption o;
  o.type = kOptionNumber;
  o.minimum = min;
  o.maximum = max;
  o.current_text = o.default_text = current;
  o.current_value = o.default_value = static_cast<float>(std::atof(current));
  return o;
}

// Choice i has the value 10 * (i + 1), so an index cannot be mistaken for its value.
DescriptionOption List(int choices, float current) {
  DescriptionOption o;
  o.type = kOptionList;
  for (int i = 0; i < choices; ++i) o.choices.push_back({"Choice " + std::to_string(i), std::to_string(10 * (i + 1))});
  o.current_value = current;
  o.default_text = "dflt";
  return o;
}

TEST(OptionValues, PagesOfEight) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (auto [options, pages] : cases) EXPECT_EQ(OptionPageCount(options), pages) << options;
}

// A limit of -1 sets no bound: with 0 and -1, "-5" rises to 0 and is not pulled down to -1. The
// maximum is applied last, so 7 between 10 and 5 ends at 5. "1e999" overflows a float and becomes
// 0.
TEST(OptionValues, TypedNumbersStayWithinTheLimits) {
  struct Case {
    float min, max;
    const char* typed;
    float value;
    const char* text;
  } cases[] = {
      {8, 60, "20", 20, "20"},      {8, 60, "2", 8, "8"},       {8, 60, "200", 60, "60"},
      {8, 60, "abc", 8, "abc"},     {-1, -1, "abc", 0, "abc"},  {-1, -1, "12x", 12, "12x"},
      {-1, -1, "-3e+38", -3e38f, "-3e+38"},
      {0, -1, "-5", 0, "0"},        {-1, -1, "1e999", 0, "0"},  {-1, -1, "0.5", 0.5f, "0.5"},
      {10, 5, "7", 5, "5"},         {-1, 5, "\"4%", 4, "4"},    {-1, -1, "", 0, "0"},
  };
  for (const Case& c : cases) {
    DescriptionOption o = Number(c.min, c.max);
    TakeNumber(o, c.typed);
    EXPECT_EQ(o.current_value, c.value) << c.typed;
    EXPECT_EQ(o.current_text, c.text) << c.typed;
  }
}

TEST(OptionValues, NumberBoxStartsInsideTheLimits) {
  EXPECT_EQ(NumberBoxText(Number(8, 60, "20")), "20");
  EXPECT_EQ(NumberBoxText(Number(8, 60, "200")), "60");
  // "nan" compares false with both limits, so clamping alone would let it through; the box starts
  // at the minimum.
  EXPECT_EQ(NumberBoxText(Number(8, 60, "nan")), "8");
  EXPECT_EQ(NumberBoxText(Number(-1, -1, "16.000000")), "16");
  EXPECT_TRUE(IsNumberChar('7') && IsNumberChar('-') && IsNumberChar('.') && IsNumberChar('e') && IsNumberChar('+'));
  EXPECT_FALSE(IsNumberChar('a') || IsNumberChar('"') || IsNumberChar(';') || IsNumberChar('%'));
  // What the box shows for the lowest value can be typed back as it stands.
  const std::string shown = NumberBoxText(Number(-1, -1, "-3e38"));
  EXPECT_EQ(shown, "-3e+38");
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), IsNumberChar));
}

TEST(OptionValues, ListChoicesStayInTheList) {
  // A current value naming no choice (a damaged or hostile script) starts
  // on the first one; a list without choices has none to start on.
  const std::pair<float, int> cases[] = {{1, 1}, {1.7f, 1}, {-0.5f, 0}, {2, 0}, {-3, 0}, {1e30f, 0}};
  // Fractions are cut toward zero, so 1.7 gives 1 and -0.5 gives 0. 1e30 does not fit an int and
  // has to be caught before the conversion.
  for (auto [value, index] : cases) EXPECT_EQ(ListIndex(List(2, value)), index) << value;
  EXPECT_EQ(ListIndex(List(0, 0)), -1);

  DescriptionOption o = List(2, 0);
  TakeList(o, 1);  // the second choice: index 1, its value "20"
  EXPECT_EQ(o.current_value, 1);
  EXPECT_EQ(o.current_text, "20");
  DescriptionOption far = List(2, 9);
  // Neither the current value 9 nor the index -1 names a choice, so the first one is taken, with
  // its text "10".
  TakeList(far, -1);
  EXPECT_EQ(far.current_value, 0);
  EXPECT_EQ(far.current_text, "10");
  DescriptionOption empty = List(0, 3);
  TakeList(empty, 5);
  EXPECT_EQ(empty.current_value, 0);
  EXPECT_EQ(empty.current_text, "dflt");
}

TEST(OptionValues, TextLosesQuotesPercentAndControlCharacters) {
  DescriptionOption o;
  o.type = kOptionString;
  TakeString(o, "My \"100%\"\nserver;x");
  // Unlike in the server name, ';' stays here.
  EXPECT_EQ(o.current_text, "My 100server;x");
  TakeString(o, std::string(400, 'a'));
  EXPECT_EQ(o.current_text.size(), kOptionTextMax);
  TakeString(o, "42 players");
  EXPECT_EQ(o.current_value, 42);

  DescriptionOption b;
  TakeBool(b, true);
  EXPECT_EQ(b.current_text, "1");
  EXPECT_EQ(b.current_value, 1);
  // Defaults come from the script too, so they pass through the same cleaning: "7% with its
  // leading quote becomes 7.
  b.default_text = "\"7%";
  TakeDefault(b);
  EXPECT_EQ(b.current_text, "7");
  EXPECT_EQ(b.current_value, 7);
}

}  // namespace
}  // namespace kv
