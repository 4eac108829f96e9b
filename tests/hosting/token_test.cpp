/*
 * Checks how CToken splits text into words in its quoted, comment and plain modes, and how its
 * cursor can be saved, restored and passed to a second reader. A table of texts goes through one
 * helper that collects tokens until an empty one comes back, which is how the end of the text
 * shows. The remaining tests call the reader directly for null text, cursor moves and very long
 * tokens.
 */
#include "content/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

std::vector<std::string> ReadAll(std::string_view text, bool quoted, bool comments) {
  CToken t(text);
  t.SetQuotedMode(quoted);
  t.SetCommentMode(comments);
  std::vector<std::string> out;
  // The limit makes a reader that never reaches the end fail its comparison instead of hanging the
  // test.
  for (int guard = 0; guard < 1000; ++guard) {
    const std::string& tok = t.NextToken();
    if (tok.empty()) break;
    out.push_back(tok);
  }
  return out;
}

using Tokens = std::vector<std::string>;

struct Case {
  const char* text;
  bool quoted;
  bool comments;
  Tokens want;
};

TEST(Token, Modes) {
  const Case cases[] = {
      // Closing quote ends the token; the rest of the word is a new token.
      {"a\"b c\"d e", true, true, {"ab c", "d", "e"}},
      {"\"\"\"", true, true, {"\""}},
      {"x \"\"\" y", true, true, {"x", "\"", "y"}},
      {"\"a // b\" // gone\r\nnext", true, true, {"a // b", "next"}},
      {"// only a comment\n// another\n", true, true, {}},
      {"\"multi\nline\"\tz", true, true, {"multi\nline", "z"}},
      {"\"never closed here", true, true, {"never closed here"}},
      {"a\tb\r\nc", true, false, {"a", "b", "c"}},
      {"tab\tin plain\r\n:to end of line\r\nlast", false, true, {"tab\tin", "plain", ":to end of line", "last"}},
      {"one\r\ntwo", false, false, {"one", "two"}},
      {"w // not comment", false, false, {"w", "//", "not", "comment"}},
      {"a\0b", true, true, {"a"}},
      {"", true, true, {}},
      {"   \r\n\t ", true, true, {}},
  };
  for (const Case& c : cases) {
    // A length taken from the pointer stops at the NUL, and so does the literal compared here:
    // both read as "a". That row is therefore given its 3 bytes by hand, so the reader itself has
    // to stop at the NUL.
    std::string_view text(c.text, c.text == std::string_view("a\0b") ? 3 : std::char_traits<char>::length(c.text));
    EXPECT_EQ(ReadAll(text, c.quoted, c.comments), c.want) << "text: " << c.text;
  }
}

TEST(Token, NoTextKeepsOldToken) {
  CToken t(static_cast<const char*>(nullptr));
  EXPECT_EQ(t.Cursor(), CToken::kNoCursor);
  EXPECT_EQ(t.NextToken(), "");
  EXPECT_TRUE(t.AtEnd());
}

TEST(Token, CursorRewindAndHandOver) {
  std::string text = "VERSION 1.0 DESCRIPTION";
  CToken t(text);
  t.SetQuotedMode(true);
  t.SetCommentMode(true);
  EXPECT_EQ(t.NextToken(), "VERSION");
  size_t mark = t.Cursor();
  EXPECT_EQ(t.NextToken(), "1.0");
  t.SetCursor(mark);
  EXPECT_EQ(t.NextToken(), "1.0");

  CToken nested(text);
  nested.SetQuotedMode(true);
  // Cursors are offsets into the text, so they can pass between readers of the same string: nested
  // starts behind "1.0", and t then goes on from where nested stopped.
  nested.SetCursor(t.Cursor());
  EXPECT_EQ(nested.NextToken(), "DESCRIPTION");
  t.SetCursor(nested.Cursor());
  EXPECT_EQ(t.NextToken(), "");
  t.SetCursor(text.size() + 100);  // clamped, never past the end
  EXPECT_EQ(t.NextToken(), "");
}

TEST(Token, LongTokensAreKeptWhole) {
  std::string big(5000, 'x');
  // The same 5000 characters come once quoted and once bare, since the two kinds of token end
  // differently.
  std::string text = "\"" + big + "\" " + big + " tail";
  EXPECT_EQ(ReadAll(text, true, true), (Tokens{big, big, "tail"}));
  EXPECT_EQ(ReadAll(big, false, true), (Tokens{big}));
}

}  // namespace
}  // namespace kv
