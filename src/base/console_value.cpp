/*
 * Filters text for quoted console values; unwanted bytes are skipped before the length check, so
 * only kept ones count.
 */
#include "base/console_value.h"

namespace kv {

std::string CleanServerText(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '"' || c == ';') continue;
    if (out.size() >= kServerTextMax) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace kv
