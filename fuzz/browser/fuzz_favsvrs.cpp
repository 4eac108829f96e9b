// favsvrs.dat. Two checks on every input:
// - as a file: reading must not crash, and what the reader kept must write
//   out to a file that reads back whole, every field as it was saved;
// - as bytes a server sent: records whose texts (name, map, rules, player
//   names) are cut from the input must save and load back equal, and none
//   may hide the record written after it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/server_file.h"

namespace {

void Trap(bool failed) {
  if (failed) __builtin_trap();
}

// The records saved as one file.
std::string Format(std::vector<std::unique_ptr<kv::CServerInfo>>& records) {
  for (size_t i = 0; i + 1 < records.size(); ++i) records[i]->next = records[i + 1].get();
  std::string file = kv::FormatServerFile(records.empty() ? nullptr : records[0].get());
  for (auto& r : records) r->next = nullptr;
  return file;
}

// Saves the records as one file and reads it back.
kv::ServerFileContents RoundTrip(std::vector<std::unique_ptr<kv::CServerInfo>>& records) {
  return kv::ParseServerFile(Format(records));
}

void FromFile(std::string_view text) {
  kv::ServerFileContents first = kv::ParseServerFile(text);
  const std::string saved = Format(first.records);
  kv::ServerFileContents second = kv::ParseServerFile(saved);
  Trap(second.result != kv::ServerFileResult::Ok || second.records.size() != first.records.size());
  // Every field read back as saved: two more saves (reading flips the order
  // of the rules) give the same bytes.
  const std::string again = Format(second.records);
  kv::ServerFileContents third = kv::ParseServerFile(again);
  Trap(Format(third.records) != saved);
  for (size_t i = 0; i < first.records.size(); ++i) {
    const kv::CServerInfo& a = *first.records[i];
    const kv::CServerInfo& b = *second.records[i];
    Trap(a.address != b.address || a.name != b.name || a.port != b.port || a.rules.size() != b.rules.size() ||
         a.players.size() != b.players.size() || b.kvversion.size() > kv::kKvVersionMax);
  }
}

void FromNetwork(std::string_view bytes) {
  // Texts as a reply carries them: zero-terminated pieces.
  std::vector<std::string> texts;
  size_t pos = 0;
  while (pos <= bytes.size() && texts.size() < 64) {
    size_t end = bytes.find('\0', pos);
    if (end == std::string_view::npos) end = bytes.size();
    texts.emplace_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  size_t at = 0;
  auto next = [&]() -> const std::string& { return texts[at++ % texts.size()]; };
  std::vector<std::unique_ptr<kv::CServerInfo>> records;
  records.push_back(std::make_unique<kv::CServerInfo>("127.0.0.1", 27015));
  kv::CServerInfo& r = *records[0];
  r.name = next();
  r.map = next();
  r.game = next();
  r.dir = next();
  r.SetKvVersion(next());
  r.svtype = next().empty() ? '\0' : texts[(at - 1) % texts.size()][0];
  for (size_t k = 0; k + 2 < texts.size() && k < 16; k += 2) r.AddRule(next(), next());
  r.fullmax = 2;
  r.AllocatePlayers(2);
  r.players[0] = std::make_unique<kv::CPlayerInfo>();
  r.players[0]->name = next();
  records.push_back(std::make_unique<kv::CServerInfo>("127.0.0.2", 27016));
  records[1]->name = "after";
  records[1]->favorite = true;

  kv::ServerFileContents back = RoundTrip(records);
  Trap(back.result != kv::ServerFileResult::Ok || back.records.size() != 2);
  const kv::CServerInfo& b = *back.records[0];
  Trap(b.name != r.name || b.map != r.map || b.game != r.game || b.dir != r.dir || b.kvversion != r.kvversion ||
       b.svtype != r.svtype || b.rules.size() != r.rules.size() || b.players.size() != 2 || !b.players[0] ||
       b.players[0]->name != r.players[0]->name);
  for (size_t k = 0; k < r.rules.size(); ++k) {
    const kv::RuleEntry& want = r.rules[r.rules.size() - 1 - k];  // order flips on reading
    Trap(b.rules[k].key != want.key || b.rules[k].value != want.value);
  }
  Trap(back.records[1]->address != "127.0.0.2" || back.records[1]->name != "after" || !back.records[1]->favorite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FromFile(text);
  FromNetwork(text);
  return 0;
}
