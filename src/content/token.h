// Token reader: splits a text held in memory into tokens. Every text format
// of the launcher (text tables, list files, option scripts, liblist.gam,
// config lists) is read with it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

class CToken {
 public:
  // Cursor value meaning "no text" (a reader made on nothing).
  static constexpr size_t kNoCursor = static_cast<size_t>(-1);
  // The classic token buffer held this many characters; longer tokens are
  // kept whole (the token is a growable string), see NextToken.
  static constexpr size_t kClassicTokenMax = 1023;

  // The text is not copied: the caller keeps it alive while reading.
  explicit CToken(std::string_view text);
  CToken(const char* text);  // nullptr gives a reader with no cursor
  virtual ~CToken() = default;

  CToken(const CToken&) = delete;
  CToken& operator=(const CToken&) = delete;

  // Quoted mode: double-quoted parts are kept whole (blanks, line breaks and
  // "//" included); blanks, tabs and line breaks separate tokens.
  // Plain mode: only spaces and line feeds separate tokens; a token that
  // starts with ':' runs to the end of its line.
  void SetQuotedMode(bool on) { quoted_ = on; }
  // Skips blanks, line breaks and "//" line comments in front of each token.
  void SetCommentMode(bool on) { skip_comments_ = on; }
  bool QuotedMode() const { return quoted_; }
  bool CommentMode() const { return skip_comments_; }

  // Reads the next token and returns it. An empty token means the text is
  // used up. With no cursor nothing happens and the old token stays.
  const std::string& NextToken();
  const std::string& Token() const { return token_; }

  // Offset into the text, or kNoCursor. Setting it rewinds the reader or
  // moves it to where a nested reader stopped; positions past the end are
  // clamped to the end.
  size_t Cursor() const { return cursor_; }
  void SetCursor(size_t pos);
  bool AtEnd() const { return cursor_ == kNoCursor || cursor_ >= text_.size(); }
  std::string_view Text() const { return text_; }
  // What is left of the text after the cursor (empty when none).
  std::string_view Rest() const;

 private:
  void SkipBlanksAndComments();
  void ReadQuoted();
  void ReadPlain();

  std::string_view text_;
  size_t cursor_ = kNoCursor;
  std::string token_;
  bool skip_comments_ = false;
  bool quoted_ = false;
};

}  // namespace kv
