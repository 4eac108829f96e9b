/*
 * Sorts the text of a config script into key bindings, variables and "+" commands, and writes such
 * lists out again as a script. ParseConfigText draws tokens from a ConfigTokenizer;
 * FormatConfigText cleans and quotes what it writes. Since parsing pushes variables and "+"
 * commands to the front, one parse and format turns their order round, and a search from the front
 * meets the file's last line first. A change to the file goes through ReadForRewrite, then parse,
 * edit, format and WriteConfigText, so that an unreadable file is not overwritten.
 */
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

// Text that goes between double quotes.
std::string QuotedSafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || u < 32 || u == 127) continue;
    out += c;
  }
  return out;
}

// A bare word: no blanks, quotes or command separators.
std::string WordSafe(std::string_view s) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == ';' || u < 33 || u == 127) continue;
    out += c;
  }
  return out;
}

void AppendLine(std::string& out, std::initializer_list<std::string_view> parts) {
  for (auto p : parts) out.append(p);
  out += '\n';
}

}  // namespace

std::optional<std::string> ConfigTokenizer::Next() {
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
    std::string tok(text_.substr(pos_ + 1, end - pos_ - 1));
    // A closing quote is consumed; a line end is left to separate tokens.
    pos_ = end < text_.size() && text_[end] == '"' ? end + 1 : end;
    return tok;
  }
  // A bare word ends only at a separator, so "//" or a quote inside it stays part of it: a//b is
  // one token.
  size_t start = pos_;
  while (pos_ < text_.size() && !IsSeparator(text_[pos_])) ++pos_;
  return std::string(text_.substr(start, pos_ - start));
}

bool IsPlaceholderKey(std::string_view name) { return name.empty() || name.substr(0, 4) == "<UNK"; }

// The placeholder test keeps an empty key in the file from matching the first unnamed slot, whose
// name is empty too.
int FindKeySlot(const KeyNames& names, std::string_view key) {
  for (int i = 0; i < kKeySlots; ++i)
    if (EqualNoCase(names[i], key) && !IsPlaceholderKey(names[i])) return i;
  return -1;
}

int KeySlotOf(const KeyNames& names, std::string_view key) {
  int slot = FindKeySlot(names, key);
  return slot < 0 ? 0 : slot;
}

ParsedConfig ParseConfigText(std::string_view text, const KeyNames& names) {
  ParsedConfig parsed;
  ConfigTokenizer tok(text);
  while (auto t = tok.Next()) {
    // Dropped because FormatConfigText writes its own; kept as a variable it would also take the
    // following token as its value.
    if (EqualNoCase(*t, "unbindall")) continue;
    if (t->size() >= 4 && EqualNoCase(std::string_view(*t).substr(0, 4), "bind")) {
      auto key = tok.Next();
      if (!key) break;
      auto cmd = tok.Next();
      int slot = FindKeySlot(names, *key);
      if (slot < 0) {
        // Several unknown keys would all share one slot and only the last
        // would survive a rewrite: each keeps a line of its own instead.
        auto same = std::find_if(parsed.foreign.begin(), parsed.foreign.end(),
                                 [&](const ParsedBinding& f) { return EqualNoCase(f.key, *key); });
        if (same == parsed.foreign.end()) same = parsed.foreign.insert(parsed.foreign.end(), {*key, {}});
        same->command = cmd.value_or("");
        continue;
      }
      // A later line for the same slot replaces the earlier one, command and spelling of the key
      // alike.
      ParsedBinding& b = parsed.binds[slot];
      b.key = *key;
      b.command = cmd.value_or("");
      continue;
    }
    // An empty quoted token can reach this test, where index 0 of an empty std::string reads as a
    // null character; it goes on as a variable without a name, which FormatConfigText leaves out.
    if ((*t)[0] == '+') {
      parsed.plus.push_front(*t);
      continue;
    }
    if (EqualNoCase(*t, "setinfo")) {
      auto name = tok.Next();
      if (!name) break;
      auto value = tok.Next();
      parsed.vars.push_front({*name, value.value_or(""), true});
      continue;
    }
    auto value = tok.Next();
    // With volume 0.5 and later volume 0.8, the 0.8 entry ends up in front, where a search finds
    // it first.
    parsed.vars.push_front({*t, value.value_or(""), false});
  }
  return parsed;
}

std::string FormatConfigText(const ParsedConfig& parsed) {
  // Keys without a line below thus end up unbound when the script runs, which is how clearing a
  // binding takes effect.
  std::string out = "unbindall\n";
  for (const auto& b : parsed.binds) {
    if (b.key.empty() || b.command.empty()) continue;  // most slots: nothing to clean
    std::string key = QuotedSafe(b.key);
    std::string cmd = QuotedSafe(b.command);
    // Checked again because cleaning can empty a text, for instance a command made of nothing but
    // quotes.
    if (key.empty() || cmd.empty()) continue;
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') key[0] = AsciiLower(key[0]);
    AppendLine(out, {"bind \"", key, "\" \"", cmd, "\""});
  }
  for (const auto& b : parsed.foreign) {
    std::string key = QuotedSafe(b.key);
    std::string cmd = QuotedSafe(b.command);
    if (!key.empty() && !cmd.empty()) AppendLine(out, {"bind \"", key, "\" \"", cmd, "\""});
  }
  for (const auto& v : parsed.vars) {
    std::string name = WordSafe(v.name);
    std::string value = QuotedSafe(v.value);
    if (name.empty() || value.empty()) continue;
    AppendLine(out, {v.setinfo ? "setinfo " : "", name, " \"", value, "\""});
  }
  for (const auto& p : parsed.plus) {
    std::string cmd = WordSafe(p);
    if (!cmd.empty()) AppendLine(out, {cmd});
  }
  return out;
}

// An existing entry keeps its setinfo flag and a new one starts without it; SetConfigVariable sets
// the flag through the returned reference, which points into parsed.vars.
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
  io.write_path = ResolvePath(Launcher().game_dir + "/config.cfg");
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

namespace {
// Writing a parsed list front-first reverses the file's order; a single
// read-change-write turns the lists round first so the file keeps its order.
void RestoreFileOrder(ParsedConfig& parsed) {
  // Bindings need no turning: binds goes by slot and foreign is filled from the back.
  std::reverse(parsed.vars.begin(), parsed.vars.end());
  std::reverse(parsed.plus.begin(), parsed.plus.end());
}
}  // namespace

bool ReadForRewrite(const ConfigFileAccess& io, std::string& text) {
  text.clear();
  if (io.read && io.read(text)) return true;
  text.clear();
  std::error_code ec;
  // exists also returns false on an error, so ec must be clear before the file counts as absent;
  // otherwise a rewrite could replace a file that is there.
  if (!std::filesystem::exists(io.write_path, ec) && !ec) return true;  // a new file
  std::fprintf(stderr, "Korvane: %s cannot be read; it is left as it is\n", io.write_path.c_str());
  return false;
}

bool SetConfigVariable(const ConfigFileAccess& io, const KeyNames& names, std::string_view name,
                       std::string_view value, bool setinfo) {
  std::string text;
  if (!ReadForRewrite(io, text)) return false;
  ParsedConfig parsed = ParseConfigText(text, names);
  // Must come before the lists are turned: a new entry at the front then ends up last, and of
  // several entries with this name the file's last line is the one changed.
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
