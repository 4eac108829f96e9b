#include "browser/sort_order.h"

#include <strings.h>

#include <algorithm>
#include <bit>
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
      // With a unmeasured and b at 0.05 this gives 1, so a goes last. Two unmeasured records tie
      // and the next key decides. A descending key flips the sign, which puts the unmeasured ones
      // first.
      if (za || zb) return Sign(int{za} - int{zb});
      return a.svping < b.svping ? -1 : a.svping > b.svping ? 1 : 0;
    }
    case 8: return Text(a.map, b.map);
    case 9: return Text(a.game, b.game);
    case 10:
    // Widened before subtracting, so that the difference cannot overflow an int.
    case 11: return Sign((long long)a.currentplayers - b.currentplayers);
    // Operands are swapped on purpose: ascending order puts proxies first, while the flags above
    // put set ones last.
    case 12: return Sign(int{b.proxy} - int{a.proxy});
    // Column 6 lands here, as does a number that is no known column.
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
    // A 0 ends the list early; it can come from stored text without digits, which strtol reads as
    // 0.
    if (key == 0) break;
    int r = Column(std::abs(key), a, b);
    if (r != 0) return key < 0 ? -r : r;
  }
  return a.serial < b.serial ? -1 : a.serial > b.serial ? 1 : 0;
}

void MakeColumnPrimary(int column) {
  auto& keys = SortKeys();
  const int first = keys.empty() ? 1 : keys.front();
  // With keys 7;-6; a click on column 7 gives -7;-6; and a click on column 6 gives 6;7; because
  // only the leading column toggles. A column brought to the front starts ascending.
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
    // The last piece counts even without its closing semicolon.
    if (end == std::string_view::npos) end = text.size();
    std::string part(text.substr(pos, end - pos));
    long v = std::strtol(part.c_str(), nullptr, 10);
    // The clamp keeps the number within int, so std::abs on a key is well defined.
    keys.push_back(static_cast<int>(std::clamp(v, -1000L, 1000L)));
    pos = end + 1;
  }
}

void LoadSortOrder(std::string_view value_name) { SortKeysFromText(ReadSettingText("Settings", value_name, "1;")); }

void SaveSortOrder(std::string_view value_name) { WriteSettingText("Settings", value_name, SortKeysToText()); }

namespace {

// A number as an integer of the same order (-0 taken as 0).
uint64_t OrderedBits(double d) {
  d += 0.0;
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b >> 63 ? ~b : b | (uint64_t{1} << 63);
}

uint64_t PrefixOf(std::string_view t) {
  if (t.size() >= 8) {
    uint64_t v;
    std::memcpy(&v, t.data(), 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < t.size(); ++i) v |= uint64_t{static_cast<unsigned char>(t[i])} << (56 - 8 * i);
  return v;
}

// 0x80 in each zero byte of x, and maybe in bytes above the lowest zero
// (where a borrow runs on), never below it: read in little-endian order,
// the lowest marked byte is the first zero.
uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  return (x - kOnes) & ~x & (0x80 * kOnes);
}

// AsciiLower on eight bytes at once: 'A'..'Z' (bytes below 0x80 only) get
// their 0x20 bit; no sum carries into the next byte.
uint64_t FoldEight(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t low = x & (0x7F * kOnes);
  const uint64_t from_a = low + (0x80 - 'A') * kOnes;      // 0x80 set: 'A' or above
  const uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;  // 0x80 set: above 'Z'
  const uint64_t upper = from_a & ~past_z & ~x & (0x80 * kOnes);
  return x | upper >> 2;
}

// Must pick the same columns that Column compares as text, including its fallback to the name.
bool TextColumn(int column) { return column == 6 || column == 8 || column == 9 || column < 1 || column > 12; }

double NumberOf(int column, const CServerInfo& s) {
  switch (column) {
    case 1: return s.favorite;
    case 2: return s.password;
    case 3: return s.secure;
    case 4: return (unsigned char)s.svtype;
    case 5: return (unsigned char)s.svos;
    // Infinity keeps unmeasured records behind measured ones and equal to each other.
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

// `now` is `before` with one column put first (the others in their order,
// that column's old place, either way, left out).
bool FirstKeyPutBefore(const std::vector<int>& now, const std::vector<int>& before) {
  if (now.empty() || before.empty()) return false;
  std::vector<int> rest = before;
  std::erase_if(rest, [&](int k) { return std::abs(k) == std::abs(now.front()); });
  return std::equal(now.begin() + 1, now.end(), rest.begin(), rest.end());
}

std::vector<int> ActiveKeys() {
  std::vector<int> keys;
  for (int k : SortKeys()) {
    if (k == 0) break;
    keys.push_back(k);
  }
  return keys;
}

size_t PlaceHome(const CServerInfo* p, size_t size) {
  const int bits = std::countr_zero(size);
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// A table of open addressing from a record's address to its index in
// `records` (a map of nodes costs more than the sort it saves). Indexes
// only, four bytes each: the table stays in the nearer caches.
void BuildPlaces(std::vector<uint32_t>& table, const std::vector<CServerInfo*>& records) {
  size_t size = 16;
  while (size < 2 * records.size()) size *= 2;
  table.assign(size, UINT32_MAX);
  for (uint32_t r = 0; r < records.size(); ++r) {
    size_t h = PlaceHome(records[r], size);
    while (table[h] != UINT32_MAX) h = (h + 1) & (size - 1);
    table[h] = r;
  }
}

// The index of `s` in the records the table was built from, or UINT32_MAX.
uint32_t FindPlace(const std::vector<uint32_t>& table, const std::vector<CServerInfo*>& records,
                   const CServerInfo* s) {
  size_t h = PlaceHome(s, table.size());
  while (table[h] != UINT32_MAX && records[table[h]] != s) h = (h + 1) & (table.size() - 1);
  return table[h];
}

}  // namespace

void SortServers(std::vector<CServerInfo*>& list) {
  // The scratch space is kept between sorts: a list sorted again and again
  // does not fault in fresh pages each time.
  thread_local ServerOrder order;
  order.Sort(list);
}

void ServerOrder::Gather(const CServerInfo& s, size_t first) {
  const size_t n = keys_.size();
  for (size_t j = 0; j < n; ++j) {
    const int column = std::abs(keys_[j]);
    Value& v = values_[first + j];
    if (is_text_[j]) {
      const std::string& t = TextOf(column, s);
      const char* src = t.data();
      const size_t size = t.size(), at = folded_used_;
      // Eight bytes of room past the text: whole words are written.
      if (folded_.size() < at + size + 8) folded_.resize(std::max(2 * folded_.size(), at + size + 4096));
      // Through plain pointers: a store of a char could change the string's
      // own fields as far as the compiler knows, and it would read them again.
      char* dst = folded_.data() + at;
      // Folded eight bytes at a time, up to the first zero byte (where
      // strcasecmp stops), found in the same pass.
      size_t len = 0;
      bool stopped = false;
      for (; std::endian::native == std::endian::little && len + 8 <= size; len += 8) {
        uint64_t eight;
        std::memcpy(&eight, src + len, 8);
        const uint64_t folded = FoldEight(eight);
        std::memcpy(dst + len, &folded, 8);
        if (const uint64_t zero = ZeroBytes(eight)) {
          len += size_t(std::countr_zero(zero)) / 8;
          stopped = true;
          break;
        }
      }
      for (; !stopped && len < size && src[len] != '\0'; ++len) dst[len] = AsciiLower(src[len]);
      folded_used_ = at + len;
      v = {0.0, 0, uint32_t(at), uint32_t(len)};
      v.prefix = PrefixOf(Text(v));
      for (size_t c = 1; c < kInline; ++c) longer_[j * kInline + c] += len > 8 * c;
    } else {
      v = {NumberOf(column, s), 0, 0, 0};
    }
  }
}

void ServerOrder::PlanSlots() {
  const size_t n = keys_.size();
  covered_ = std::min(n, kInline);
  std::vector<size_t> chunks(covered_, 1);
  // Slots the keys leave free hold further eight-byte parts of the texts
  // that most often run past the parts they have, so that ties on a common
  // beginning ("Server 1...") are settled inside the items too.
  for (size_t spare = kInline - covered_; spare > 0; --spare) {
    size_t best = covered_, most = 0;
    for (size_t j = 0; j < covered_; ++j) {
      if (!is_text_[j]) continue;
      const size_t longer = chunks[j] < kInline ? longer_[j * kInline + chunks[j]] : 0;
      if (longer > most) most = longer, best = j;
    }
    if (best == covered_) break;
    ++chunks[best];
  }
  slots_.clear();
  for (size_t j = 0; j < covered_; ++j)
    for (size_t c = 0; c < chunks[j]; ++c) slots_.push_back({uint8_t(j), uint8_t(c), c + 1 == chunks[j]});
}

ServerOrder::Item ServerOrder::Rebuild(CServerInfo* s, size_t first) const {
  Item item{s, uint32_t(first), 0, 0, {}};
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot slot = slots_[i];
    const Value& v = values_[first + slot.key];
    uint64_t k;
    if (is_text_[slot.key]) {
      const std::string_view t = Text(v);
      k = slot.chunk == 0 ? v.prefix : PrefixOf(t.substr(std::min(t.size(), size_t{8} * slot.chunk)));
      if (slot.last && v.len > 8u * (slot.chunk + 1u)) item.long_text |= 1u << i;
    } else {
      k = OrderedBits(v.number);
    }
    item.key[i] = keys_[slot.key] < 0 ? ~k : k;
  }
  return item;
}

bool ServerOrder::Less(const Item& a, const Item& b) const {
  // The first slot the two differ in, found without a branch per slot (a
  // sort from scratch guesses those wrong half the time); slots past the
  // used ones are 0 in every item. Equal slots before it that end a longer
  // text, or no slot differing, are left to the full comparison.
  static_assert(kInline == 4);
  const unsigned differ = unsigned(a.key[0] != b.key[0]) | unsigned(a.key[1] != b.key[1]) << 1 |
                          unsigned(a.key[2] != b.key[2]) << 2 | unsigned(a.key[3] != b.key[3]) << 3;
  if (differ != 0) {
    const int first = std::countr_zero(differ);
    if (!((a.long_text | b.long_text) & ((1u << first) - 1))) return a.key[first] < b.key[first];
  }
  return LessInFull(a, b);
}

bool ServerOrder::LessInFull(const Item& a, const Item& b) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (a.key[i] != b.key[i]) return a.key[i] < b.key[i];
    // Equal so far: the rest of a longer text decides.
    if (!((a.long_text | b.long_text) >> i & 1u)) continue;
    const size_t j = slots_[i].key;
    const int c = Text(values_[a.first + j]).compare(Text(values_[b.first + j]));
    if (c != 0) return keys_[j] < 0 ? c > 0 : c < 0;
  }
  const size_t n = keys_.size();
  for (size_t j = covered_; j < n; ++j) {
    const Value& x = values_[a.first + j];
    const Value& y = values_[b.first + j];
    int r = 0;
    if (is_text_[j]) {
      if (x.prefix != y.prefix) {
        r = x.prefix < y.prefix ? -1 : 1;
      } else if (x.len > 8 || y.len > 8) {
        const int c = Text(x).compare(Text(y));
        r = c < 0 ? -1 : c > 0 ? 1 : 0;
      } else {
        // Equal prefixes of short texts: equal unless one is a prefix of
        // the other with zero bytes (none: a text stops at its first zero).
        r = x.len < y.len ? -1 : x.len > y.len ? 1 : 0;
      }
    } else {
      r = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
    }
    if (r != 0) return (keys_[j] < 0 ? -r : r) < 0;
  }
  return a.s->serial < b.s->serial;
}

void ServerOrder::Sort(std::vector<CServerInfo*>& list) { Sort(list, nullptr); }

void ServerOrder::Sort(std::vector<CServerInfo*>& list, const std::vector<uint32_t>* row_of) {
  std::vector<int> keys = ActiveKeys();
  // An order made under other keys is no start for this one.
  const bool same_keys = keys == keys_;
  // A header click puts one column first and keeps the others in their
  // order: the rows, sorted by the old keys, are then sorted by the new
  // first key alone if it keeps equals in their order.
  const bool first_put_before = row_of && FirstKeyPutBefore(keys, keys_);
  keys_ = std::move(keys);
  const size_t n = keys_.size();
  is_text_.resize(n);
  for (size_t j = 0; j < n; ++j) is_text_[j] = TextColumn(std::abs(keys_[j]));
  folded_used_ = 0;
  // Every value is written by the gathering below.
  values_.resize(list.size() * n);
  items_.resize(list.size());
  first_of_.clear();
  mapped_ = false;
  players_ = 0;
  longer_.assign(n * kInline, 0);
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
    Gather(*list[i], i * n);
    // Under the same keys the items are made at once, by last time's plan
    // of their slots, while their values are still in the nearest cache.
    // With no keys there are no values: `first` holds the input index.
    if (same_keys) items_[i] = Rebuild(list[i], n > 0 ? i * n : i);
    items_[i].players = list[i]->currentplayers;
    players_ += items_[i].players;
  }
  const std::vector<Slot> planned = same_keys ? slots_ : std::vector<Slot>();
  PlanSlots();
  // Made again when this time's texts ask for another plan (or the keys
  // are new). The records are not read again: by now most have left the cache.
  if (!same_keys || !std::equal(planned.begin(), planned.end(), slots_.begin(), slots_.end(),
                                [](const Slot& a, const Slot& b) {
                                  return a.key == b.key && a.chunk == b.chunk && a.last == b.last;
                                }))
    for (size_t i = 0; i < list.size(); ++i) {
      const int players = items_[i].players;
      items_[i] = Rebuild(list[i], n > 0 ? i * n : i);
      items_[i].players = players;
    }
  // The same records as last time are taken in last time's order: a list
  // drawn again after a few changes is then nearly sorted.
  const bool again = same_keys && perm_.size() == list.size() && list == input_;
  if (again) {
    run_.resize(items_.size());
    for (size_t k = 0; k < perm_.size(); ++k) run_[k] = items_[perm_[k]];
    items_.swap(run_);
    SortNearlySorted(items_.size());
  } else if (const size_t placed = same_keys ? StartFromLastOrder() : 0; placed > 0) {
    SortNearlySorted(placed);
  } else if (!first_put_before || !SortRowsByFirstKey(*row_of)) {
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) { return Less(a, b); });
  }
  input_ = list;
  perm_.resize(items_.size());
  for (size_t k = 0; k < perm_.size(); ++k) perm_[k] = n > 0 ? items_[k].first / uint32_t(n) : items_[k].first;
  for (size_t i = 0; i < items_.size(); ++i) list[i] = items_[i].s;
  sorted_ = list;
}

std::vector<CServerInfo*> ServerOrder::SortRows(const std::vector<CServerInfo*>& rows, std::vector<uint32_t>* from) {
  std::vector<CServerInfo*> list;
  std::vector<uint32_t> row_of;
  list.reserve(rows.size());
  row_of.reserve(rows.size());
  if (rows == sorted_ && perm_.size() == rows.size() && input_.size() == rows.size()) {
    // Nothing moved since: the places say where each record came from.
    row_of.resize(rows.size());
    for (uint32_t k = 0; k < perm_.size(); ++k) row_of[perm_[k]] = k;
    list = input_;
  } else {
    // Found by address: the rows still given last time in that order, then
    // the others (rows that came since) in the rows' order.
    BuildPlaces(places_, rows);
    std::vector<char> taken(rows.size());
    for (CServerInfo* s : input_) {
      const uint32_t row = FindPlace(places_, rows, s);
      if (row == UINT32_MAX || taken[row]) continue;
      taken[row] = 1;
      list.push_back(s);
      row_of.push_back(row);
    }
    for (uint32_t row = 0; row < rows.size(); ++row)
      if (!taken[row]) {
        list.push_back(rows[row]);
        row_of.push_back(row);
      }
  }
  Sort(list, &row_of);
  from->resize(perm_.size());
  for (size_t k = 0; k < perm_.size(); ++k) (*from)[k] = row_of[perm_[k]];
  return list;
}

bool ServerOrder::SortRowsByFirstKey(const std::vector<uint32_t>& row_of) {
  // Only a first key of one slot and few values: the rows are then put in
  // its order by counting, equals kept in the order they stand.
  constexpr size_t kMostValues = 64;
  if (slots_.empty() || slots_[0].key != 0 || (slots_.size() > 1 && slots_[1].key == 0) ||
      row_of.size() != items_.size())
    return false;
  // The first key alone: its slot, then the rest of a longer text.
  auto first_less = [this](const Item& a, const Item& b) {
    if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
    if (!((a.long_text | b.long_text) & 1u)) return false;
    const int c = Text(values_[a.first]).compare(Text(values_[b.first]));
    return keys_[0] < 0 ? c > 0 : c < 0;
  };
  std::vector<Item> values;
  for (const Item& item : items_) {
    const auto at = std::lower_bound(values.begin(), values.end(), item, first_less);
    if (at != values.end() && !first_less(item, *at)) continue;
    if (values.size() == kMostValues) return false;
    values.insert(at, item);
  }
  // Each row once, or the rows' order says nothing.
  std::vector<char> seen(items_.size());
  for (uint32_t row : row_of) {
    if (row >= seen.size() || seen[row]) return false;
    seen[row] = 1;
  }
  run_.resize(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) run_[row_of[i]] = items_[i];
  std::vector<size_t> start(values.size() + 1);
  auto bucket = [&](const Item& item) {
    return size_t(std::lower_bound(values.begin(), values.end(), item, first_less) - values.begin());
  };
  for (const Item& item : run_) ++start[bucket(item) + 1];
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  for (const Item& item : run_) items_[start[bucket(item)]++] = item;
  // The rows stood in the old keys' order as far as the list knew; a
  // record changed behind its back shows here, and a full sort mends it.
  auto less = [this](const Item& a, const Item& b) { return Less(a, b); };
  if (!std::is_sorted(items_.begin(), items_.end(), less)) std::sort(items_.begin(), items_.end(), less);
  return true;
}

size_t ServerOrder::StartFromLastOrder() {
  const size_t old = input_.size();
  if (old == 0 || perm_.size() != old) return 0;
  place_of_.resize(old);
  for (uint32_t k = 0; k < old; ++k) place_of_[perm_[k]] = k;
  placed_.assign(old, UINT32_MAX);
  misfits_.clear();
  bool table = false;
  size_t next = 0;
  for (const Item& item : items_) {
    // Both lists are in the list's order: a record shown last time is
    // mostly the next one it was given, or a few further on (past the ones
    // hidden since). Only the others are looked up by address.
    uint32_t from = UINT32_MAX;
    for (size_t q = next; q < old && q < next + 8; ++q)
      if (input_[q] == item.s) {
        from = uint32_t(q);
        break;
      }
    if (from == UINT32_MAX) {
      if (!table) BuildPlaces(places_, input_);
      table = true;
      from = FindPlace(places_, input_, item.s);
    }
    if (from != UINT32_MAX && placed_[place_of_[from]] == UINT32_MAX) {
      placed_[place_of_[from]] = uint32_t(&item - items_.data());
      next = from + 1;
      continue;
    }
    misfits_.push_back(item);
    // Mostly records not shown last time: a sort of its own is cheaper.
    if (misfits_.size() > items_.size() / 8 + 16) return 0;
  }
  // Last time's order, the newcomers after it (where most are set aside).
  run_.clear();
  for (uint32_t i : placed_)
    if (i != UINT32_MAX) run_.push_back(items_[i]);
  const size_t placed = run_.size();
  run_.insert(run_.end(), misfits_.begin(), misfits_.end());
  items_.swap(run_);
  return placed;
}

void ServerOrder::SortNearlySorted(size_t placed) {
  auto less = [this](const Item& a, const Item& b) { return Less(a, b); };
  // Most often nothing moved at all: the newcomers (after a filter change)
  // are sorted on their own and merged in from the end, so the kept run is
  // neither copied nor compared again.
  const auto mid = items_.begin() + long(std::min(placed, items_.size()));
  if (std::is_sorted(items_.begin(), mid, less)) {
    if (mid == items_.end()) return;
    misfits_.assign(mid, items_.end());
    std::sort(misfits_.begin(), misfits_.end(), less);
    size_t run = size_t(mid - items_.begin()), next = misfits_.size(), out = items_.size();
    while (next > 0) {
      // On equal items the kept one stays first, as std::merge would have it.
      if (run > 0 && Less(misfits_[next - 1], items_[run - 1])) items_[--out] = items_[--run];
      else items_[--out] = misfits_[--next];
    }
    return;
  }
  // One pass keeps a sorted run and sets aside what breaks it (a record
  // that jumped ahead is set aside itself, not all that follow it); the
  // few set aside are sorted and merged back. Comparisons of items mostly
  // in order are ones the processor guesses right.
  run_.clear();
  misfits_.clear();
  for (const Item& item : items_) {
    if (run_.empty() || !Less(item, run_.back())) {
      run_.push_back(item);
    } else if (run_.size() >= 2 && !Less(item, run_[run_.size() - 2])) {
      misfits_.push_back(run_.back());
      run_.back() = item;
    } else {
      misfits_.push_back(item);
    }
    if (misfits_.size() > items_.size() / 8 + 16) {
      std::sort(items_.begin(), items_.end(), less);
      return;
    }
  }
  std::sort(misfits_.begin(), misfits_.end(), less);
  std::merge(run_.begin(), run_.end(), misfits_.begin(), misfits_.end(), items_.begin(), less);
}

void ServerOrder::Clear() {
  items_.clear();
  values_.clear();
  folded_.clear();
  folded_used_ = 0;
  first_of_.clear();
  mapped_ = false;
  players_ = 0;
}

bool ServerOrder::Current() const { return keys_ == ActiveKeys(); }

long ServerOrder::Find(const CServerInfo* s) {
  if (!mapped_) {
    first_of_.reserve(items_.size());
    for (const Item& item : items_) first_of_[item.s] = item.first;
    mapped_ = true;
  }
  auto it = first_of_.find(s);
  if (it == first_of_.end()) return -1;
  const Item probe = Rebuild(const_cast<CServerInfo*>(s), it->second);
  auto less = [this](const Item& a, const Item& b) { return Less(a, b); };
  // Records of one serial (made by hand) compare equal: the run of equals
  // is walked for this one.
  for (auto at = std::lower_bound(items_.begin(), items_.end(), probe, less);
       at != items_.end() && !Less(probe, *at); ++at)
    if (at->s == s) return long(at - items_.begin());
  return -1;
}

void ServerOrder::Erase(size_t index) {
  if (index >= items_.size()) return;
  players_ -= items_[index].players;
  if (mapped_) first_of_.erase(items_[index].s);
  items_.erase(items_.begin() + long(index));
}

void ServerOrder::Compact() {
  std::vector<Value> values;
  std::string folded;
  values.reserve(items_.size() * keys_.size());
  for (Item& item : items_) {
    const size_t first = values.size();
    for (size_t j = 0; j < keys_.size(); ++j) {
      Value v = values_[item.first + j];
      if (is_text_[j]) {
        const size_t at = folded.size();
        folded.append(Text(v));
        v.at = uint32_t(at);
      }
      values.push_back(v);
    }
    item.first = uint32_t(first);
  }
  values_ = std::move(values);
  folded_ = std::move(folded);
  folded_used_ = folded_.size();
  first_of_.clear();
  mapped_ = false;
}

ServerOrder::Item ServerOrder::Take(CServerInfo* s) {
  // Moved records leave their old values behind: a long run of moves
  // without a sort is kept to a few times the list.
  if (values_.size() > 4 * (items_.size() + 64) * std::max<size_t>(keys_.size(), 1)) Compact();
  const size_t first = values_.size();
  values_.resize(first + keys_.size());
  Gather(*s, first);
  Item item = Rebuild(s, first);
  item.players = s->currentplayers;
  players_ += item.players;
  if (mapped_) first_of_[s] = uint32_t(first);
  return item;
}

size_t ServerOrder::Insert(CServerInfo* s) {
  const Item item = Take(s);
  auto at = std::upper_bound(items_.begin(), items_.end(), item,
                             [this](const Item& a, const Item& b) { return Less(a, b); });
  const size_t index = size_t(at - items_.begin());
  items_.insert(at, item);
  return index;
}

size_t ServerOrder::Move(size_t index) {
  if (index >= items_.size()) return index;
  players_ -= items_[index].players;
  const Item item = Take(items_[index].s);
  auto less = [this](const Item& a, const Item& b) { return Less(a, b); };
  const auto at = items_.begin() + long(index);
  size_t to = index;
  if (index > 0 && Less(item, items_[index - 1])) {
    to = size_t(std::upper_bound(items_.begin(), at, item, less) - items_.begin());
    std::move_backward(items_.begin() + long(to), at, at + 1);
  } else if (index + 1 < items_.size() && Less(items_[index + 1], item)) {
    to = size_t(std::upper_bound(at + 1, items_.end(), item, less) - items_.begin()) - 1;
    std::move(at + 1, items_.begin() + long(to) + 1, at);
  }
  items_[to] = item;
  return to;
}

}  // namespace kv
