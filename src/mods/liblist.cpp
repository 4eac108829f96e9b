/*
 * Turns the text of a mod's description into a ModRecord: each key and value pair goes in through
 * ModSet, then the installed flag and the upper-cased folder name follow.
 */
#include <cctype>

#include "content/token.h"
#include "mods/mod_registry.h"
#include "platform/text_util.h"

namespace kv {

namespace {
bool IsGameDll(const std::string& key) { return EqualNoCase(key, "gamedll"); }
}  // namespace

ModRecord* ParseLiblist(std::string_view text, std::string_view dir_name) {
  CToken tok(text);
  tok.SetQuotedMode(true);
  tok.SetCommentMode(true);
  ModRecord* rec = NewModRecord();
  bool has_gamedll = false;
  for (;;) {
    const size_t before = tok.Cursor();
    std::string key = tok.NextToken();
    if (key.empty() && tok.AtEnd()) break;
    // A key with nothing after it (a cut file) gets an empty value.
    std::string value = tok.NextToken();
    if (!key.empty()) {
      ModSet(rec, key, value);
      has_gamedll = has_gamedll || IsGameDll(key);
    }
    // Stops the loop if two NextToken calls consumed nothing, which would otherwise repeat without
    // end.
    if (tok.Cursor() == before) break;
  }
  // Text without a gamedll key describes no mod here, so its record is freed and the caller gets
  // null.
  if (!has_gamedll) {
    FreeModRecord(rec);
    return nullptr;
  }
  ModSet(rec, "installed", "1");
  std::string dir(dir_name);
  for (char& c : dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ModSet(rec, "gamedir", dir);
  return rec;
}

}  // namespace kv
