/*
 * Reads and writes text that may be UTF-8 or Latin-1. DecodeAt checks and decodes one character,
 * IsUtf8 runs it over a whole text, and ForEachChar uses that verdict to feed code points to the
 * converters, the JSON writer and the terminal functions. AppendUtf8 is the way back to bytes.
 * Because the verdict covers the whole text, one bad byte makes all of it Latin-1.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstdio>

namespace kv {

namespace {

// The valid character at `pos`: its length in bytes and code point, or 0
// when the bytes there start none.
size_t DecodeAt(std::string_view s, size_t pos, char32_t* cp) {
  // The caller must pass pos < s.size(). *cp is written only on success.
  const auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // The lead byte's high bits give the length. A continuation byte or an impossible lead byte
  // gives 0, and so does a character that runs past the end.
  const size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || pos + n > s.size()) return 0;
  // The shift leaves just the payload bits: masks 0x1F, 0x0F and 0x07 for two, three and four
  // bytes. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is U+00E9.
  char32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if (!IsUtf8Continuation(s[pos + k])) return 0;
    v = (v << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  }
  // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, so it is
  // refused as overlong.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// Calls f(code point) for each character of s read by the text rule.
template <typename F>
void ForEachChar(std::string_view s, F f) {
  if (!IsUtf8(s)) {
    for (char c : s) f(static_cast<char32_t>(static_cast<unsigned char>(c)));
    return;
  }
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    // The text has passed IsUtf8, so DecodeAt cannot return 0 here and the loop moves on each
    // time.
    i += DecodeAt(s, i, &cp);
    f(cp);
  }
}

}  // namespace

bool IsUtf8(std::string_view s) {
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = DecodeAt(s, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u32string DecodeText(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  ForEachChar(s, [&](char32_t c) { out += c; });
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

std::string ToUtf8(std::string_view s) {
  if (IsUtf8(s)) return std::string(s);
  std::string out;
  // A Latin-1 byte takes at most two bytes in UTF-8.
  out.reserve(s.size() * 2);
  for (char c : s) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// The encoding is judged on the uncut text; judging the cut piece could read a Latin-1 text as
// UTF-8 when its invalid byte lies past the limit.
std::string ToUtf8Prefix(std::string_view s, size_t max_bytes) {
  // A cut Latin-1 text that happens to be valid UTF-8 ends on a whole
  // character either way.
  return ToUtf8(IsUtf8(s) ? Utf8Prefix(s, max_bytes) : s.substr(0, max_bytes));
}

size_t Utf8Next(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  char32_t cp = 0;
  const size_t n = DecodeAt(s, pos, &cp);
  // Moves at least one byte, so loops built on it, such as Utf8Length, end on invalid text too.
  return pos + (n ? n : 1);
}

size_t Utf8Prev(std::string_view s, size_t pos) {
  if (pos > s.size()) pos = s.size();
  if (pos == 0) return 0;
  // The character ending at pos starts at most three bytes earlier.
  for (size_t back = 2; back <= 4 && back <= pos; ++back) {
    char32_t cp = 0;
    // The decoded length must reach exactly to pos. For "ab" at 2, decoding from 0 gives length 1,
    // not 2, so the step falls through to one byte back.
    if (DecodeAt(s, pos - back, &cp) == back) return pos - back;
  }
  return pos - 1;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i = Utf8Next(s, i)) ++n;
  return n;
}

// Maps one code point to one code point, so folding keeps the number of characters.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  // U+00D7 is the multiplication sign and has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) {
    // These two break the pair pattern: the small forms of U+0130 and U+0178 lie outside this
    // block.
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // Pairs of capital and small: even-odd up to U+0137 and from U+014A to
    // U+0177, odd-even from U+0139 to U+0148 and from U+0179 to U+017E.
    if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && c % 2 == 0) return c + 1;
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // This row's small letters lie 0x50 higher, not 0x20: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

std::u32string FoldedText(std::string_view s) {
  std::u32string out = DecodeText(s);
  for (char32_t& c : out) c = FoldCase(c);
  return out;
}

bool EqualFolded(std::string_view a, std::string_view b) { return FoldedText(a) == FoldedText(b); }

size_t FoldedPrefixBytes(std::string_view s, std::string_view prefix) {
  const std::u32string p = DecodeText(prefix);
  // Each side keeps its own encoding and the count runs over the bytes of s: the Latin-1 "CAF\xC9"
  // matches a UTF-8 "café" prefix with 4, though the prefix has 5 bytes. An empty prefix gives 0.
  const bool utf8 = IsUtf8(s);
  size_t pos = 0;
  for (char32_t want : p) {
    if (pos >= s.size()) return std::string_view::npos;
    char32_t have = static_cast<unsigned char>(s[pos]);
    size_t n = 1;
    if (utf8) n = DecodeAt(s, pos, &have);
    if (FoldCase(have) != FoldCase(want)) return std::string_view::npos;
    pos += n;
  }
  return pos;
}

bool StartsWithFolded(std::string_view s, std::string_view prefix) {
  return FoldedPrefixBytes(s, prefix) != std::string_view::npos;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  ForEachChar(s, [&](char32_t c) {
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Splits the remaining 20 bits into two halves of ten: U+1F600 leaves 0xF600, which gives
      // D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  });
  return out;
}

std::string FromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // The bounds test comes before s[i + 1] is read, so a high surrogate at the end counts as
    // unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  auto escape = [&](unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
  };
  ForEachChar(s, [&](char32_t c) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      escape(static_cast<unsigned>(c));
    } else {
      const unsigned v = static_cast<unsigned>(c) - 0x10000;
      escape(0xD800 + (v >> 10));
      escape(0xDC00 + (v & 0x3FF));
    }
  });
  return out + "\"";
}

int TerminalColumns(char32_t c) {
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D)
    return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

namespace {
char32_t ForTerminal(char32_t c) { return (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? U'?' : c; }
}  // namespace

std::string TerminalText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  ForEachChar(s, [&](char32_t c) { AppendUtf8(out, ForTerminal(c)); });
  return out;
}

std::string TerminalCell(std::string_view s, size_t width) {
  std::string out;
  size_t used = 0;
  bool full = false;
  ForEachChar(s, [&](char32_t c) {
    // ForEachChar cannot be stopped early, so the flag skips the rest. Without it a narrow
    // character could slip in after a wide one that did not fit.
    if (full) return;
    c = ForTerminal(c);
    const size_t cols = static_cast<size_t>(TerminalColumns(c));
    if (used + cols > width) {
      full = true;
      return;
    }
    AppendUtf8(out, c);
    used += cols;
  });
  // used never exceeds width, so the subtraction cannot wrap. Two wide characters in a cell of 3
  // leave the first one and one blank.
  out.append(width - used, ' ');
  return out;
}

}  // namespace kv
