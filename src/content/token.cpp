/*
 * Cuts a text in memory into tokens by moving one cursor over a view of the caller's characters.
 * NextToken skips blanks and comments if that mode is on, then lets the quoted or the plain reader
 * rebuild the shared token string, so a returned reference changes with the next call. Both
 * readers leave the cursor where the next call goes on.
 */
#include "content/token.h"

#include <cstring>

namespace kv {

namespace {
bool IsBlankOrBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

CToken::CToken(std::string_view text) : text_(text), cursor_(0) {
  // Texts used to be zero-terminated: a stray zero byte ends the text.
  if (size_t nul = text_.find('\0'); nul != std::string_view::npos) text_ = text_.substr(0, nul);
}

CToken::CToken(const char* text) {
  // On null the cursor keeps its default, kNoCursor, and NextToken then leaves the token alone.
  if (text) {
    text_ = std::string_view(text, std::strlen(text));
    cursor_ = 0;
  }
}

void CToken::SetCursor(size_t pos) {
  if (pos == kNoCursor) {
    cursor_ = kNoCursor;
    return;
  }
  cursor_ = pos < text_.size() ? pos : text_.size();
}

std::string_view CToken::Rest() const {
  // substr throws when its start lies past the end, as kNoCursor would.
  if (AtEnd()) return {};
  return text_.substr(cursor_);
}

void CToken::SkipBlanksAndComments() {
  const size_t n = text_.size();
  for (;;) {
    while (cursor_ < n && IsBlankOrBreak(text_[cursor_])) ++cursor_;
    if (cursor_ + 1 < n && text_[cursor_] == '/' && text_[cursor_ + 1] == '/') {
      // The line feed stays; the blank skip above eats it on the next pass.
      while (cursor_ < n && text_[cursor_] != '\n') ++cursor_;
      continue;
    }
    return;
  }
}

const std::string& CToken::NextToken() {
  if (cursor_ == kNoCursor) return token_;
  if (skip_comments_) SkipBlanksAndComments();
  if (quoted_)
    ReadQuoted();
  else
    ReadPlain();
  return token_;
}

void CToken::ReadQuoted() {
  const size_t n = text_.size();
  token_.clear();
  while (cursor_ < n && IsBlankOrBreak(text_[cursor_])) ++cursor_;
  while (cursor_ < n) {
    char c = text_[cursor_];
    if (c == ' ' || c == '\t' || c == '\n') return;
    if (c == '"') {
      ++cursor_;
      // Needs two more quotes after the opening one; the assign drops characters collected before
      // it, while the other branch appends, so ab"c d" gives abc d.
      if (cursor_ + 1 < n && text_[cursor_] == '"' && text_[cursor_ + 1] == '"') {
        // """ stands for one double quote.
        token_.assign(1, '"');
        cursor_ += 2;
      } else {
        size_t close = text_.find('"', cursor_);
        // Without a closing quote the token takes the rest of the text.
        if (close == std::string_view::npos) close = n;
        token_.append(text_.substr(cursor_, close - cursor_));
        cursor_ = close < n ? close + 1 : n;
      }
      // The closing quote ends the token; line breaks and tabs after it go too.
      while (cursor_ < n && (text_[cursor_] == '\r' || text_[cursor_] == '\n' || text_[cursor_] == '\t'))
        ++cursor_;
      return;
    }
    if (c != '\r') token_.push_back(c);
    ++cursor_;
  }
}

void CToken::ReadPlain() {
  const size_t n = text_.size();
  token_.clear();
  while (cursor_ < n && text_[cursor_] == ' ') ++cursor_;
  if (cursor_ < n && text_[cursor_] == '\r') ++cursor_;
  if (cursor_ < n && text_[cursor_] == '\n') ++cursor_;
  // A line ":a b" comes back whole, while "a b" gives two tokens.
  const bool to_line_end = cursor_ < n && text_[cursor_] == ':';
  while (cursor_ < n) {
    char c = text_[cursor_];
    if (c == '\n' || (c == ' ' && !to_line_end)) return;
    if (c != '\r') token_.push_back(c);
    ++cursor_;
  }
}

}  // namespace kv
