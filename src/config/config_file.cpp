#include "config/config_file.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "content/file_system.h"
#include "content/path_resolve.h"
#include "platform/atomic_file.h"
#include "platform/text_util.h"
#include "base/launcher.h"

namespace kv {

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) < 33; }

// Bytes that never reach the file, as a table: each byte costs one look-up.
struct DroppedBytes {
  bool at[256];
};
constexpr DroppedBytes MakeDroppedBytes(bool word) {
  DroppedBytes set{};
  for (int c = 0; c < 256; ++c) set.at[c] = c == '"' || c < 32 || c == 127 || (word && (c == ' ' || c == ';'));
  return set;
}
// Text that goes between double quotes: no quote or control character.
constexpr DroppedBytes kDropFromQuoted = MakeDroppedBytes(false);
// A bare word: no blanks or command separators either.
constexpr DroppedBytes kDropFromWord = MakeDroppedBytes(true);

// Appends the bytes of `s` the set lets through, a run at a time; false when
// none was.
bool AppendKept(std::string& out, std::string_view s, const DroppedBytes& drop) {
  size_t before = out.size(), run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!drop.at[static_cast<unsigned char>(s[i])]) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
  return out.size() > before;
}

// The formatter writes straight into the output and takes a line back when
// one of its parts comes out empty, so no part needs a copy of its own.
// A listed key of one capital letter is written in lower case; unknown keys
// go back as they were.
void AppendBinding(std::string& out, const ParsedBinding& b, bool listed) {
  size_t line = out.size();
  out += "bind \"";
  size_t key = out.size();
  if (!AppendKept(out, b.key, kDropFromQuoted)) return out.resize(line);
  if (listed && out.size() - key == 1 && out[key] >= 'A' && out[key] <= 'Z') out[key] = AsciiLower(out[key]);
  out += "\" \"";
  if (!AppendKept(out, b.command, kDropFromQuoted)) return out.resize(line);
  out += "\"\n";
}

}  // namespace

std::optional<std::string_view> ConfigTokenizer::Next() {
  for (;;) {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    if (text_[pos_] == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      size_t nl = text_.find('\n', pos_);
      pos_ = nl == std::string_view::npos ? text_.size() : nl;
      continue;
    }
    break;
  }
  if (text_[pos_] == '"') {
    size_t end = text_.find_first_of("\"\n", pos_ + 1);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view tok = text_.substr(pos_ + 1, end - pos_ - 1);
    // A closing quote is consumed; a line end is left to separate tokens.
    pos_ = end < text_.size() && text_[end] == '"' ? end + 1 : end;
    return tok;
  }
  size_t start = pos_;
  while (pos_ < text_.size() && !IsSeparator(text_[pos_])) ++pos_;
  return text_.substr(start, pos_ - start);
}

bool IsPlaceholderKey(std::string_view name) { return name.empty() || name.substr(0, 4) == "<UNK"; }

int FindKeySlot(const KeyNames& names, std::string_view key) {
  for (int i = 0; i < kKeySlots; ++i)
    if (EqualNoCase(names[i], key) && !IsPlaceholderKey(names[i])) return i;
  return -1;
}

KeySlotIndex::KeySlotIndex(const KeyNames& names) {
  for (int i = 0; i < kKeySlots; ++i) {
    if (IsPlaceholderKey(names[i])) continue;
    sorted_.emplace_back(AsciiLowered(names[i]), i);
    longest_ = std::max(longest_, names[i].size());
  }
  // The first slot of a name wins, as in a walk down the list.
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                sorted_.end());
}

int KeySlotIndex::Find(std::string_view key) const {
  if (key.size() > longest_) return -1;
  std::string lowered = AsciiLowered(key);
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), lowered,
                             [](const auto& entry, const std::string& k) { return entry.first < k; });
  return it != sorted_.end() && it->first == lowered ? it->second : -1;
}

int KeySlotOf(const KeyNames& names, std::string_view key) {
  int slot = FindKeySlot(names, key);
  return slot < 0 ? 0 : slot;
}

namespace {
// `raw` as it will be written: a view of it when nothing is dropped (the
// common case costs no copy), else the kept bytes in `buf`.
std::string_view Cleaned(std::string_view raw, const DroppedBytes& drop, std::string& buf) {
  size_t i = 0;
  while (i < raw.size() && !drop.at[static_cast<unsigned char>(raw[i])]) ++i;
  if (i == raw.size()) return raw;
  buf.assign(raw.substr(0, i));
  AppendKept(buf, raw.substr(i), drop);
  return buf;
}
}  // namespace

// Every token is taken as it would be written back, and read for what that
// written line would mean: so a file the launcher writes reads back as the
// very same lines, and rewriting it with the same settings changes nothing.
ParsedConfig ParseConfigText(std::string_view text, const KeyNames& names) {
  ParsedConfig parsed;
  ConfigTokenizer tok(text);
  std::string word_buf, key_buf, value_buf;
  std::optional<KeySlotIndex> slots;  // made at the first binding
  while (auto t = tok.Next()) {
    std::string_view word = Cleaned(*t, kDropFromWord, word_buf);
    if (EqualNoCase(word, "unbindall")) continue;
    if (StartsWithNoCase(word, "bind")) {
      auto raw_key = tok.Next();
      if (!raw_key) break;
      std::string_view key = Cleaned(*raw_key, kDropFromQuoted, key_buf);
      std::string_view cmd = Cleaned(tok.Next().value_or(std::string_view()), kDropFromQuoted, value_buf);
      if (!slots) slots.emplace(names);
      int slot = slots->Find(key);
      if (slot < 0) {
        // Several unknown keys would all share one slot and only the last
        // would survive a rewrite: each keeps a line of its own instead.
        auto same = std::find_if(parsed.foreign.begin(), parsed.foreign.end(),
                                 [&](const ParsedBinding& f) { return EqualNoCase(f.key, key); });
        if (same == parsed.foreign.end()) same = parsed.foreign.insert(parsed.foreign.end(), {std::string(key), {}});
        same->command = cmd;
        continue;
      }
      ParsedBinding& b = parsed.binds[slot];
      b.key = key;
      b.command = cmd;
      continue;
    }
    if (!word.empty() && word[0] == '+') {
      parsed.plus.emplace_front(word);
      continue;
    }
    bool setinfo = EqualNoCase(word, "setinfo");
    if (setinfo) {
      auto name = tok.Next();
      if (!name) break;
      word = Cleaned(*name, kDropFromWord, word_buf);
    }
    std::string_view value = Cleaned(tok.Next().value_or(std::string_view()), kDropFromQuoted, value_buf);
    // Written out, such a name would start a comment and hide its line.
    if (word.substr(0, 2) == "//") continue;
    parsed.vars.push_front({std::string(word), std::string(value), setinfo});
  }
  return parsed;
}

std::string FormatConfigText(const ParsedConfig& parsed) {
  // One allocation for the whole text rather than one each time it doubles.
  size_t bound = 16;
  for (const auto& b : parsed.binds) bound += b.key.empty() ? 0 : b.key.size() + b.command.size() + 12;
  for (const auto& b : parsed.foreign) bound += b.key.size() + b.command.size() + 12;
  for (const auto& v : parsed.vars) bound += v.name.size() + v.value.size() + 12;
  for (const auto& p : parsed.plus) bound += p.size() + 1;
  std::string out;
  out.reserve(bound);
  out = "unbindall\n";
  for (const auto& b : parsed.binds)
    if (!b.key.empty() && !b.command.empty()) AppendBinding(out, b, true);  // most slots: nothing to write
  for (const auto& b : parsed.foreign) AppendBinding(out, b, false);
  for (const auto& v : parsed.vars) {
    size_t line = out.size();
    if (v.setinfo) out += "setinfo ";
    if (!AppendKept(out, v.name, kDropFromWord)) { out.resize(line); continue; }
    out += " \"";
    if (!AppendKept(out, v.value, kDropFromQuoted)) { out.resize(line); continue; }
    out += "\"\n";
  }
  for (const auto& p : parsed.plus)
    if (AppendKept(out, p, kDropFromWord)) out += '\n';
  return out;
}

ConfigVar& StoreConfigVar(ParsedConfig& parsed, std::string_view name, std::string_view value) {
  for (auto& v : parsed.vars) {
    if (EqualNoCase(v.name, name)) {
      if (v.value != value) v.value = std::string(value);
      return v;
    }
  }
  parsed.vars.push_front({std::string(name), std::string(value), false});
  return parsed.vars.front();
}

void RemovePlus(ParsedConfig& parsed, std::string_view cmd) {
  std::erase_if(parsed.plus, [cmd](const std::string& p) { return EqualNoCase(p, cmd); });
}

bool HasPlus(const ParsedConfig& parsed, std::string_view cmd) {
  for (const auto& p : parsed.plus)
    if (EqualNoCase(p, cmd)) return true;
  return false;
}

ConfigFileAccess ConfigFileIn(const std::filesystem::path& game_dir) {
  ConfigFileAccess io;
  io.write_path = game_dir / "config.cfg";
  io.read = [path = io.write_path](std::string& text) { return ReadWholeFile(path, text); };
  return io;
}

ConfigFileAccess CurrentConfigFile() {
  ConfigFileAccess io;
  // Game directory names may differ in case from the disk ("OPL" for opl).
  io.write_path = UserFilePath(Launcher().game_dir + "/config.cfg");
  io.read = [](std::string& text) {
    std::optional<std::string> file = LoadFile("config.cfg");
    if (!file) return false;
    text = std::move(*file);
    return true;
  };
  return io;
}

bool WriteConfigText(const ConfigFileAccess& io, std::string_view text) {
  std::string error;
  if (WriteFileAtomically(io.write_path, text, &error)) return true;
  std::fprintf(stderr, "Korvane: config file not saved: %s\n", error.c_str());
  return false;
}

bool WritesAsValue(std::string_view value) {
  for (char c : value)
    if (!kDropFromQuoted.at[static_cast<unsigned char>(c)]) return true;
  return false;
}

void RestoreFileOrder(ParsedConfig& parsed) {
  std::reverse(parsed.vars.begin(), parsed.vars.end());
  std::reverse(parsed.plus.begin(), parsed.plus.end());
}

bool ReadForRewrite(const ConfigFileAccess& io, std::string& text) {
  text.clear();
  if (io.read && io.read(text)) return true;
  text.clear();
  std::error_code ec;
  if (!std::filesystem::exists(io.write_path, ec) && !ec) return true;  // a new file
  std::fprintf(stderr, "Korvane: %s cannot be read; it is left as it is\n", io.write_path.c_str());
  return false;
}

bool SetConfigVariable(const ConfigFileAccess& io, const KeyNames& names, std::string_view name,
                       std::string_view value, bool setinfo) {
  std::string text;
  if (!ReadForRewrite(io, text)) return false;
  ParsedConfig parsed = ParseConfigText(text, names);
  StoreConfigVar(parsed, name, value).setinfo = setinfo;
  RestoreFileOrder(parsed);
  return WriteConfigText(io, FormatConfigText(parsed));
}

std::optional<std::string> GetConfigVariable(const ConfigFileAccess& io, const KeyNames& names,
                                             std::string_view name) {
  std::string text;
  if (!io.read || !io.read(text)) return std::nullopt;
  ParsedConfig parsed = ParseConfigText(text, names);
  for (const auto& v : parsed.vars)
    if (EqualNoCase(v.name, name)) return v.value;
  return std::nullopt;
}

}  // namespace kv
