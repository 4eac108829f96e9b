// The stored sort history of a list (a settings value, so anything may be in it).
#include "ui/list_ctrl.h"

#include <cerrno>
#include <cstdlib>

namespace kv {

std::vector<int> ParseSortHistory(std::string_view text) {
  std::vector<int> keys;
  size_t pos = 0;
  while (pos < text.size() && int(keys.size()) < CODListCtrl::kMaxSortKeys) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(pos, end - pos));
    pos = end + 1;
    errno = 0;
    char* stop = nullptr;
    long v = std::strtol(word.c_str(), &stop, 10);
    // Only column numbers count: an empty, garbled or absurd word is skipped.
    if (stop == word.c_str() || errno != 0 || v == 0 || v > 1000 || v < -1000) continue;
    keys.push_back(int(v));
  }
  return keys;
}

std::string FormatSortHistory(const std::vector<int>& keys) {
  std::string out;
  for (int k : keys) out += std::to_string(k) + ";";
  return out;
}

}  // namespace kv
