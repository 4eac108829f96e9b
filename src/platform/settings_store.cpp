#include "platform/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/text_util.h"

namespace kv {

// One file per section: "<root>/<key>/<section>.txt" (names lower-cased). Each value is one line
// "<name>\t<i|s>\t<value>" with backslash, tab, CR and LF escaped. Lines that
// do not parse are kept as they are when the file is rewritten, so a damaged
// file never loses the values that are still readable.

namespace {

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      c = n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    out += c;
  }
  return out;
}

// Registry names may hold any character and ignore case; file names may not
// and do not, so names are lower-cased and escaped.
std::string FileNameFor(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                 c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out.empty() ? "%" : out;
}

struct Line {
  std::string raw;   // the line as read (kept for lines that do not parse)
  bool parsed = false;
  std::string name;
  char type = 0;     // 'i' or 's'
  std::string value;
};

std::vector<Line> ParseSection(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    Line l;
    l.raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (!l.raw.empty() && l.raw.back() == '\r') l.raw.pop_back();
    if (l.raw.empty()) continue;
    size_t t1 = l.raw.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : l.raw.find('\t', t1 + 1);
    if (t2 == t1 + 2 && t1 > 0 && (l.raw[t1 + 1] == 'i' || l.raw[t1 + 1] == 's')) {
      l.parsed = true;
      l.name = Unescape(std::string_view(l.raw).substr(0, t1));
      l.type = l.raw[t1 + 1];
      l.value = Unescape(std::string_view(l.raw).substr(t2 + 1));
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

std::optional<int32_t> ParseInt(const std::string& s) {
  if (s.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace

std::filesystem::path SettingsStore::DefaultRoot() {
  if (const char* dir = std::getenv("KORVANE_CONFIG_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "korvane";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config" / "korvane";
  return std::filesystem::path(".korvane");
}

SettingsStore::SettingsStore(std::filesystem::path root) : root_(std::move(root)) {}

void SettingsStore::SelectKey(std::string key) { key_ = std::move(key); }

namespace {

struct SectionFile {
  std::filesystem::path path;
  bool readable = false;  // exists and was read, or does not exist yet
  bool exists = false;
  std::string text;  // as read
  std::vector<Line> lines;
};

SectionFile LoadSection(const std::filesystem::path& root, const std::string& key, std::string_view section) {
  SectionFile f;
  f.path = root / FileNameFor(key) / (FileNameFor(section) + ".txt");
  std::string text;
  bool missing = false;
  if (ReadWholeFile(f.path, text, &missing)) {
    f.readable = true;
    f.exists = true;
    f.lines = ParseSection(text);
    f.text = std::move(text);
  } else {
    f.readable = missing;
  }
  return f;
}

const Line* FindLine(const SectionFile& f, std::string_view name) {
  for (const auto& l : f.lines)
    if (l.parsed && EqualNoCase(l.name, name)) return &l;
  return nullptr;
}

bool StoreValue(const std::filesystem::path& root, const std::string& key, std::string_view section,
                std::string_view name, char type, std::string_view value) {
  SectionFile f = LoadSection(root, key, section);
  if (!f.readable) {
    // Rewriting a file we could not read would drop every value in it.
    std::fprintf(stderr, "Korvane: settings file %s cannot be read; \"%.*s\" not saved\n", f.path.c_str(),
                 static_cast<int>(name.size()), name.data());
    return false;
  }
  bool replaced = false;
  std::string out;
  for (auto& l : f.lines) {
    if (l.parsed && !replaced && EqualNoCase(l.name, name)) {
      l.type = type;
      l.value = std::string(value);
      replaced = true;
    } else if (l.parsed && replaced && EqualNoCase(l.name, name)) {
      continue;  // a duplicate from a hand-edited file
    }
    out += l.parsed ? Escape(l.name) + '\t' + l.type + '\t' + Escape(l.value) : l.raw;
    out += '\n';
  }
  if (!replaced) out += Escape(name) + '\t' + type + '\t' + Escape(value) + '\n';
  // Start-up writes back values that rarely change; an unchanged file costs no sync.
  if (f.exists && out == f.text) return true;
  std::string error;
  if (!WriteFileAtomically(f.path, out, &error)) {
    std::fprintf(stderr, "Korvane: setting \"%.*s\" not saved: %s\n", static_cast<int>(name.size()), name.data(),
                 error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int32_t SettingsStore::ReadInt(std::string_view section, std::string_view name, int32_t def) const {
  SectionFile f = LoadSection(root_, key_, section);
  const Line* l = FindLine(f, name);
  if (!l || l->type != 'i') return def;
  return ParseInt(l->value).value_or(def);
}

std::string SettingsStore::ReadText(std::string_view section, std::string_view name, std::string_view def) const {
  SectionFile f = LoadSection(root_, key_, section);
  const Line* l = FindLine(f, name);
  if (!l || l->type != 's') return std::string(def);
  return l->value;
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view name, int32_t value) {
  return StoreValue(root_, key_, section, name, 'i', std::to_string(value));
}

bool SettingsStore::WriteText(std::string_view section, std::string_view name, std::string_view text) {
  return StoreValue(root_, key_, section, name, 's', text);
}

bool SettingsStore::Wipe() {
  std::error_code ec;
  std::filesystem::remove_all(root_ / FileNameFor(key_), ec);
  if (ec) {
    std::fprintf(stderr, "Korvane: settings could not be reset: %s\n", ec.message().c_str());
    return false;
  }
  return true;
}

namespace {
std::unique_ptr<SettingsStore>& StoreSlot() {
  static std::unique_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& Settings() {
  auto& s = StoreSlot();
  if (!s) s = std::make_unique<SettingsStore>();
  return *s;
}

void ResetSettingsStore(std::filesystem::path root) { StoreSlot() = std::make_unique<SettingsStore>(std::move(root)); }

int32_t ReadSettingInt(std::string_view section, std::string_view name, int32_t def) {
  return Settings().ReadInt(section, name, def);
}
std::string ReadSettingText(std::string_view section, std::string_view name, std::string_view def) {
  return Settings().ReadText(section, name, def);
}
bool WriteSettingInt(std::string_view section, std::string_view name, int32_t value) {
  return Settings().WriteInt(section, name, value);
}
bool WriteSettingText(std::string_view section, std::string_view name, std::string_view text) {
  return Settings().WriteText(section, name, text);
}

}  // namespace kv
