// Multi-column ordering of server records. One sort key list for the process;
// each list control loads its saved order into it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

class CServerInfo;

inline constexpr size_t kMaxSortKeys = 14;

// Signed column numbers, most significant first (negative: descending).
std::vector<int>& SortKeys();

// <0, 0, >0. Ties go to the lower serial number.
int CompareServers(const CServerInfo& a, const CServerInfo& b);

// Header click: column = header index + 1.
void MakeColumnPrimary(int column);

// "7;-6;" form.
std::string SortKeysToText();
void SortKeysFromText(std::string_view text);
// "Net Sort Order" / "LAN Sort Order" in the "Settings" section.
void LoadSortOrder(std::string_view value_name);
void SaveSortOrder(std::string_view value_name);

// Sorts pointers with CompareServers.
void SortServers(std::vector<CServerInfo*>& list);

// A list's records in sorted order, each with the values it was placed by:
// one record whose values changed is moved to its new place by a binary
// search against the values the others were placed with, not by sorting
// the list again.
class ServerOrder {
 public:
  // Sorts `list` by the sort key list (as SortServers) and keeps the order.
  void Sort(std::vector<CServerInfo*>& list);
  void Clear();
  // The order was made under the present sort key list.
  bool Current() const;
  size_t size() const { return items_.size(); }
  CServerInfo* at(size_t i) const { return items_[i].s; }
  // The record's index, found by the values it was placed with; -1 when it
  // is not in the order.
  long Find(const CServerInfo* s);
  void Erase(size_t index);
  // Takes the record's values now and puts it in its place: the index.
  size_t Insert(CServerInfo* s);
  // The record at `index` takes its values now and moves to its place: the
  // index it ends at (as Erase and Insert, moving only what lies between).
  size_t Move(size_t index);
  // A header click: sorts `rows` (a list's rows, which may have moved,
  // come or gone since the last sort) under the present keys. Their values
  // are read in the order the last sort was given the records (a list's
  // order, in which they mostly lie in memory) rather than the rows' order,
  // which goes all over the heap: a wait for memory per record. When the
  // click only put a column first, the rows' own order is kept among its
  // equals (see SortRowsByFirstKey). `from`: per place of the result, the
  // row the record is in. Returns the result.
  std::vector<CServerInfo*> SortRows(const std::vector<CServerInfo*>& rows, std::vector<uint32_t>* from);
  // Per place of the last sort's result, the index the record had in the
  // list given to it.
  const std::vector<uint32_t>& sorted_from() const { return perm_; }
  // The records' players as they were placed (the totals line).
  long long players() const { return players_; }

 private:
  static constexpr size_t kInline = 4;
  struct Item {
    CServerInfo* s;
    uint32_t first : 28;  // index of its first value
    // Bit i: slot i ends a text that runs past its bytes in `key` (only
    // then are its values looked at when the keys are equal).
    uint32_t long_text : 4;
    int players;
    // The first keys as integers in the sort's direction (see Slot), held
    // in the item itself: most comparisons end here without the values.
    uint64_t key[kInline];
  };
  struct Value {
    double number;
    // A text's first eight folded bytes, big-endian, so most comparisons of
    // a text column are one of integers; the rest of the text settles ties.
    uint64_t prefix;
    uint32_t at, len;  // the folded text in folded_
  };
  // Where an item's integer keys come from: key `key`'s value, or for a
  // text its eight bytes from 8 x `chunk`; `last`: the text's last slot.
  struct Slot {
    uint8_t key, chunk;
    bool last;
  };
  // `row_of`: for a header click, the row each record of `list` stands in
  // (the rows in the last sort's order).
  void Sort(std::vector<CServerInfo*>& list, const std::vector<uint32_t>* row_of);
  // The items, put in the rows' order, ordered by the first key alone,
  // then checked (a full sort mends what the check finds); false, with
  // nothing done, when that key cannot be counted.
  bool SortRowsByFirstKey(const std::vector<uint32_t>& row_of);
  void Gather(const CServerInfo& s, size_t first);
  void PlanSlots();
  Item Rebuild(CServerInfo* s, size_t first) const;
  bool Less(const Item& a, const Item& b) const;
  bool LessInFull(const Item& a, const Item& b) const;
  // The first `placed` items are in last time's order, the rest are new.
  void SortNearlySorted(size_t placed);
  // Puts the items in the last sort's order, the records that were not in
  // it at the end: how many were; 0 when too many were not.
  size_t StartFromLastOrder();
  void Compact();
  // The record's values now, as a new item (its old values stay behind).
  Item Take(CServerInfo* s);
  std::string_view Text(const Value& v) const { return std::string_view(folded_).substr(v.at, v.len); }

  std::vector<int> keys_;
  std::vector<char> is_text_;
  std::vector<Slot> slots_;
  // Per key and eight-byte part c: texts longer than 8 x c (the last sort's).
  std::vector<size_t> longer_;
  size_t covered_ = 0;  // keys with slots; the rest are compared by value
  std::vector<Item> items_;
  std::vector<Value> values_;
  std::string folded_;
  // The part of folded_ in use: the rest is kept from earlier sorts, so a
  // sort writes its texts once instead of clearing the space first.
  size_t folded_used_ = 0;
  // The last sort's input and, per place of its result, the input index
  // (the same records again are put in that order without a look-up).
  std::vector<CServerInfo*> input_;
  std::vector<uint32_t> perm_;
  std::vector<CServerInfo*> sorted_;  // the last sort's result
  std::vector<Item> run_, misfits_;  // scratch
  std::vector<uint32_t> places_;  // open addressing: indexes of records
  std::vector<uint32_t> placed_, place_of_;
  long long players_ = 0;
  // Where each record's values start; made on the first Find after a sort.
  std::unordered_map<const CServerInfo*, uint32_t> first_of_;
  bool mapped_ = false;
};

}  // namespace kv
