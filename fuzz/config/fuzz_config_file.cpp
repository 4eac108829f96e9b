// config.cfg: parse, and the record's read-modify-write (which formats). Whatever the
// input, the written text must parse back to lines with balanced quotes, and
// writing the same record over it again must change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "config/config_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kv::KeyNames names = [] {
    kv::KeyNames n;
    n[9] = "TAB";
    n[32] = "SPACE";
    n[65] = "X";
    n[200] = "MOUSE1";
    return n;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::ParsedConfig parsed = kv::ParseConfigText(text, names);
  kv::ConfigRecord rec;
  kv::ApplyConfigFile(rec, parsed);
  rec.name.assign(text.substr(0, 64));
  std::string rewritten = kv::RewriteConfigText(rec, names, std::move(parsed));
  if (kv::RewriteConfigText(rec, names, rewritten) != rewritten) __builtin_trap();
  size_t quotes = 0;
  for (char c : rewritten) {
    if (c == '"') ++quotes;
    if (c == '\n' && quotes % 2) __builtin_trap();
    if (static_cast<unsigned char>(c) < 32 && c != '\n') __builtin_trap();
  }
  return 0;
}
