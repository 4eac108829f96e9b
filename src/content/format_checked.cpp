// Formatting of table texts that arrive from game data: every conversion
// is checked against the argument given for it before anything is formatted.
#include <cstdio>
#include <optional>
#include <string>

#include "content/text_table.h"

namespace kv {

namespace {

// Large widths only waste memory; a table text never needs them.
constexpr int kMaxWidth = 1024;

enum class Want { Integer, Floating, Text, Char };

// One parsed conversion. A width or precision of -1 means it was not written, which differs from
// 0: "%.0f" and "%f" print differently.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// Parses one conversion starting after '%'. Returns false for anything not
// safe to pass on: '*' widths, %n, %p, unknown letters, huge widths.
bool ParseConversion(std::string_view f, size_t* pos, Conversion* c) {
  size_t i = *pos;
  while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) c->flags += f[i++];
  // No digits is not an error: the target keeps its value and parsing goes on.
  auto number = [&](int* out) {
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return true;
    long v = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      v = v * 10 + (f[i++] - '0');
      // Checked after each digit, so a long run of digits stops here before v can overflow.
      if (v > kMaxWidth) return false;
    }
    *out = static_cast<int>(v);
    return true;
  };
  if (!number(&c->width)) return false;
  if (i < f.size() && f[i] == '.') {
    ++i;
    // A dot without digits means precision 0 in printf, so "%.f" acts as "%.0f".
    c->precision = 0;
    if (!number(&c->precision)) return false;
  }
  // Length modifiers are dropped: the argument's own type decides.
  while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) ++i;
  if (i >= f.size()) return false;
  c->type = f[i++];
  *pos = i;
  // A '*' is neither digit, dot nor length modifier, so it lands in `type` and is refused here, as
  // 'n' and 'p' are.
  return std::string_view("diouxXeEfFgGaAcs").find(c->type) != std::string_view::npos;
}

Want WantOf(char type) {
  switch (type) {
    case 's':
      return Want::Text;
    case 'c':
      return Want::Char;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      return Want::Floating;
    default:
      return Want::Integer;
  }
}

// Rebuilds the conversion from its checked parts with the length that fits the argument really
// passed: "%5hd" with "ll" becomes "%5lld".
std::string ConversionText(const Conversion& c, const char* length) {
  std::string s = "%" + c.flags;
  if (c.width >= 0) s += std::to_string(c.width);
  if (c.precision >= 0) s += "." + std::to_string(c.precision);
  return s + length + c.type;
}

template <typename T>
void Append(std::string* out, const std::string& conv, T value) {
  // The first call only measures, so the buffer fits any text length. Zero characters, as from
  // "%s" with an empty string, or an error appends nothing.
  int n = std::snprintf(nullptr, 0, conv.c_str(), value);
  if (n <= 0) return;
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(buf.data(), buf.size(), conv.c_str(), value);
  // The count is given explicitly because "%c" with value 0 produces a NUL that must not end the
  // text early.
  out->append(buf.data(), static_cast<size_t>(n));
}

// Walks the format once, taking one argument per conversion in order. One mismatch discards the
// whole result; arguments left over at the end are ignored.
template <typename Args>
std::optional<std::string> Format(std::string_view format, const Args& args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size();) {
    char ch = format[i++];
    if (ch != '%') {
      out += ch;
      continue;
    }
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Conversion c;
    // A lone '%' at the end fails in ParseConversion; a conversion with no argument left fails on
    // the second test.
    if (!ParseConversion(format, &i, &c) || arg == args.end()) return std::nullopt;
    const TextArg& a = *arg++;
    switch (WantOf(c.type)) {
      case Want::Text:
        if (!std::holds_alternative<std::string>(a)) return std::nullopt;
        Append(&out, ConversionText(c, ""), std::get<std::string>(a).c_str());
        break;
      case Want::Char:
        if (!std::holds_alternative<long long>(a)) return std::nullopt;
        // Only the low byte counts: 321 prints as 65, "A".
        Append(&out, ConversionText(c, ""), static_cast<int>(static_cast<unsigned char>(std::get<long long>(a))));
        break;
      case Want::Floating:
        // Integers are converted to double first, since passing an integer to a floating
        // conversion is undefined in a variadic call.
        if (std::holds_alternative<double>(a))
          Append(&out, ConversionText(c, ""), std::get<double>(a));
        else if (std::holds_alternative<long long>(a))
          Append(&out, ConversionText(c, ""), static_cast<double>(std::get<long long>(a)));
        else
          return std::nullopt;
        break;
      case Want::Integer:
        if (!std::holds_alternative<long long>(a)) return std::nullopt;
        Append(&out, ConversionText(c, "ll"), std::get<long long>(a));
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> TryFormatChecked(std::string_view format, std::initializer_list<TextArg> args) {
  return Format(format, args);
}

// On any mismatch the caller gets the raw format text, percent signs included, instead of an
// error.
std::string FormatChecked(std::string_view format, std::initializer_list<TextArg> args) {
  return Format(format, args).value_or(std::string(format));
}

std::string FormatChecked(std::string_view format, const std::vector<TextArg>& args) {
  return Format(format, args).value_or(std::string(format));
}

}  // namespace kv
