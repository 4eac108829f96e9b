// config.cfg: parse, and the record's read-modify-write. Whatever the input:
// the parsed lines format back to the same bytes; the rewrite keeps every
// line the record does not own, in order; and writing the same record over
// it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_record.h"
#include "platform/text_util.h"

namespace {

std::vector<std::string> NotOwned(const kv::ParsedConfig& p) {
  std::vector<std::string> out;
  for (const kv::ConfigLine& l : p.lines) {
    bool owned = l.kind == kv::ConfigLineKind::Bind || (l.kind == kv::ConfigLineKind::Var && kv::IsRecordOption(l.name)) ||
                 (l.kind == kv::ConfigLineKind::Plus && (kv::EqualNoCase(l.name, "+mlook") || kv::EqualNoCase(l.name, "+jlook")));
    if (owned) continue;
    std::string raw = l.raw;
    if (!raw.ends_with('\n')) raw += '\n';
    out.push_back(std::move(raw));
  }
  return out;
}

}  // namespace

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
  if (kv::FormatConfigText(parsed) != text) __builtin_trap();
  std::vector<std::string> kept = NotOwned(parsed);
  kv::ConfigRecord rec;
  kv::ApplyConfigFile(rec, parsed);
  rec.name.assign(text.substr(0, 64));
  rec.keys[32].binding.assign(text.substr(text.size() / 2, 16));
  std::string rewritten = kv::RewriteConfigText(rec, names, std::move(parsed));
  if (kv::RewriteConfigText(rec, names, rewritten) != rewritten) __builtin_trap();
  kv::ParsedConfig again = kv::ParseConfigText(rewritten, names);
  if (text.empty()) kept.insert(kept.begin(), "unbindall\n");
  if (NotOwned(again) != kept) __builtin_trap();
  return 0;
}
