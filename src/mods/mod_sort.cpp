/*
 * Orders mod records by a list of signed column numbers, and parses, formats and edits that list.
 * The first key decides, and a later one matters only while those before it tie. Parsing admits a
 * column once, whatever its sign, and clicking keeps that so.
 */
#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "mods/mod_registry.h"

namespace kv {

namespace {

constexpr size_t kMaxSortKeys = 14;
constexpr const char* kColumnKeys[] = {"", "type", "game", "version", "size", "rating", "installed", "servers", "players"};

}  // namespace

int CompareMods(const ModRecord* a, const ModRecord* b, const std::vector<int>& keys) {
  static const std::vector<int> kDefaultKeys{1};
  for (int k : keys.empty() ? kDefaultKeys : keys) {
    int col = k < 0 ? -k : k;
    if (col < 1 || col > 8) continue;
    const char* va = ModFind(a, kColumnKeys[col]);
    const char* vb = ModFind(b, kColumnKeys[col]);
    // Swapping before the null test turns the place of missing values round too: they come first
    // in ascending order and last in descending order.
    if (k < 0) std::swap(va, vb);
    int d;
    if (!va || !vb) {
      d = (va ? 1 : 0) - (vb ? 1 : 0);
    } else if (col <= 2) {
      d = strcasecmp(va, vb);
    } else {
      // Full value, so "1.5" and "1.9" sort apart.
      double x = std::strtod(va, nullptr), y = std::strtod(vb, nullptr);
      d = x < y ? -1 : (y < x ? 1 : 0);
    }
    if (d != 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

std::vector<int> ParseModSortOrder(std::string_view text) {
  std::vector<int> keys;
  size_t pos = 0;
  while (pos < text.size() && keys.size() < kMaxSortKeys) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(pos, end - pos));
    pos = end + 1;
    char* stop = nullptr;
    long k = std::strtol(word.c_str(), &stop, 10);
    // The range is tested on the long, before it is narrowed to int. "3;-3;9;x;2;" gives {3, 2}:
    // -3 repeats column 3, 9 is out of range and "x" has no digits.
    if (stop == word.c_str() || k == 0 || k < -8 || k > 8) continue;
    int col = static_cast<int>(k < 0 ? -k : k);
    if (std::any_of(keys.begin(), keys.end(), [col](int x) { return x == col || x == -col; })) continue;
    keys.push_back(static_cast<int>(k));
  }
  return keys;
}

std::string FormatModSortOrder(const std::vector<int>& keys) {
  std::string out;
  for (int k : keys) out += std::to_string(k) + ";";
  return out;
}

void ClickModSortColumn(std::vector<int>& keys, int column) {
  if (column < 1 || column > 8) return;
  // An empty list already sorts by type ascending, so that key is made explicit first. A click on
  // column 1 then gives {-1}, and a click on column 3 gives {3, 1}.
  if (keys.empty()) keys.push_back(1);
  if (keys.front() == column || keys.front() == -column) {
    keys.front() = -keys.front();
    return;
  }
  std::erase_if(keys, [column](int k) { return k == column || k == -column; });
  keys.insert(keys.begin(), column);
  if (keys.size() > kMaxSortKeys) keys.resize(kMaxSortKeys);
}

}  // namespace kv
