// favsvrs.dat: whatever a file holds, reading must not crash, and what the
// reader kept must write out to a file that reads back whole.
#include <string>

#include "browser/server_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  kv::ServerFileContents first = kv::ParseServerFile(text);
  std::string out = "{\r\n";
  for (auto& r : first.records) out += kv::FormatServerBlock(*r);
  out += "}\r\n";
  kv::ServerFileContents second = kv::ParseServerFile(out);
  if (second.result != kv::ServerFileResult::Ok || second.records.size() != first.records.size()) __builtin_trap();
  for (size_t i = 0; i < first.records.size(); ++i) {
    const kv::CServerInfo& a = *first.records[i];
    const kv::CServerInfo& b = *second.records[i];
    if (a.address != b.address || a.name != b.name || a.port != b.port || a.rules.size() != b.rules.size() ||
        a.players.size() != b.players.size() || b.kvversion.size() > kv::kKvVersionMax)
      __builtin_trap();
  }
  return 0;
}
