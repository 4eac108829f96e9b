/*
 * Pins down that case folding touches ASCII letters only and that comparisons cover the full
 * length of both texts.
 */
#include "platform/text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

static_assert(AsciiLower('A') == 'a' && AsciiLower('Z') == 'z' && AsciiLower('a') == 'a');
// '@' and '[' sit directly before 'A' and after 'Z', so they catch a range that is one too wide.
static_assert(AsciiLower('@') == '@' && AsciiLower('[') == '[' && AsciiLower('\xC9') == '\xC9');

TEST(TextUtilTest, EqualNoCaseFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualNoCase("GameDir", "gamedir"));
  EXPECT_TRUE(EqualNoCase("", ""));
  EXPECT_FALSE(EqualNoCase("gamedir", "gamedi"));
  // These two differ only by 0x20, the same bit that separates upper from lower case.
  EXPECT_FALSE(EqualNoCase("@", "`"));
  EXPECT_FALSE(EqualNoCase("\xC9", "\xE9"));
  EXPECT_FALSE(EqualNoCase(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(TextUtilTest, StartsWithNoCaseComparesThePrefixOnly) {
  EXPECT_TRUE(StartsWithNoCase("HTTPS://host", "https://"));
  EXPECT_TRUE(StartsWithNoCase("maps/x.bsp", ""));
  EXPECT_FALSE(StartsWithNoCase("http", "http://"));
  EXPECT_FALSE(StartsWithNoCase("ftp://host", "http://"));
}

}  // namespace
}  // namespace kv
