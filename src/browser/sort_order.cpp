#include "browser/sort_order.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "browser/server_info.h"
#include "platform/settings_store.h"
#include "platform/text_util.h"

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

namespace {

// One record's values for the sort keys, worked out once per sort so that
// the comparisons of a large list neither switch on columns nor fold case.
struct Decorated {
  CServerInfo* s;
  size_t first;  // index of its first value
  // The first keys as integers in the sort's direction, held in the item
  // itself: most comparisons end here without touching the values.
  static constexpr size_t kInline = 4;
  uint64_t key[kInline];
};

// A number as an integer of the same order (-0 taken as 0).
uint64_t OrderedBits(double d) {
  d += 0.0;
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b >> 63 ? ~b : b | (uint64_t{1} << 63);
}

struct KeyValue {
  double number = 0;
  // A text's first eight folded bytes, big-endian, so most comparisons of a
  // text column are one of integers; the rest of the text settles ties.
  uint64_t prefix = 0;
  std::string_view text;
};

uint64_t PrefixOf(std::string_view t) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
  return v;
}

bool TextColumn(int column) { return column == 6 || column == 8 || column == 9 || column < 1 || column > 12; }

double NumberOf(int column, const CServerInfo& s) {
  switch (column) {
    case 1: return s.favorite;
    case 2: return s.password;
    case 3: return s.secure;
    case 4: return (unsigned char)s.svtype;
    case 5: return (unsigned char)s.svos;
    case 7: return s.svping == 0.0 ? HUGE_VAL : s.svping;
    case 10:
    case 11: return s.currentplayers;
    case 12: return !s.proxy;
    default: return 0;
  }
}

const std::string& TextOf(int column, const CServerInfo& s) {
  return column == 8 ? s.map : column == 9 ? s.game : s.name;
}

}  // namespace

void SortServers(std::vector<CServerInfo*>& list) {
  std::vector<int> keys;
  for (int k : SortKeys()) {
    if (k == 0) break;
    keys.push_back(k);
  }
  const size_t n = keys.size();
  std::vector<char> is_text(n);
  for (size_t j = 0; j < n; ++j) is_text[j] = TextColumn(std::abs(keys[j]));
  // Folded texts live in one buffer; views are taken once it stops growing.
  // The scratch space is kept between sorts: a list redrawn again and again
  // does not fault in fresh pages each time.
  thread_local std::string folded;
  thread_local std::vector<std::pair<size_t, size_t>> spans;
  thread_local std::vector<KeyValue> values;
  thread_local std::vector<Decorated> items;
  folded.clear();
  spans.assign(list.size() * n, {});
  values.assign(list.size() * n, {});
  items.assign(list.size(), {});
  for (size_t i = 0; i < list.size(); ++i) {
    // The records lie all over the heap: asking for the ones a few steps
    // ahead (and their texts) hides most of the wait for memory.
    if (i + 16 < list.size()) {
      const CServerInfo* ahead = list[i + 16];
      __builtin_prefetch(&ahead->name);
      __builtin_prefetch(&ahead->map);
      __builtin_prefetch(&ahead->svping);
    }
    if (i + 8 < list.size()) {
      __builtin_prefetch(list[i + 8]->name.data());
      __builtin_prefetch(list[i + 8]->map.data());
    }
    items[i] = {list[i], i * n, {}};
    for (size_t j = 0; j < n; ++j) {
      const int column = std::abs(keys[j]);
      if (is_text[j]) {
        const std::string& t = TextOf(column, *list[i]);
        // strcasecmp stops at a zero byte.
        const size_t len = std::min(t.size(), std::strlen(t.c_str()));
        const size_t at = folded.size();
        spans[i * n + j] = {at, len};
        folded.resize(at + len);
        for (size_t c = 0; c < len; ++c) folded[at + c] = AsciiLower(t[c]);
      } else {
        values[i * n + j].number = NumberOf(column, *list[i]);
      }
    }
  }
  for (size_t i = 0; i < list.size() * n; ++i) {
    const size_t j = i % n;
    if (is_text[j]) {
      values[i].text = std::string_view(folded).substr(spans[i].first, spans[i].second);
      values[i].prefix = PrefixOf(values[i].text);
    }
    if (j < Decorated::kInline) {
      const uint64_t k = is_text[j] ? values[i].prefix : OrderedBits(values[i].number);
      items[i / n].key[j] = keys[j] < 0 ? ~k : k;
    }
  }
  std::sort(items.begin(), items.end(), [&](const Decorated& a, const Decorated& b) {
    const size_t inline_keys = std::min(n, Decorated::kInline);
    for (size_t j = 0; j < inline_keys; ++j) {
      if (a.key[j] != b.key[j]) return a.key[j] < b.key[j];
      if (!is_text[j]) continue;
      // Equal first eight bytes: the rest of a longer text decides.
      const std::string_view x = values[a.first + j].text, y = values[b.first + j].text;
      if (x.size() <= 8 && y.size() <= 8) continue;
      const int c = x.compare(y);
      if (c != 0) return keys[j] < 0 ? c > 0 : c < 0;
    }
    for (size_t j = inline_keys; j < n; ++j) {
      const KeyValue& x = values[a.first + j];
      const KeyValue& y = values[b.first + j];
      int r = 0;
      if (is_text[j]) {
        if (x.prefix != y.prefix) {
          r = x.prefix < y.prefix ? -1 : 1;
        } else if (x.text.size() > 8 || y.text.size() > 8) {
          const int c = x.text.compare(y.text);
          r = c < 0 ? -1 : c > 0 ? 1 : 0;
        } else {
          // Equal prefixes of short texts: equal unless one is a prefix of
          // the other with zero bytes (none: a text stops at its first zero).
          r = x.text.size() < y.text.size() ? -1 : x.text.size() > y.text.size() ? 1 : 0;
        }
      } else {
        r = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
      }
      if (r != 0) return (keys[j] < 0 ? -r : r) < 0;
    }
    return a.s->serial < b.s->serial;
  });
  for (size_t i = 0; i < items.size(); ++i) list[i] = items[i].s;
}

}  // namespace kv
