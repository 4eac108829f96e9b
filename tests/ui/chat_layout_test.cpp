#include "ui/chat_layout.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace kv {
namespace {

// Every character 7 pixels wide.
int Mono(std::string_view s) { return static_cast<int>(s.size()) * 7; }

// The fitting rule tried cut by cut, from the longest: the reference the
// quicker search must agree with.
ChatFit SlowFit(std::string_view text, int width, int offset) {
  if (text.empty()) return {0, offset};
  if (offset + Mono(text) <= width) return {text.size(), offset + Mono(text)};
  size_t i = text.size() - 1, cut = 1;
  while (i > 0) {
    size_t blank = text.substr(0, i + 1).rfind(' ');
    // Cuts at the last blank, or else one character at a time. "hello world" is tried whole, then
    // as "hello" (5), "hell" (4) and so on. A leading blank is no cut, as it would leave an empty
    // row.
    cut = blank != std::string_view::npos && blank >= 1 ? blank : i;
    if (offset + Mono(text.substr(0, cut)) <= width) return {cut, offset + Mono(text.substr(0, cut))};
    i = cut - 1;
  }
  // One character is taken even if it is too wide, so that wrapping always moves forward.
  return {cut, offset + Mono(text.substr(0, cut))};
}

TEST(ChatLayout, FitAgreesWithTryingEveryCut) {
  const char* texts[] = {"", "a", "hello world", "a b c d e f g h", "supercalifragilistic", "x verylongwordhere y",
                         " leading blank", "two  blanks here", "end blank "};
  for (const char* t : texts) {
    // Starts at 0, below the offset of 8, to cover rows where nothing fits.
    for (int width = 0; width < 160; width += 3) {
      ChatFit fast = FitChatText(t, width, 8, Mono), slow = SlowFit(t, width, 8);
      EXPECT_EQ(fast.count, slow.count) << t << " " << width;
      EXPECT_EQ(fast.end, slow.end) << t << " " << width;
    }
  }
}

TEST(ChatLayout, TwoWordsBesideALabelSplitAtTheBlank) {
  // Usable width 120 - 22 = 98; label "<Ann>" 35 px at offset 8: width 45.
  auto lines = LayoutChatMessage("Ann", "hello there", nullptr, "Me", 120, Mono);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].has_label);
  EXPECT_EQ(lines[0].label, "<Ann>");
  // "hello" then ends at 45 + 35 = 80, within 98, while "hello there" would end at 122.
  EXPECT_EQ(lines[0].label_width, 45);
  EXPECT_EQ(lines[0].text, "hello");
  EXPECT_TRUE(lines[1].continuation);
  EXPECT_FALSE(lines[1].has_label);
  EXPECT_EQ(lines[1].text, "there");
}

TEST(ChatLayout, LongWordIsCutWithoutLosingCharacters) {
  const std::string word(40, 'w');
  auto lines = LayoutChatMessage(nullptr, word, nullptr, "Me", 100, Mono);
  std::string joined;
  for (auto& l : lines) {
    // 78 - 8 leaves 70 pixels, or 10 letters a row, so 40 letters take 4 rows.
    EXPECT_LE(8 + Mono(l.text), 100 - 22);
    joined += l.text;
  }
  EXPECT_EQ(joined, word);
  EXPECT_GT(lines.size(), 3u);
}

TEST(ChatLayout, ColoursOfOwnOtherSystemAndPrivateLines) {
  ChatColours c;
  auto own = LayoutChatMessage("ME", "hi", nullptr, "me", 400, Mono);
  EXPECT_EQ(own[0].label_color, c.own_label);
  EXPECT_EQ(own[0].text_color, c.own_text);
  auto other = LayoutChatMessage("Ann", "hi", nullptr, "me", 400, Mono);
  EXPECT_EQ(other[0].label_color, c.other_label);
  EXPECT_EQ(other[0].text_color, c.other_text);
  auto system = LayoutChatMessage(nullptr, "Reconnected.\r\n", nullptr, "me", 400, Mono);
  EXPECT_FALSE(system[0].has_label);
  EXPECT_EQ(system[0].text, "Reconnected.");
  EXPECT_EQ(system[0].text_color, c.system);
  auto whisper = LayoutChatMessage("me", "psst", "Ann", "me", 400, Mono);
  EXPECT_EQ(whisper[0].label, "<me -> Ann>");
  EXPECT_EQ(whisper[0].label_color, c.private_label);
  // Only the label shows that a line is private; the text keeps the sender's usual colour.
  EXPECT_EQ(whisper[0].text_color, c.own_text);
}

TEST(ChatLayout, ControlCharactersAndHugeTextsCannotBendTheRows) {
  // The escape byte goes but the printable "[31m" after it stays.
  EXPECT_EQ(CleanChatText("a\tb\r\nc\x1b[31md\x7f"), "abc[31md");
  EXPECT_EQ(CleanChatText(std::string(5000, 'x')).size(), kChatMessageMax);
  // The label alone is far wider than the row, yet no row may come out without text.
  auto lines = LayoutChatMessage(std::string(300, 'N').c_str(), "text", nullptr, "me", 200, Mono);
  for (auto& l : lines) EXPECT_FALSE(l.text.empty());
}

// Measured as the pane's font measures: the text read by the text rule,
// every character 7 pixels, so a beginning cut inside a character (no longer
// UTF-8, read as Latin-1) measures wider than it is.
int ByRule(std::string_view s) { return static_cast<int>(DecodeText(s).size()) * 7; }

TEST(ChatLayout, RowsOfAnyScriptFillThePaneAndKeepWholeCharacters) {
  const struct {
    const char* name;
    std::string unit;  // one character
    std::string shown;  // as the pane holds it
  } cases[] = {
      {"ASCII", "u", "u"},
      {"Latin-1", "\xfc", "\xc3\xbc"},
      {"two-byte", "\xc3\xbc", "\xc3\xbc"},
      {"three-byte", "\xe6\x9d\xb1", "\xe6\x9d\xb1"},
      {"four-byte", "\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},
  };
  for (const auto& c : cases) {
    std::string text, expected;
    for (int i = 0; i < 120; ++i) text += c.unit, expected += c.shown;
    const auto lines = LayoutChatMessage("Ann", text, nullptr, "me", 300, ByRule);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& l = lines[i];
      EXPECT_TRUE(IsUtf8(l.text)) << c.name << " row " << i;
      const int room = 300 - 22 - 8 - (l.has_label ? l.label_width : 0);
      EXPECT_LE(ByRule(l.text), room) << c.name << " row " << i;
      // A row that is not the last is full: one more character would not fit.
      if (i + 1 < lines.size()) {
        EXPECT_GT(ByRule(l.text) + 7, room) << c.name << " row " << i;
      }
      joined += l.text;
    }
    EXPECT_EQ(joined, expected) << c.name;
  }
}

}  // namespace
}  // namespace kv
