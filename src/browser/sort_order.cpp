#include "browser/sort_order.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "browser/server_info.h"
#include "platform/settings_store.h"

namespace kv {

namespace {

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int Text(const std::string& a, const std::string& b) { return Sign(strcasecmp(a.c_str(), b.c_str())); }

// Ascending comparison for one column.
int Column(int column, const CServerInfo& a, const CServerInfo& b) {
  switch (column) {
    case 1: return Sign(int{a.favorite} - int{b.favorite});
    case 2: return Sign(int{a.password} - int{b.password});
    case 3: return Sign(int{a.secure} - int{b.secure});
    case 4: return Sign((unsigned char)a.svtype - (unsigned char)b.svtype);
    case 5: return Sign((unsigned char)a.svos - (unsigned char)b.svos);
    case 7: {
      // Unmeasured (0) sorts after every measured round trip.
      const bool za = a.svping == 0.0, zb = b.svping == 0.0;
      if (za || zb) return Sign(int{za} - int{zb});
      return a.svping < b.svping ? -1 : a.svping > b.svping ? 1 : 0;
    }
    case 8: return Text(a.map, b.map);
    case 9: return Text(a.game, b.game);
    case 10:
    case 11: return Sign((long long)a.currentplayers - b.currentplayers);
    case 12: return Sign(int{b.proxy} - int{a.proxy});
    default: return Text(a.name, b.name);
  }
}

}  // namespace

std::vector<int>& SortKeys() {
  static std::vector<int> keys{1};
  return keys;
}

int CompareServers(const CServerInfo& a, const CServerInfo& b) {
  for (int key : SortKeys()) {
    if (key == 0) break;
    int r = Column(std::abs(key), a, b);
    if (r != 0) return key < 0 ? -r : r;
  }
  return a.serial < b.serial ? -1 : a.serial > b.serial ? 1 : 0;
}

void MakeColumnPrimary(int column) {
  auto& keys = SortKeys();
  const int first = keys.empty() ? 1 : keys.front();
  const int key = (first == column || first == -column) ? -first : column;
  std::erase_if(keys, [&](int k) { return std::abs(k) == std::abs(key); });
  if (keys.size() < kMaxSortKeys) keys.insert(keys.begin(), key);
}

std::string SortKeysToText() {
  std::string out;
  for (int k : SortKeys()) out += std::to_string(k) + ";";
  return out;
}

void SortKeysFromText(std::string_view text) {
  auto& keys = SortKeys();
  keys.clear();
  size_t pos = 0;
  while (pos < text.size() && keys.size() < kMaxSortKeys) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string part(text.substr(pos, end - pos));
    long v = std::strtol(part.c_str(), nullptr, 10);
    keys.push_back(static_cast<int>(std::clamp(v, -1000L, 1000L)));
    pos = end + 1;
  }
}

void LoadSortOrder(std::string_view value_name) { SortKeysFromText(ReadSettingText("Settings", value_name, "1;")); }

void SaveSortOrder(std::string_view value_name) { WriteSettingText("Settings", value_name, SortKeysToText()); }

void SortServers(std::vector<CServerInfo*>& list) {
  std::sort(list.begin(), list.end(), [](const CServerInfo* a, const CServerInfo* b) { return CompareServers(*a, *b) < 0; });
}

}  // namespace kv
