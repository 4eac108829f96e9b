/*
 * Implements content file access on top of stdio, stat and directory listing. A ContentFile is
 * either a whole file, with length_ at -1, or a read-only window whose position is kept in pos_
 * relative to its start. Most operations clear the shared error record first and fill it on
 * failure, so it describes only the latest of them. Successful opens and reads also drive the
 * progress callback.
 */
#include "content/file_layer.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "content/path_resolve.h"

namespace kv {

namespace {

// LastContentError hands out a reference to this record, so copy it if it must outlive the next
// operation.
ContentError g_error;
ContentProgressFn g_progress = nullptr;
unsigned g_ticks = 0;

void ClearError() { g_error = ContentError{}; }
// The text is fixed and the errno value goes into detail. Pass errno before another library call
// can change it.
void SystemError(int err) {
  g_error.kind = kContentSystem;
  g_error.detail = err;
  g_error.text = "nDetailedErrorCode value is errno";
}
void BadArgument() {
  g_error.kind = kContentBadArgument;
  g_error.text = "Bad argument";
}

}  // namespace

const ContentError& LastContentError() { return g_error; }
int ContentMode() { return 1; }
std::string VersionText() { return {}; }
// With plain files there is nothing to start, so this and the logging calls below only reset the
// error record.
bool StartContent() {
  ClearError();
  return true;
}
void StopContent() { ClearError(); }
void LogResourceLoadStarted(std::string_view) { ClearError(); }
void LogResourceLoadFinished(std::string_view) { ClearError(); }
void HintResourceNeed(std::string_view, int) { ClearError(); }

void SetContentProgressCallback(ContentProgressFn fn) { g_progress = fn; }
// A forced call still advances the counter. Otherwise the callback runs at ticks 25, 50, 75 and so
// on, counted over all files together.
void TickContentProgress(bool now) {
  ++g_ticks;
  if (g_progress && (now || g_ticks % 25 == 0)) g_progress();
}

std::unique_ptr<ContentFile> ContentFile::Open(std::string_view name, const char* mode) {
  ClearError();
  if (name.empty() || !mode || !*mode) {
    BadArgument();
    return nullptr;
  }
  std::string path = ResolvePath(name);
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) {
    SystemError(errno);
    return nullptr;
  }
  TickContentProgress();
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<ContentFile> file(new ContentFile);
  file->file_ = f;
  return file;
}

// Unlike Open, this uses path as given, without ResolvePath. The file is positioned at start right
// away, matching a pos_ of 0.
std::unique_ptr<ContentFile> ContentFile::OpenRegion(const std::string& path, uint64_t start, uint64_t length) {
  ClearError();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    SystemError(errno);
    return nullptr;
  }
  if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0) {
    SystemError(errno);
    std::fclose(f);
    return nullptr;
  }
  TickContentProgress();
  std::unique_ptr<ContentFile> file(new ContentFile);
  file->file_ = f;
  file->start_ = start;
  file->length_ = static_cast<int64_t>(length);
  return file;
}

ContentFile::~ContentFile() {
  if (file_) std::fclose(file_);
}

size_t ContentFile::Read(void* buffer, size_t size, size_t count) {
  ClearError();
  if (!buffer || size == 0) return 0;
  TickContentProgress();
  if (length_ < 0) return std::fread(buffer, size, count, file_);
  // Inside a window: never read past its end.
  uint64_t left = static_cast<uint64_t>(length_ - pos_);
  // Only whole items are read: with 10 bytes left, size 4 and count 5, this asks for 2. Seek keeps
  // pos_ within 0 to length_, so left cannot wrap.
  size_t fit = static_cast<size_t>(std::min<uint64_t>(count, left / size));
  size_t got = std::fread(buffer, size, fit, file_);
  pos_ += static_cast<int64_t>(got * size);
  return got;
}

size_t ContentFile::Write(const void* buffer, size_t size, size_t count) {
  ClearError();
  // Windows refuse writing, which protects the neighbouring data in the same archive.
  if (length_ >= 0 || !buffer) {
    BadArgument();
    return 0;
  }
  size_t n = std::fwrite(buffer, size, count, file_);
  if (n != count) SystemError(errno);
  return n;
}

int ContentFile::Printf(const char* format, ...) {
  ClearError();
  va_list ap;
  va_start(ap, format);
  // Measuring the text uses up an argument list, so the first pass gets a copy and the second pass
  // the original.
  va_list copy;
  va_copy(copy, ap);
  int need = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  int result = -1;
  if (need >= 0) {
    // The extra byte takes the terminating null that vsnprintf adds; it is not written to the
    // file.
    std::string text(static_cast<size_t>(need) + 1, '\0');
    int made = std::vsnprintf(text.data(), text.size(), format, ap);
    if (made == need && Write(text.data(), 1, static_cast<size_t>(need)) == static_cast<size_t>(need)) result = need;
  }
  va_end(ap);
  return result;
}

int ContentFile::Seek(int64_t offset, int origin) {
  ClearError();
  // Checked first because origin is used as an index into kWhence below.
  if (origin < 0 || origin > 2) {
    BadArgument();
    return -1;
  }
  if (length_ < 0) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (std::fseek(file_, static_cast<long>(offset), kWhence[origin]) != 0) {
      SystemError(errno);
      return -1;
    }
    return 0;
  }
  int64_t from = origin == 0 ? 0 : origin == 1 ? pos_ : length_;
  int64_t to = from + offset;
  // Standing exactly at the end is allowed. In a window of 100 bytes, origin 2 with offset -10
  // gives 90, and the underlying file then seeks to start_ + 90.
  if (to < 0 || to > length_) {
    BadArgument();
    return -1;
  }
  if (std::fseek(file_, static_cast<long>(start_ + static_cast<uint64_t>(to)), SEEK_SET) != 0) {
    SystemError(errno);
    return -1;
  }
  // Updated only after the real seek succeeds, so a failed one leaves the window position as it
  // was.
  pos_ = to;
  return 0;
}

int64_t ContentFile::Tell() const { return length_ < 0 ? std::ftell(file_) : pos_; }

int64_t ContentFile::Size() const {
  if (length_ >= 0) return length_;
  // The size of a whole file is found by seeking to its end, so the current position is remembered
  // and restored.
  long here = std::ftell(file_);
  if (std::fseek(file_, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return end;
}

bool StatContent(std::string_view name, ContentStat* out) {
  ClearError();
  if (name.empty() || !out) {
    BadArgument();
    return false;
  }
  struct stat st;
  if (stat(ResolvePath(name).c_str(), &st) != 0) {
    SystemError(errno);
    return false;
  }
  out->is_dir = S_ISDIR(st.st_mode);
  out->size = static_cast<uint64_t>(st.st_size);
  // On POSIX systems st_ctime is the time of the last status change, and created holds that.
  out->created = st.st_ctime;
  out->accessed = st.st_atime;
  out->modified = st.st_mtime;
  return true;
}

std::vector<FindEntry> FindFiles(std::string_view pattern) {
  ClearError();
  std::vector<FindEntry> out;
  std::string norm = NormalizeSeparators(pattern);
  size_t slash = norm.rfind('/');
  std::string dir = slash == std::string::npos ? "" : norm.substr(0, slash);
  std::string mask = slash == std::string::npos ? norm : norm.substr(slash + 1);
  if (mask.empty()) {
    BadArgument();
    return out;
  }
  // To fnmatch, "*.*" demands a dot and would miss names such as "README".
  if (mask == "*.*") mask = "*";
  std::string real_dir = dir.empty() ? ResolvePath(".") : ResolvePath(dir);
  std::error_code ec;
  // With ec given, a directory that cannot be opened yields an empty loop instead of an exception;
  // the error is recorded after the loop.
  for (const auto& e : std::filesystem::directory_iterator(real_dir, ec)) {
    std::string name = e.path().filename().string();
    if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st;
    // stat follows links, so a link whose target is gone is left out.
    if (stat(e.path().c_str(), &st) != 0) continue;
    FindEntry entry;
    entry.name = name;
    entry.is_dir = S_ISDIR(st.st_mode);
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.created = st.st_ctime;
    entry.accessed = st.st_atime;
    entry.modified = st.st_mtime;
    out.push_back(std::move(entry));
  }
  if (ec) SystemError(ec.value());
  // Directory order is unspecified, so sorting makes results repeatable. The comparison is by
  // character value, which puts "Z" before "a".
  std::sort(out.begin(), out.end(), [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace kv
