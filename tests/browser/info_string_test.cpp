/*
 * Covers text of the form \key\value, both how a key is looked up and how a pair is set in place.
 * The lookups read fixed strings, while the sets all work on one string, so each expectation there
 * depends on the calls before it and their order matters.
 */
#include <gtest/gtest.h>

#include "browser/info_string.h"

namespace kv {
namespace {

TEST(InfoString, LooksUpFirstExactKey) {
  const char* info = "\\map\\harbor\\Map\\other\\max\\16\\map\\second";
  EXPECT_EQ(InfoValueForKey(info, "map"), "harbor");
  EXPECT_EQ(InfoValueForKey(info, "Map"), "other");
  EXPECT_EQ(InfoValueForKey(info, "max"), "16");
  EXPECT_EQ(InfoValueForKey(info, "missing"), "");
  EXPECT_EQ(InfoValueForKey("hostname\\x", "hostname"), "x");  // no leading backslash
  EXPECT_EQ(InfoValueForKey("\\key", "key"), "");               // key without value
}

TEST(InfoString, SetFollowsTheCommonRules) {
  std::string s;
  EXPECT_TRUE(InfoSetValueForKey(s, "type", "d", 2048));
  EXPECT_TRUE(InfoSetValueForKey(s, "map", "harbor", 2048));
  EXPECT_TRUE(InfoSetValueForKey(s, "type", "l", 2048));  // replaces
  // A replaced key moves to the end: type was set first, yet now follows map.
  EXPECT_EQ(s, "\\map\\harbor\\type\\l");
  EXPECT_FALSE(InfoSetValueForKey(s, "*star", "1", 2048));
  EXPECT_FALSE(InfoSetValueForKey(s, "bad", "a\\b", 2048));
  EXPECT_FALSE(InfoSetValueForKey(s, "bad", "a\"b", 2048));
  EXPECT_FALSE(InfoSetValueForKey(s, "bad", std::string(128, 'x'), 2048));
  EXPECT_FALSE(InfoSetValueForKey(s, "map", "", 2048));  // empty value only removes
  EXPECT_EQ(s, "\\type\\l");
  EXPECT_FALSE(InfoSetValueForKey(s, "long", "value", 14));  // would reach the limit
  // The byte 0xe9 masked to 7 bits is 0x69, the letter i, hence "redi".
  EXPECT_TRUE(InfoSetValueForKey(s, "Team", "ReD\x01\xe9", 2048));
  EXPECT_EQ(s, "\\type\\l\\team\\redi");  // lowered, masked to 7 bits, control dropped
}

}  // namespace
}  // namespace kv
