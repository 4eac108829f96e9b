// The launcher's one text rule. Its own texts, typed ones and what it sends
// are UTF-8. A text from outside (a peer, an old file) is read as UTF-8 when
// it is valid UTF-8, else byte by byte as Latin-1, one text at a time. A byte
// limit never splits a character.
//
// The boundary helpers are inline so that the engine modules, which link no
// launcher library, cut their texts the same way.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

constexpr bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of at most `max_bytes` bytes that ends on a character
// boundary of UTF-8 text (a lead byte whose character does not fit is
// dropped with it). Text that is not UTF-8 is cut at `max_bytes`.
inline size_t Utf8Fit(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s.size();
  size_t cut = max_bytes;
  // At most three continuation bytes belong to the character under the cut.
  for (int back = 0; back < 3 && cut > 0 && IsUtf8Continuation(s[cut]); ++back) --cut;
  if (IsUtf8Continuation(s[cut])) return max_bytes;  // not UTF-8 here
  return cut;
}
inline std::string_view Utf8Prefix(std::string_view s, size_t max_bytes) { return s.substr(0, Utf8Fit(s, max_bytes)); }

// Valid UTF-8: no stray or missing continuation bytes, overlong forms,
// surrogates or code points above U+10FFFF.
bool IsUtf8(std::string_view s);

// Code points of an outside text read by the rule above.
std::u32string DecodeText(std::string_view s);
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view s);
// An outside text as UTF-8 (valid UTF-8 is returned as it is).
std::string ToUtf8(std::string_view s);
// Its first `max_bytes` bytes, cut between the characters of its own
// encoding, as UTF-8 (a Latin-1 text may come out longer than the limit).
std::string ToUtf8Prefix(std::string_view s, size_t max_bytes);

// Character steps in UTF-8 text: the boundary after / before byte `pos`.
// A byte that starts no valid character is a character of its own.
size_t Utf8Next(std::string_view s, size_t pos);
size_t Utf8Prev(std::string_view s, size_t pos);
size_t Utf8Length(std::string_view s);

// Lower case of the letters that have one in Latin-1, Latin Extended-A,
// Greek, Cyrillic and the full-width forms; anything else as it is.
char32_t FoldCase(char32_t c);
// Comparisons without regard to case: each side is read by the text rule, so
// a Latin-1 "CAF\xC9" equals the UTF-8 "café".
bool EqualFolded(std::string_view a, std::string_view b);
// The characters with their case folded: a sort key.
std::u32string FoldedText(std::string_view s);
bool StartsWithFolded(std::string_view s, std::string_view prefix);
// The byte length of the part of `s` that matches `prefix` without regard to
// case, or npos when `s` does not begin with it.
size_t FoldedPrefixBytes(std::string_view s, std::string_view prefix);

// Wide text of the wire (UTF-16) and back. Unpaired surrogates become U+FFFD.
std::u16string ToUtf16(std::string_view s);
std::string FromUtf16(std::u16string_view s);

// Output for people and programs: a JSON string literal (quotes included,
// ASCII only, everything else as \u escapes); text for a terminal (UTF-8,
// control characters, C1 ones included, shown as '?'); and a terminal cell
// of exactly `width` columns (wide East Asian characters and emoji take two,
// combining marks none).
std::string JsonString(std::string_view s);
std::string TerminalText(std::string_view s);
std::string TerminalCell(std::string_view s, size_t width);
int TerminalColumns(char32_t c);

}  // namespace kv
