/*
 * Stores a mod as a chain of key and value texts that the record owns, and links records into
 * lists. ModSet is the one way pairs are added or changed, and the lookups build on ModFind, which
 * ignores case. New pairs go to the front, so a chain runs from newest to oldest, and code that
 * copies pairs has to walk it backwards to keep the order.
 */
#include <cstdlib>
#include <cstring>

#include "mods/mod_registry.h"
#include "platform/text_util.h"

namespace kv {

namespace {

// A view need not end in a zero byte, so one is added. The copy must be released with delete[].
char* Dup(std::string_view s) {
  char* p = new char[s.size() + 1];
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Every record starts with these keys, in this order.
constexpr const char* kDefaults[][2] = {
    {"game", ""},        {"gamedir", ""},  {"type", ""},         {"installed", "0"},
    {"newversion", "0"}, {"svonly", "1"},  {"cldll", "0"},       {"url_dl", ""},
    {"url_info", ""},    {"date", ""},     {"startmap", "c0a0"}, {"trainmap", "t0a0"},
    {"mpentity", "info_player_deathmatch"}, {"version", "0"},   {"size", "0"},
    {"rating", "0"},     {"uniqueid", "0"}, {"requests", "0"},
};

}  // namespace

ModRecord* NewModRecord() {
  ModRecord* rec = new ModRecord{nullptr, nullptr};
  for (const auto& d : kDefaults) ModSet(rec, d[0], d[1]);
  return rec;
}

// Keys the source lacks keep their defaults, and a null source gives a record of defaults alone.
ModRecord* CopyModRecord(const ModRecord* src) {
  ModRecord* rec = NewModRecord();
  if (!src) return rec;
  // Oldest pair first so the copy keeps the source's newest-first order.
  std::vector<const ModPair*> pairs;
  for (const ModPair* p = src->pairs; p; p = p->next) pairs.push_back(p);
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) ModSet(rec, (*it)->key, (*it)->value);
  return rec;
}

// Does not follow rec->next: whoever frees a record in a list must save or relink its successor
// first.
void FreeModRecord(ModRecord* rec) {
  if (!rec) return;
  for (ModPair* p = rec->pairs; p;) {
    ModPair* next = p->next;
    delete[] p->key;
    delete[] p->value;
    delete p;
    p = next;
  }
  delete rec;
}

void ModSet(ModRecord* rec, std::string_view key, std::string_view value) {
  if (!rec) return;
  // The texts are read back as C strings: a zero byte would end them early anyway.
  if (size_t nul = key.find('\0'); nul != std::string_view::npos) key = key.substr(0, nul);
  if (size_t nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
  for (ModPair* p = rec->pairs; p; p = p->next) {
    if (EqualNoCase(p->key, key)) {
      // The copy comes before the delete because value may point into the old text.
      char* v = Dup(value);
      delete[] p->value;
      p->value = v;
      return;
    }
  }
  rec->pairs = new ModPair{Dup(key), Dup(value), rec->pairs};
}

// The pointer is the record's own text and goes stale when that key is set again or the record is
// freed. nullptr means absent, which differs from "".
const char* ModFind(const ModRecord* rec, std::string_view key) {
  if (!rec) return nullptr;
  for (const ModPair* p = rec->pairs; p; p = p->next)
    if (EqualNoCase(p->key, key)) return p->value;
  return nullptr;
}

std::string ModValue(const ModRecord* rec, std::string_view key) {
  const char* v = ModFind(rec, key);
  return v ? std::string(v) : std::string();
}

// Reads leading digits only: "12abc" gives 12, "1.9" gives 1, and an absent key gives 0.
long ModNumber(const ModRecord* rec, std::string_view key) {
  const char* v = ModFind(rec, key);
  if (!v) return 0;
  return std::strtol(v, nullptr, 10);  // out of range: held at LONG_MIN / LONG_MAX
}

ModRecord* FindMod(ModRecord* list, std::string_view dir) {
  for (ModRecord* r = list; r; r = r->next) {
    const char* d = ModFind(r, "gamedir");
    if (d && EqualNoCase(d, dir)) return r;
  }
  return nullptr;
}

void FreeModList(ModRecord* list) {
  while (list) {
    ModRecord* next = list->next;
    FreeModRecord(list);
    list = next;
  }
}

}  // namespace kv
