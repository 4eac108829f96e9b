#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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
      l.name = UnescapeLineText(std::string_view(l.raw).substr(0, t1));
      l.type = l.raw[t1 + 1];
      l.value = UnescapeLineText(std::string_view(l.raw).substr(t2 + 1));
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

void SettingsStore::SelectKey(std::string key) {
  std::lock_guard<std::mutex> hold(lock_);
  key_ = std::move(key);
}

// A section file as read, with what identifies that version of the file.
struct SettingsStore::Section {
  std::filesystem::path path;
  bool readable = false;  // exists and was read, or does not exist yet
  bool exists = false;
  std::string text;  // as read
  std::vector<Line> lines;
  struct stat status {};
  // Served from memory while the file's status is unchanged: the file had not
  // changed in the clock tick of the read (see the header).
  bool trusted = false;
};

namespace {

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

const Line* FindLine(const SettingsStore::Section& f, std::string_view name) {
  for (const auto& l : f.lines)
    if (l.parsed && EqualNoCase(l.name, name)) return &l;
  return nullptr;
}

}  // namespace

std::shared_ptr<const SettingsStore::Section> SettingsStore::Load(std::string_view section) const {
  std::filesystem::path path = root_ / FileNameFor(key_) / (FileNameFor(section) + ".txt");
  auto it = cache_.find(path.string());
  if (it != cache_.end() && it->second->trusted) {
    struct stat now {};
    const bool present = ::stat(path.c_str(), &now) == 0;
    if (present ? it->second->exists && SameFile(now, it->second->status) : errno == ENOENT && !it->second->exists)
      return it->second;
  }
  // File times come from the coarse clock: a change later than this read
  // shows as a later change time.
  timespec before {};
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  auto f = std::make_shared<Section>();
  f->path = path;
  std::string text;
  bool missing = false;
  ++file_reads_;
  if (ReadWholeFile(f->path, text, &missing, &f->status)) {
    f->readable = true;
    f->exists = true;
    f->lines = ParseSection(text);
    f->text = std::move(text);
    f->trusted = Before(f->status.st_ctim, before);
  } else {
    f->readable = missing;
    f->trusted = missing;
  }
  cache_[path.string()] = f;
  return f;
}

namespace {

// Held for one read-modify-write of a section: another launcher, or a tool,
// writing the same settings folder waits, so no value of either is lost.
// The lock file lives beside the sections; a folder that cannot hold it
// costs the serialisation, not the write.
class WriterLock {
 public:
  explicit WriterLock(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    fd_ = ::open((dir / ".write.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

bool SettingsStore::Store(std::string_view section, std::string_view name, char type, std::string_view value) {
  WriterLock writer(root_ / FileNameFor(key_));
  std::shared_ptr<const Section> f = Load(section);
  if (!f->readable) {
    // Rewriting a file we could not read would drop every value in it.
    NoteSaveFailed(f->path, "the file cannot be read, so it is left as it is");
    return false;
  }
  bool replaced = false;
  std::string out;
  for (const auto& l : f->lines) {
    if (l.parsed && !replaced && EqualNoCase(l.name, name)) {
      out += EscapeLineText(l.name) + '\t' + type + '\t' + EscapeLineText(value);
      replaced = true;
    } else if (l.parsed && replaced && EqualNoCase(l.name, name)) {
      continue;  // a duplicate from a hand-edited file
    } else {
      out += l.parsed ? EscapeLineText(l.name) + '\t' + l.type + '\t' + EscapeLineText(l.value) : l.raw;
    }
    out += '\n';
  }
  if (!replaced) out += EscapeLineText(name) + '\t' + type + '\t' + EscapeLineText(value) + '\n';
  // Start-up writes back values that rarely change; an unchanged file costs no sync.
  if (f->exists && out == f->text) return true;
  // Whatever happens to the file now, the next read looks at it again.
  cache_.erase(f->path.string());
  std::string error;
  if (!WriteFileAtomically(f->path, out, &error)) {
    NoteSaveFailed(f->path, error);
    return false;
  }
  NoteSaved(f->path);
  return true;
}

int32_t SettingsStore::ReadInt(std::string_view section, std::string_view name, int32_t def) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::shared_ptr<const Section> f = Load(section);
  const Line* l = FindLine(*f, name);
  if (!l || l->type != 'i') return def;
  return ParseInt(l->value).value_or(def);
}

std::string SettingsStore::ReadText(std::string_view section, std::string_view name, std::string_view def) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::shared_ptr<const Section> f = Load(section);
  const Line* l = FindLine(*f, name);
  if (!l || l->type != 's') return std::string(def);
  return l->value;
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view name, int32_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  return Store(section, name, 'i', std::to_string(value));
}

bool SettingsStore::WriteText(std::string_view section, std::string_view name, std::string_view text) {
  std::lock_guard<std::mutex> hold(lock_);
  return Store(section, name, 's', text);
}

bool SettingsStore::Wipe() {
  std::lock_guard<std::mutex> hold(lock_);
  WriterLock writer(root_ / FileNameFor(key_));
  cache_.clear();
  std::error_code ec;
  // Everything but the lock file, which other writers may be waiting on.
  const std::filesystem::path dir = root_ / FileNameFor(key_);
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().filename() != ".write.lock") std::filesystem::remove_all(it->path(), ec);
  if (ec == std::errc::no_such_file_or_directory) ec.clear();
  if (ec) {
    std::fprintf(stderr, "Korvane: settings could not be reset: %s\n", ec.message().c_str());
    return false;
  }
  return true;
}

std::filesystem::path SettingsStore::KeyFolder() const {
  std::lock_guard<std::mutex> hold(lock_);
  return root_ / FileNameFor(key_);
}

uint64_t SettingsStore::file_reads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return file_reads_;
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
