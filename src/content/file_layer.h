// The file layer under content access. The content platform library is not
// part of this build, so every operation works on plain files (platform
// mode 1). Names are resolved with ResolvePath: relative to the base
// directory, "\" or "/" between components, capitals ignored.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The launcher-wide error record of the last file-layer operation.
enum ContentErrorKind : int32_t { kContentOk = 0, kContentSystem = 1, kContentConfig = 4, kContentBadArgument = 8 };
struct ContentError {
  int32_t kind = kContentOk;
  int32_t second = 0;
  int32_t detail = 0;    // errno for kContentSystem
  std::string text;      // at most 255 characters
};
const ContentError& LastContentError();

// 1: plain files (the platform library is absent).
int ContentMode();
// The platform's version text; empty in plain-file mode.
std::string VersionText();
bool StartContent();
void StopContent();

// Resource-load log and hints: nothing to do with plain files.
void LogResourceLoadStarted(std::string_view name);
void LogResourceLoadFinished(std::string_view name);
void HintResourceNeed(std::string_view text, int flag);

// Called on every 25th open or read (and by TickContentProgress(true)).
using ContentProgressFn = void (*)();
void SetContentProgressCallback(ContentProgressFn fn);
void TickContentProgress(bool now = false);

// An open file, or a window onto part of one (a pack archive entry).
class ContentFile {
 public:
  // mode as for fopen ("rb", "wb", ...). nullptr on failure (see LastContentError).
  static std::unique_ptr<ContentFile> Open(std::string_view name, const char* mode);
  // A read-only window [start, start + length) of the file at `path`.
  static std::unique_ptr<ContentFile> OpenRegion(const std::string& path, uint64_t start, uint64_t length);
  ~ContentFile();
  ContentFile(const ContentFile&) = delete;
  ContentFile& operator=(const ContentFile&) = delete;

  size_t Read(void* buffer, size_t size, size_t count);
  size_t Write(const void* buffer, size_t size, size_t count);
  // Returns the number of bytes written, or -1.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // origin 0 = start, 1 = current, 2 = end. Returns 0 on success.
  int Seek(int64_t offset, int origin);
  int64_t Tell() const;
  int64_t Size() const;

 private:
  ContentFile() = default;
  std::FILE* file_ = nullptr;
  uint64_t start_ = 0;
  int64_t length_ = -1;  // -1: the whole file
  int64_t pos_ = 0;      // inside a window
};

struct ContentStat {
  bool is_dir = false;
  uint64_t size = 0;
  int64_t created = 0, accessed = 0, modified = 0;
};
bool StatContent(std::string_view name, ContentStat* out);

struct FindEntry {
  std::string name;   // without directory
  bool is_dir = false;
  uint64_t size = 0;
  int64_t created = 0, accessed = 0, modified = 0;
};
// Wildcards ("*", "?") in the last component only, matched without regard
// to case; "*.*" matches every name. Sorted by name; "." and ".." left out.
std::vector<FindEntry> FindFiles(std::string_view pattern);

}  // namespace kv
