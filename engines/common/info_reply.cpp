/*
 * Builds the info query, checks that a datagram is its reply, and looks up single values in the
 * backslash-separated string such a reply carries.
 */
#include "info_reply.h"

#include <cstring>
#include <strings.h>

namespace kv::eng {

std::string InfoRequest() {
  static const char kRequest[] = "\xFF\xFF\xFF\xFFinfostring\n";
  // sizeof counts the literal's terminator, so 4 + 11 + 1 = 16 bytes go out.
  return std::string(kRequest, sizeof kRequest);  // with its zero byte
}

bool ParseInfoReply(const uint8_t* data, size_t size, std::string& info) {
  static const char kTag[] = "infostringresponse";
  info.clear();
  if (!data || size < 4 || std::memcmp(data, "\xFF\xFF\xFF\xFF", 4) != 0) return false;
  size_t at = 4;
  const void* nul = std::memchr(data + at, 0, size - at);
  if (!nul) return false;
  size_t tag_len = static_cast<const uint8_t*>(nul) - (data + at);
  if (tag_len != sizeof kTag - 1 || strncasecmp(reinterpret_cast<const char*>(data + at), kTag, tag_len) != 0)
    return false;
  at += tag_len + 1;
  // The info string needs no NUL of its own: the end of the datagram or 2047 characters also end
  // it.
  size_t end = at;
  while (end < size && data[end] != 0 && end - at < 2047) ++end;
  info.assign(reinterpret_cast<const char*>(data + at), end - at);
  return !info.empty();
}

// The first match wins. In "\name\Bob\map\q1" the key "map" matches on the second round, with i =
// 10. A last key with no backslash after it yields "".
std::string InfoValue(std::string_view info, std::string_view key) {
  size_t i = 0;
  if (!info.empty() && info[0] == '\\') i = 1;
  while (i <= info.size()) {
    size_t key_end = info.find('\\', i);
    if (key_end == std::string_view::npos) return {};
    size_t value_end = info.find('\\', key_end + 1);
    if (value_end == std::string_view::npos) value_end = info.size();
    std::string_view k = info.substr(i, key_end - i), v = info.substr(key_end + 1, value_end - key_end - 1);
    if (k.size() <= 511 && k == key) return std::string(v.substr(0, 511));
    i = value_end + 1;
  }
  return {};
}

}  // namespace kv::eng
