/*
 * Holds the process-wide search path and answers lookups, whole-file reads and write paths from
 * it. Entries are pushed to the front of one deque, so what is added last is searched first.
 * COM_FindFile walks that deque and yields a stream or a location; LoadFile and LoadFileBytes use
 * the location form and must hand it back through CloseFileLocation to free its slot. COM_FindFile
 * and WritablePath build the path on first use, but SearchPath does not, so its callers check
 * SearchPathReady first.
 */
#include "content/file_system.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "content/path_resolve.h"
#include "content/text_table.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

// Held by pointer, so the raw pointers SearchPath gives out survive later additions; they end when
// ResetToBase or ShutdownSearchPath drops the entry.
std::deque<std::unique_ptr<SearchPathEntry>> g_path;
bool g_ready = false;
constexpr int kSlots = 9;
// Index 0 stays unused, because slot 0 in a FileLocation marks a pack entry.
std::FILE* g_slots[kSlots + 1] = {};

int TakeSlot(std::FILE* f) {
  for (int i = 1; i <= kSlots; ++i) {
    if (!g_slots[i]) {
      g_slots[i] = f;
      return i;
    }
  }
  // Reached with nine loose files already open. FatalError ends the process, so no value is
  // returned from here.
  std::fclose(f);
  FatalError("out of handles");
}

std::string Join(const std::string& a, std::string_view b) {
  if (a.empty()) return std::string(b);
  return a + "/" + std::string(b);
}

bool IsRegularFile(const std::string& p, uint64_t* size) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace

// Starts at 1 and only grows, so a cache that begins with 0 sees its first check as a change.
static uint64_t g_generation = 1;

uint64_t SearchPathGeneration() { return g_generation; }

void InitSearchPath() {
  if (g_ready) return;
  g_ready = true;
  ++g_generation;
  const std::string& base = Launcher().base_dir;
  AddGameDirectory(true, base, kBaseGameDir);
  if (FindSwitch("-game", true) && !SwitchValue().empty()) AddGameDirectory(false, base, SwitchValue());
}

bool SearchPathReady() { return g_ready; }

namespace {

// One root's share of a game directory: its packs, then its loose files in front.
void AddRootDirectory(bool is_base, const std::string& root, const std::string& name) {
  // Built first because the packs need its resolved path, but pushed last: with pak0 and pak1 the
  // order becomes loose files, pak1, pak0.
  auto dir = std::make_unique<SearchPathEntry>();
  dir->base = is_base;
  dir->dir_name = name;
  dir->dir_path = ResolvePath(Join(root, NormalizeSeparators(name)));
  for (int n = 0;; ++n) {
    std::string pak = ResolvePath(dir->dir_path + "/pak" + std::to_string(n) + ".pak");
    std::unique_ptr<PackFile> pack = LoadPack(pak);
    // A pack that is missing or unusable ends the numbering: without pak1.pak, pak2.pak is not
    // looked at.
    if (!pack) break;
    auto entry = std::make_unique<SearchPathEntry>();
    entry->base = is_base;
    entry->dir_name = name;
    entry->dir_path = dir->dir_path;
    entry->pack = std::move(pack);
    g_path.push_front(std::move(entry));
  }
  g_path.push_front(std::move(dir));
}

bool HasUserLayer(const std::string& base_dir) {
  const std::string& user = Launcher().user_dir;
  // When both roots are the same folder, adding it again would list its files twice.
  return !user.empty() && user != base_dir;
}

}  // namespace

void AddGameDirectory(bool is_base, const std::string& base_dir, const std::string& name) {
  g_ready = true;
  ++g_generation;
  if (!is_base) ResetToBase();
  // Has to follow ResetToBase, which sets the current game directory back to the base one.
  Launcher().game_dir = name;
  AddRootDirectory(is_base, base_dir, name);
  // The player's copy of the same directory stands in front of the shipped one.
  if (HasUserLayer(base_dir)) AddRootDirectory(is_base, Launcher().user_dir, name);
}

void ResetToBase() {
  ++g_generation;
  // Destroys the entries together with their packs, so records or locations that point into a
  // mod's pack must not be used afterwards. Base entries keep their addresses.
  std::erase_if(g_path, [](const std::unique_ptr<SearchPathEntry>& e) { return !e->base; });
  Launcher().game_dir = kBaseGameDir;
}

void ShutdownSearchPath() {
  ++g_generation;
  g_path.clear();
  g_ready = false;
  for (int i = 1; i <= kSlots; ++i) {
    if (g_slots[i]) std::fclose(g_slots[i]);
    g_slots[i] = nullptr;
  }
}

std::vector<const SearchPathEntry*> SearchPath() {
  std::vector<const SearchPathEntry*> out;
  for (const auto& e : g_path) out.push_back(e.get());
  return out;
}

void CloseFileLocation(FileLocation* loc) {
  if (!loc) return;
  // A pack location has slot 0 and is only cleared, since the archive owns that handle. Comparing
  // the handle keeps a stale location from closing a file that has since taken the slot.
  if (loc->slot > 0 && loc->slot <= kSlots && g_slots[loc->slot] == loc->file) {
    std::fclose(loc->file);
    g_slots[loc->slot] = nullptr;
  }
  *loc = FileLocation{};
}

int64_t COM_FindFile(std::string_view name, FileLocation* location, std::unique_ptr<ContentFile>* stream) {
  if (!g_ready) InitSearchPath();
  if (location && stream) FatalError("COM_FindFile: both phFile and file set");
  if (!location && !stream) FatalError("COM_FindFile: neither phFile or file set");
  if (stream) stream->reset();
  if (name.empty()) return -1;
  for (const auto& e : g_path) {
    if (!e->pack) {
      std::string path = ResolvePath(e->dir_path + "/" + NormalizeSeparators(name));
      uint64_t size = 0;
      if (!IsRegularFile(path, &size)) continue;
      if (stream) {
        *stream = ContentFile::Open(path, "rb");
        // A file that exists but cannot be opened does not end the search; the next directory may
        // still have it.
        if (!*stream) continue;
      } else {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        *location = FileLocation{};
        location->slot = TakeSlot(f);
        location->file = f;
        location->length = static_cast<int64_t>(size);
      }
      return static_cast<int64_t>(size);
    }
    int i = e->pack->Find(name);
    if (i < 0) continue;
    const PackEntry& pe = e->pack->entries[static_cast<size_t>(i)];
    if (stream) {
      *stream = ContentFile::OpenRegion(e->pack->path, pe.position, pe.length);
      if (!*stream) continue;
    } else {
      *location = FileLocation{};
      location->file = e->pack->handle;
      location->offset = pe.position;
      location->length = pe.length;
      location->pack = e->pack.get();
      // The archive's handle is shared, so another lookup in the same pack moves this position.
      // LoadFile and LoadFileBytes therefore seek to the offset again before reading.
      std::fseek(location->file, static_cast<long>(pe.position), SEEK_SET);
    }
    return pe.length;
  }
  return -1;
}

std::optional<std::string> LoadFile(std::string_view name) {
  FileLocation loc;
  int64_t len = COM_FindFile(name, &loc, nullptr);
  if (len < 0) return std::nullopt;
  std::string text(static_cast<size_t>(len), '\0');
  bool ok = std::fseek(loc.file, static_cast<long>(loc.offset), SEEK_SET) == 0 &&
            std::fread(text.data(), 1, text.size(), loc.file) == text.size();
  // Closed before the result is tested, so a failed read gives its slot back too.
  CloseFileLocation(&loc);
  if (!ok) return std::nullopt;
  return text;
}

FileBytes::FileBytes(FileBytes&& o) noexcept { *this = std::move(o); }

FileBytes& FileBytes::operator=(FileBytes&& o) noexcept {
  if (this == &o) return *this;
  Release();
  map_ = std::exchange(o.map_, nullptr);
  map_length_ = std::exchange(o.map_length_, 0);
  copy_ = std::move(o.copy_);
  size_ = std::exchange(o.size_, 0);
  // A short string keeps its bytes inside the object, so after the move `data_` must point into
  // this `copy_`, not at the old address. A mapping does not move and its pointer is taken over.
  data_ = map_ ? std::exchange(o.data_, nullptr) : reinterpret_cast<const uint8_t*>(copy_.data());
  o.data_ = nullptr;
  o.copy_.clear();
  return *this;
}

FileBytes::~FileBytes() { Release(); }

void FileBytes::Release() {
  if (map_) ::munmap(map_, map_length_);
  map_ = nullptr;
  map_length_ = 0;
  copy_.clear();
  data_ = nullptr;
  size_ = 0;
}

std::optional<FileBytes> LoadFileBytes(std::string_view name) {
  FileLocation loc;
  int64_t len = COM_FindFile(name, &loc, nullptr);
  if (len < 0) return std::nullopt;
  FileBytes out;
  out.size_ = static_cast<size_t>(len);
  const long page = ::sysconf(_SC_PAGESIZE);
  // mmap needs a page-aligned offset: with 4096-byte pages, an entry at 10000 is mapped from 8192
  // and its data begins 1808 bytes in.
  const int64_t start = page > 0 ? loc.offset / page * page : loc.offset;
  const size_t lead = static_cast<size_t>(loc.offset - start);
  // mmap refuses a length of zero, so an empty file takes the reading path and comes back as zero
  // bytes, not as a failure.
  if (len > 0 && page > 0) {
    void* m = ::mmap(nullptr, lead + out.size_, PROT_READ, MAP_PRIVATE, ::fileno(loc.file), static_cast<off_t>(start));
    if (m != MAP_FAILED) {
      out.map_ = m;
      out.map_length_ = lead + out.size_;
      out.data_ = static_cast<const uint8_t*>(m) + lead;
    }
  }
  if (!out.map_) {
    out.copy_.assign(out.size_, '\0');
    bool ok = std::fseek(loc.file, static_cast<long>(loc.offset), SEEK_SET) == 0 &&
              std::fread(out.copy_.data(), 1, out.size_, loc.file) == out.size_;
    if (!ok) {
      CloseFileLocation(&loc);
      return std::nullopt;
    }
    out.data_ = reinterpret_cast<const uint8_t*>(out.copy_.data());
  }
  // A mapping outlives the handle it was made from, so the slot can be freed here.
  CloseFileLocation(&loc);
  return out;
}

bool FileExists(std::string_view path) { return PathExists(path); }

std::string WritablePath(std::string_view name) {
  if (!g_ready) InitSearchPath();
  std::string norm = NormalizeSeparators(name);
  for (const auto& e : g_path) {
    if (e->pack) continue;
    std::string path = ResolvePath(e->dir_path + "/" + norm);
    // A shipped file is written as the player's copy in the same game directory.
    if (IsRegularFile(path, nullptr)) return UserFilePath(e->dir_name + "/" + norm);
  }
  return UserFilePath(std::string(kBaseGameDir) + "/" + norm);
}

std::string UserFilePath(std::string_view name) {
  std::string norm = NormalizeSeparators(name);
  const std::string& root = WriteRoot();
  // An absolute name bypasses the write root.
  if (!norm.empty() && norm[0] == '/') return ResolvePath(norm);
  return ResolvePath(root.empty() ? norm : root + "/" + norm);
}

std::string UserGameDirFile(std::string_view name) {
  const LauncherValues& l = Launcher();
  return UserFilePath((l.game_dir.empty() ? l.base_game_dir : l.game_dir) + "/" + std::string(name));
}

std::string FileBase(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot does not start an extension, so ".cfg" stays whole, and only the last one is
  // cut: "a.b.bsp" gives "a.b".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

bool CreatePath(std::string_view path) {
  std::string p = ResolvePath(path);
  // The search starts at 1 so that the "/" opening an absolute path does not yield an empty folder
  // name. For "/x/opl/a.txt" this creates "/x", then "/x/opl"; the last component is left to the
  // caller.
  for (size_t pos = p.find('/', 1); pos != std::string::npos; pos = p.find('/', pos + 1)) {
    std::string dir = p.substr(0, pos);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace kv
