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

// The cast matters where char is signed: bytes from 128 up would be negative there and split a
// UTF-8 name into pieces.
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

// The placeholder test keeps an empty key in the file from matching the first unnamed slot, whose
// name is empty too.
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

namespace {

// One line's commands as the engine splits them: true when the line is a
// single command (no ";" outside quotes, no carriage return before its end).
bool IsOneCommand(std::string_view body) {
  bool quoted = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') quoted = !quoted;
    else if (c == '\r' && body.find_first_not_of('\r', i) != std::string_view::npos) return false;
    else if (c == ';' && !quoted) return false;
    else if (!quoted && c == '/' && i + 1 < body.size() && body[i + 1] == '/') return true;  // a comment
  }
  return true;
}

void ClassifyLine(ConfigLine& line, std::optional<KeySlotIndex>& slots, const KeyNames& names) {
  std::string_view raw = line.raw;
  std::string_view body = raw.substr(0, raw.size() - (raw.ends_with('\n') ? 1 : 0));
  if (!IsOneCommand(body)) return;
  ConfigTokenizer tok(body);
  std::string_view words[4];
  size_t count = 0, after_last = 0;
  while (count < 4) {
    auto t = tok.Next();
    if (!t) break;
    words[count++] = *t;
    after_last = tok.pos();
  }
  if (count == 4 || count == 0) return;
  line.tail = after_last;
  std::string buf;
  std::string_view first = Cleaned(words[0], kDropFromWord, buf);
  if (count == 1) {
    if (EqualNoCase(first, "unbindall")) line.kind = ConfigLineKind::Unbindall;
    else if (first.size() > 1 && first[0] == '+' && first == words[0]) {
      line.kind = ConfigLineKind::Plus;
      line.name = first;
    }
    return;
  }
  if (EqualNoCase(first, "bind")) {
    if (count != 3) return;
    std::string key_buf, cmd_buf;
    std::string_view key = Cleaned(words[1], kDropFromQuoted, key_buf);
    std::string_view cmd = Cleaned(words[2], kDropFromQuoted, cmd_buf);
    if (!slots) slots.emplace(names);
    int slot = slots->Find(key);
    // A key the list does not know is the player's line, not the launcher's.
    if (slot < 0 || cmd.empty()) return;
    line.kind = ConfigLineKind::Bind;
    line.slot = slot;
    line.name = key;
    line.value = cmd;
    return;
  }
  bool setinfo = EqualNoCase(first, "setinfo");
  if (count != (setinfo ? 3u : 2u)) return;
  std::string name_buf, value_buf;
  std::string_view name = setinfo ? Cleaned(words[1], kDropFromWord, name_buf) : first;
  if (name.empty() || name[0] == '+' || name[0] == '-' || name.substr(0, 2) == "//" ||
      EqualNoCase(name, "bind") || EqualNoCase(name, "unbindall"))
    return;
  line.kind = ConfigLineKind::Var;
  line.name = name;
  line.value = Cleaned(words[setinfo ? 2 : 1], kDropFromQuoted, value_buf);
  line.setinfo = setinfo;
}

}  // namespace

// The file is kept as its lines: reading splits it at line ends and looks
// at each line alone, so a line of one or three words never shifts the
// meaning of the lines after it.
ParsedConfig ParseConfigText(std::string_view text, const KeyNames& names) {
  ParsedConfig parsed;
  std::optional<KeySlotIndex> slots;  // made at the first binding
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    ConfigLine& line = parsed.lines.emplace_back();
    line.raw = text.substr(pos, end - pos);
    ClassifyLine(line, slots, names);
    pos = end;
  }
  return parsed;
}

std::string FormatConfigText(const ParsedConfig& parsed) {
  size_t bound = 0;
  for (const auto& l : parsed.lines) bound += l.raw.size();
  std::string out;
  out.reserve(bound);
  for (const auto& l : parsed.lines) out += l.raw;
  return out;
}

std::string FormatBindLine(std::string_view key, std::string_view command, bool listed) {
  std::string out = "bind \"";
  size_t at = out.size();
  if (!AppendKept(out, key, kDropFromQuoted)) return {};
  if (listed && out.size() - at == 1 && out[at] >= 'A' && out[at] <= 'Z') out[at] = AsciiLower(out[at]);
  out += "\" \"";
  if (!AppendKept(out, command, kDropFromQuoted)) return {};
  out += '"';
  return out;
}

std::string FormatVarLine(std::string_view name, std::string_view value, bool setinfo) {
  std::string out = setinfo ? "setinfo " : "";
  if (!AppendKept(out, name, kDropFromWord)) return {};
  // Written out, such a name would start a comment and hide its line.
  if (out.compare(setinfo ? 8 : 0, 2, "//") == 0) return {};
  out += " \"";
  if (!AppendKept(out, value, kDropFromQuoted)) return {};
  out += '"';
  return out;
}

void ReplaceLine(ConfigLine& line, std::string_view content) {
  std::string tail = line.raw.substr(std::min(line.tail, line.raw.size()));
  if (tail.empty()) tail = "\n";
  line.raw.assign(content);
  line.tail = line.raw.size();
  line.raw += tail;
}

void InsertLines(ParsedConfig& parsed, size_t at, std::vector<std::string> lines) {
  if (lines.empty()) return;
  at = std::min(at, parsed.lines.size());
  // New lines end as the line before them does (a file kept in CR LF stays so).
  const char* end = at > 0 && parsed.lines[at - 1].raw.ends_with("\r\n") ? "\r\n" : "\n";
  if (at > 0 && !parsed.lines[at - 1].raw.ends_with('\n')) parsed.lines[at - 1].raw += '\n';
  std::vector<ConfigLine> made(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    made[i].raw = std::move(lines[i]);
    made[i].tail = made[i].raw.size();
    made[i].raw += end;
  }
  parsed.lines.insert(parsed.lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(made.begin()),
                      std::make_move_iterator(made.end()));
}

size_t NewVariablePlace(const ParsedConfig& parsed) {
  for (size_t i = parsed.lines.size(); i-- > 0;)
    if (parsed.lines[i].kind == ConfigLineKind::Var) return i + 1;
  return parsed.lines.size();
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
  if (WriteFileAtomically(io.write_path, text, &error)) {
    NoteSaved(io.write_path);
    return true;
  }
  NoteSaveFailed(io.write_path, error);
  return false;
}

bool WritesAsValue(std::string_view value) {
  for (char c : value)
    if (!kDropFromQuoted.at[static_cast<unsigned char>(c)]) return true;
  return false;
}

bool ReadForRewrite(const ConfigFileAccess& io, std::string& text) {
  text.clear();
  if (io.read && io.read(text)) return true;
  text.clear();
  std::error_code ec;
  if (!std::filesystem::exists(io.write_path, ec) && !ec) return true;  // a new file
  NoteSaveFailed(io.write_path, "the file cannot be read, so it is left as it is");
  return false;
}

bool SetConfigVariable(const ConfigFileAccess& io, const KeyNames& names, std::string_view name,
                       std::string_view value, bool setinfo) {
  std::string text;
  if (!ReadForRewrite(io, text)) return false;
  ParsedConfig parsed = ParseConfigText(text, names);
  std::string line = FormatVarLine(name, value, setinfo);
  ConfigLine* last = nullptr;
  for (auto& l : parsed.lines)
    if (l.kind == ConfigLineKind::Var && EqualNoCase(l.name, name)) last = &l;
  if (last && (last->value != value || last->setinfo != setinfo)) {
    if (line.empty()) return false;
    ReplaceLine(*last, line);
  } else if (!last) {
    if (line.empty()) return false;
    InsertLines(parsed, NewVariablePlace(parsed), {line});
  }
  return WriteConfigText(io, FormatConfigText(parsed));
}

std::optional<std::string> GetConfigVariable(const ConfigFileAccess& io, const KeyNames& names,
                                             std::string_view name) {
  std::string text;
  if (!io.read || !io.read(text)) return std::nullopt;
  ParsedConfig parsed = ParseConfigText(text, names);
  for (auto it = parsed.lines.rbegin(); it != parsed.lines.rend(); ++it)
    if (it->kind == ConfigLineKind::Var && EqualNoCase(it->name, name)) return it->value;
  return std::nullopt;
}

}  // namespace kv
