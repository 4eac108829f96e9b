#include "hosting/option_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

namespace {

// The whole text is one finite number.
bool ParseWholeNumber(std::string_view text, double* out) {
  // Copied because strtod needs a terminated string. Comparing the end pointer rejects trailing
  // text such as "12x"; "1e999" fails as infinite.
  std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::string Without(std::string_view s, std::string_view drop) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (drop.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

}  // namespace

// Rounds up: 17 options at eight a page give 24 / 8 = 3 pages.
int OptionPageCount(int options) { return options <= 0 ? 0 : (options + kOptionsPerPage - 1) / kOptionsPerPage; }

// A limit of exactly -1 is never applied, as it means none. The maximum is tested last, so it wins
// if the two limits cross.
float BoundNumber(const DescriptionOption& o, double value) {
  if (!std::isfinite(value)) value = 0;
  if (o.minimum != -1 && value < o.minimum) value = o.minimum;
  if (o.maximum != -1 && value > o.maximum) value = o.maximum;
  // Within float's range too, so the value written back stays finite.
  if (value > 3.0e38) value = 3.0e38;
  if (value < -3.0e38) value = -3.0e38;
  return static_cast<float>(value);
}

std::string NumberText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

// The text is preferred to the number; current_value is used when the text is not a whole number.
std::string NumberBoxText(const DescriptionOption& o) {
  double v = 0;
  if (!ParseWholeNumber(o.current_text, &v)) v = o.current_value;
  return NumberText(BoundNumber(o, v));
}

// The exponent too: a value the box shows ("-3e+38") can be typed back.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// For a list, current_value is an index. With three choices 2.9 gives 2, while 3 or NaN falls back
// to 0; -1 means there is nothing to choose.
int ListIndex(const DescriptionOption& o) {
  if (o.choices.empty()) return -1;
  const double v = o.current_value;
  // Truncated like an integer conversion: -0.5 still names the first choice.
  if (v > -1 && v < static_cast<double>(o.choices.size())) return static_cast<int>(v);
  return 0;
}

std::string CleanOptionText(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kOptionTextMax));
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Tested as unsigned, so bytes above 127 are kept and not mistaken for control characters.
    if (u < 32 || u == 127 || c == '"' || c == '%') continue;
    if (out.size() >= kOptionTextMax) break;
    out.push_back(c);
  }
  return out;
}

void TakeBool(DescriptionOption& o, bool ticked) {
  o.current_text.assign(1, ticked ? '1' : '0');
  o.current_value = ticked ? 1.0f : 0.0f;
}

void TakeList(DescriptionOption& o, int selection) {
  // Without a valid selection the option's present choice is kept.
  int index = selection >= 0 && selection < static_cast<int>(o.choices.size()) ? selection : ListIndex(o);
  if (index < 0) {
    o.current_text = Without(o.default_text, "\"%");
    o.current_value = 0;
    return;
  }
  o.current_text = Without(o.choices[static_cast<size_t>(index)].value, "\"%");
  o.current_value = static_cast<float>(index);
}

void TakeNumber(DescriptionOption& o, std::string_view typed) {
  const std::string text = CleanOptionText(typed);
  double v = 0;
  const bool number = ParseWholeNumber(text, &v);
  char* end = nullptr;
  const double leading = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  const bool numeric = !text.empty() && end == text.c_str() + text.size();
  if (!text.empty() && !numeric) {
    // Not a number: the text stays as typed, its value is what a number
    // reading of it gives ("abc": 0).
    o.current_text = text;
    o.current_value = BoundNumber(o, leading);
    return;
  }
  o.current_value = BoundNumber(o, number ? v : 0);
  // A number stays as typed when it is the value; one out of range (or
  // nothing at all) is replaced by the value actually kept.
  o.current_text = number && o.current_value == static_cast<float>(v) ? text : NumberText(o.current_value);
}

void TakeString(DescriptionOption& o, std::string_view typed) {
  o.current_text = CleanOptionText(typed);
  o.current_value = static_cast<float>(std::atof(o.current_text.c_str()));
  // Text such as "inf" or "1e999" stays as typed, but its number becomes 0.
  if (!std::isfinite(o.current_value)) o.current_value = 0;
}

void TakeDefault(DescriptionOption& o) {
  o.current_text = Without(o.default_text, "\"%");
  o.current_value = static_cast<float>(std::atof(o.current_text.c_str()));
  if (!std::isfinite(o.current_value)) o.current_value = 0;
}

}  // namespace kv
