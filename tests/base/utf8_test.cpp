/*
 * Checks the text helpers on strings that may be UTF-8 or Latin-1: validation and decoding,
 * cutting and stepping by character, folded comparison, UTF-16 conversion, and JSON and terminal
 * output. The shared sample strings cover each encoded length, and most tests run them through
 * tables of input and expected result.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// One text of each kind: ASCII, Latin-1 bytes, and UTF-8 with two-, three-
// and four-byte characters.
const std::string kAscii = "Den";
const std::string kLatin1 = "Caf\xe9 D\xfcn";                       // "Café Dün" as Latin-1
// The literal is split because a hex escape takes in every hex digit after it, and "e" is one. The
// text is 7 bytes for 5 characters, which the byte limits below rely on.
const std::string kTwo = "Gr\xc3\xbc\xc3\x9f" "e";                   // "Grüße"
const std::string kThree = "\xe6\x9d\xb1\xe4\xba\xac";               // "東京"
const std::string kFour = "\xf0\x9f\x8e\xae";                        // "🎮"

// Text that fails strict UTF-8 validation is decoded as Latin-1, each byte becoming the code point
// of the same value. That is why the malformed sequences have one expected character per byte, and
// why ToUtf8 must give valid UTF-8 for every row.
TEST(Utf8Test, ValidityAndTheLatin1Fallback) {
  struct Case {
    std::string bytes;
    bool utf8;
    std::u32string chars;
  } cases[] = {
      {kAscii, true, U"Den"},
      {kLatin1, false, U"Café Dün"},
      {kTwo, true, U"Grüße"},
      {kThree, true, U"東京"},
      {kFour, true, U"🎮"},
      {"\xc3", false, U"\u00c3"},              // a lead byte alone
      {"\xc0\xaf", false, U"\u00c0\u00af"},    // overlong
      {"\xed\xa0\x80", false, U"\u00ed\u00a0\u0080"},  // a surrogate
      {"\xf4\x90\x80\x80", false, U"\u00f4\u0090\u0080\u0080"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(DecodeText(c.bytes), c.chars) << c.bytes;
    EXPECT_EQ(ToUtf8(c.bytes), EncodeUtf8(c.chars)) << c.bytes;
    EXPECT_TRUE(IsUtf8(ToUtf8(c.bytes)));
  }
}

// The result is the number of bytes kept. In kTwo the "ü" fills bytes 2 and 3, so a limit of 3
// backs up to 2 while a limit of 4 keeps it whole. A limit shorter than the first character keeps
// 0, and one beyond the end keeps the full length.
TEST(Utf8Test, ByteLimitsNeverSplitACharacter) {
  struct Case {
    std::string text;
    size_t limit;
    size_t kept;
  } cases[] = {
      {kAscii, 2, 2},  {kAscii, 9, 3},  {kTwo, 3, 2},  {kTwo, 4, 4}, {kTwo, 5, 4},
      {kThree, 2, 0},  {kThree, 4, 3},  {kThree, 6, 6}, {kFour, 3, 0}, {"a" + kFour, 4, 1},
      {kLatin1, 4, 4},  // Latin-1 bytes are cut where asked
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Fit(c.text, c.limit), c.kept) << c.text << " " << c.limit;
  // 600 bytes of "ü" cut at the chat's 511: 255 whole characters.
  std::string u;
  for (int i = 0; i < 300; ++i) u += "\xc3\xbc";
  EXPECT_EQ(Utf8Prefix(u, 511).size(), 510u);
  EXPECT_TRUE(IsUtf8(Utf8Prefix(u, 511)));
}

TEST(Utf8Test, StepsGoByCharacter) {
  // Characters of 1, 2, 3 and 4 bytes start at 0, 1, 3 and 6, and the stray byte at 10 counts as
  // one character. Walking back from the end must give the same starts in reverse.
  const std::string s = "a" + kTwo.substr(2, 2) + kThree.substr(0, 3) + kFour + "\xff";
  std::vector<size_t> forward;
  for (size_t i = 0; i < s.size(); i = Utf8Next(s, i)) forward.push_back(i);
  EXPECT_EQ(forward, (std::vector<size_t>{0, 1, 3, 6, 10}));
  std::vector<size_t> back;
  for (size_t i = s.size(); i > 0;) back.push_back(i = Utf8Prev(s, i));
  EXPECT_EQ(back, (std::vector<size_t>{10, 6, 3, 1, 0}));
  EXPECT_EQ(Utf8Length(s), 5u);
}

TEST(Utf8Test, CaseFoldedMatchingOverEncodings) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Caf\xc3\xa9 Den", "caf\xc3\x89 den", true},    // é / É in UTF-8
      {"Caf\xe9 Den", "CAF\xc3\x89 DEN", true},         // Latin-1 against UTF-8
      {"\xc3\x9c" "ber", "\xc3\xbc" "BER", true},       // Ü / ü
      {"\xc5\x81\xc3\xb3" "d\xc5\xba", "\xc5\x82\xc3\x93" "D\xc5\xb9", true},  // Łódź / łÓDŹ
      {"\xd0\x9c\xd0\xb8\xd1\x80", "\xd0\xbc\xd0\x98\xd0\xa0", true},          // Мир / мИР
      {"\xce\xa9", "\xcf\x89", true},                                          // Ω / ω
      {kThree, kThree, true},
      {kFour + "x", kFour + "X", true},
      {"Caf\xc3\xa9", "Cafe", false},
      {"\xc3\x9f", "ss", false},
  };
  // Folding goes character by character: accents still count, and "ß" does not expand to "ss".
  for (const Case& c : cases) EXPECT_EQ(EqualFolded(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_TRUE(StartsWithFolded("Caf\xc3\xa9 Den", "caf\xc3\x89"));
  EXPECT_TRUE(StartsWithFolded("Caf\xe9 Den", "caf\xc3\xa9"));
  EXPECT_FALSE(StartsWithFolded("Caf", "caf\xc3\xa9"));
  // The match covers "É" with 2 bytes and "t" with 1, hence 3.
  EXPECT_EQ(FoldedPrefixBytes("\xc3\x89t\xc3\xa9", "\xc3\xa9T"), 3u);
}

TEST(Utf8Test, WideTextRoundTrip) {
  EXPECT_EQ(ToUtf16(kTwo + kThree + kFour), u"Grüße東京🎮");
  EXPECT_EQ(FromUtf16(u"Grüße東京🎮"), kTwo + kThree + kFour);
  EXPECT_EQ(ToUtf16(kLatin1), u"Café Dün");
  // A surrogate without its partner becomes U+FFFD, three bytes in UTF-8, and the "x" after it
  // survives.
  EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
}

TEST(Utf8Test, JsonAndTerminalOutputShowTheSameText) {
  EXPECT_EQ(JsonString("J\xc3\xbcrgen \xe6\x9d\xb1"), "\"J\\u00fcrgen \\u6771\"");
  EXPECT_EQ(JsonString("J\xfcrgen"), "\"J\\u00fcrgen\"");
  // JSON output stays ASCII, so a character above U+FFFF needs a surrogate pair of two escapes.
  EXPECT_EQ(JsonString(kFour), "\"\\ud83c\\udfae\"");
  EXPECT_EQ(JsonString("a\"\\\n"), "\"a\\\"\\\\\\u000a\"");
  EXPECT_EQ(TerminalText("J\xfcrgen"), "J\xc3\xbcrgen");
  // Both the escape byte and the two-byte control U+009B can start a terminal sequence; each
  // becomes a single question mark.
  EXPECT_EQ(TerminalText("\x1b[2J\xc2\x9b" "1m"), "?[2J?1m");
  // Each of these characters is two columns wide, so only one fits in three and a blank fills the
  // last column.
  EXPECT_EQ(TerminalCell(kThree, 3), kThree.substr(0, 3) + " ");
  EXPECT_EQ(TerminalCell("ab", 4), "ab  ");
}

}  // namespace
}  // namespace kv
