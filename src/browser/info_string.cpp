/*
 * Reads and edits backslash-separated key/value text by walking it pair by pair with NextPart,
 * which all the readers share. Setting a key removes its old pair and appends the new one at the
 * end, so a changed key moves behind the others.
 */
#include "browser/info_string.h"

#include <cctype>

#include "platform/text_util.h"

namespace kv {

namespace {

// Splits at the next backslash starting at pos; advances pos past it.
std::string_view NextPart(std::string_view info, size_t& pos) {
  // For "\map\foo" with pos 1 the part is "map" and pos becomes 5; the next call gives "foo" and
  // pos 8, the end. A call at the end returns an empty part, so a last key without a value reads
  // as "".
  size_t end = info.find('\\', pos);
  if (end == std::string_view::npos) end = info.size();
  std::string_view part = info.substr(pos, end - pos);
  pos = end < info.size() ? end + 1 : end;
  return part;
}

}  // namespace

std::string InfoValueForKey(std::string_view info, std::string_view key) {
  size_t pos = (!info.empty() && info[0] == '\\') ? 1 : 0;
  while (pos < info.size()) {
    std::string_view k = NextPart(info, pos).substr(0, kInfoLookupMax);
    std::string_view v = NextPart(info, pos).substr(0, kInfoLookupMax);
    if (k == key) return std::string(v);
  }
  return {};
}

void InfoValuesForKeys(std::string_view info, const std::string_view* keys, std::string_view* values, size_t count) {
  bool found[64] = {};
  // The found table has 64 places. Entries of values beyond that are not touched, not even
  // cleared.
  if (count > 64) count = 64;
  for (size_t i = 0; i < count; ++i) values[i] = {};
  size_t left = count;
  size_t pos = (!info.empty() && info[0] == '\\') ? 1 : 0;
  while (pos < info.size() && left > 0) {
    std::string_view k = NextPart(info, pos).substr(0, kInfoLookupMax);
    std::string_view v = NextPart(info, pos).substr(0, kInfoLookupMax);
    for (size_t i = 0; i < count; ++i) {
      // A key already found is passed over, so the first pair in the text wins. The scan ends
      // early once left reaches 0.
      if (found[i] || k != keys[i]) continue;
      found[i] = true;
      values[i] = v;
      --left;
      break;
    }
  }
}

void InfoRemoveKey(std::string& info, std::string_view key) {
  // The text is rebuilt aside because the parts point into info. Each kept pair gets a leading
  // backslash, even if the input lacked the first one.
  std::string out;
  std::string_view in = info;
  size_t pos = (!in.empty() && in[0] == '\\') ? 1 : 0;
  while (pos < in.size()) {
    std::string_view k = NextPart(in, pos);
    std::string_view v = NextPart(in, pos);
    if (k == key) continue;
    out += '\\';
    out += k;
    out += '\\';
    out += v;
  }
  info = std::move(out);
}

bool InfoSetValueForKey(std::string& info, std::string_view key, std::string_view value, size_t max_size) {
  if (!key.empty() && key[0] == '*') return false;
  auto bad = [](std::string_view s) {
    return s.find('\\') != std::string_view::npos || s.find('"') != std::string_view::npos || s.size() > kInfoPairMax;
  };
  // Refusals up to here leave info unchanged. From the removal on, a false result means the old
  // pair is gone.
  if (bad(key) || bad(value)) return false;
  InfoRemoveKey(info, key);
  if (value.empty()) return false;
  std::string pair = "\\" + std::string(key) + "\\" + std::string(value);
  // The length is taken before characters are dropped below, so the result can only be shorter
  // than what was tested.
  if (info.size() + pair.size() >= max_size) return false;
  const bool is_name = EqualNoCase(key, "name");
  const bool is_team = EqualNoCase(key, "team");
  for (char ch : pair) {
    auto c = static_cast<unsigned char>(ch);
    if (!is_name) {
      // Byte 0xE9 becomes 0x69, the letter i. A "name" value skips this and keeps its high bytes,
      // losing only codes up to 13.
      c &= 127;
      if (c < 32) continue;
    }
    if (c <= 13) continue;
    if (is_team) c = static_cast<unsigned char>(std::tolower(c));
    info += static_cast<char>(c);
  }
  return true;
}

}  // namespace kv
