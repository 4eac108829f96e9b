/*
 * Replaces files by way of a temporary beside them, clears temporaries left by ended processes,
 * notes failed saves and reads files whole or up to a bound. The writer puts its process number
 * into the temporary's name; the cleanup parses it back and checks it against /proc, read with the
 * same reader as ordinary files. The failure notes are process-wide, under one mutex, and the
 * writer does not touch them: an outcome counts only through NoteSaveFailed or NoteSaved.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace kv {

namespace {
// Takes its reason from errno, so a caller that cleans up first must put the failed call's value
// back.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}
}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, std::string* error) {
  std::error_code ec;
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(dir, ec);
  std::string tmpl = TemporaryPatternFor(path);
  // mkstemp writes the chosen letters over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Fail(error, "cannot create a temporary file in " + dir.string());
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(name.data());
      errno = saved;
      return Fail(error, "cannot write " + path.string());
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp creates 0600: keep the old file's mode, else an ordinary user file.
  struct stat old {};
  ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(name.data());
    errno = saved;
    return Fail(error, "cannot flush " + path.string());
  }
  if (::rename(name.data(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(name.data());
    errno = saved;
    return Fail(error, "cannot replace " + path.string());
  }
  // Flushing the folder makes the rename itself last through a power cut. A failure here is
  // ignored, as the new file is already in place.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string TemporaryPatternFor(const std::filesystem::path& path) {
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  return (dir / ("." + path.filename().string() + ".kvtmp-" + std::to_string(::getpid()) + "-XXXXXX")).string();
}

namespace {

// The maker's process number of a temporary's name, 0 when the name is not
// one of ours.
pid_t TemporaryMaker(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  // The last mark counts, since the file's own name may contain one. For ".a.cfg.kvtmp-812-Qw3rTy"
  // the digits give 812 and six characters follow the dash; a mark at 0 would leave no file name.
  const size_t mark = name.rfind(".kvtmp-");
  if (mark == std::string::npos || mark == 0) return 0;
  const char* digits = name.c_str() + mark + 7;
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || pid <= 0 || std::strlen(end + 1) != 6) return 0;
  return static_cast<pid_t>(pid);
}

// When a process started, in seconds since the epoch; -1 when unknown.
long long ProcessStart(pid_t pid) {
  std::string stat_text, boot_text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat_text) || !ReadWholeFile("/proc/stat", boot_text))
    return -1;
  // Field 22, counted after the command name, which may hold blanks.
  size_t at = stat_text.rfind(')');
  if (at == std::string::npos) return -1;
  const char* p = stat_text.c_str() + at + 1;
  // Starts at field 3, just after the bracket, and steps over 19 fields, so p stops before field
  // 22, the start time in ticks since boot.
  for (int field = 3; field < 22 && *p; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  const unsigned long long ticks = std::strtoull(p, nullptr, 10);
  const size_t btime = boot_text.find("\nbtime ");
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (btime == std::string::npos || hz <= 0) return -1;
  // With btime 1000, 250 ticks and 100 ticks a second the result is 1000 + 2 = 1002; the part
  // second is dropped.
  return std::strtoll(boot_text.c_str() + btime + 7, nullptr, 10) + static_cast<long long>(ticks / static_cast<unsigned long long>(hz));
}

bool MakerEnded(pid_t pid, const struct stat& file) {
  if (pid == ::getpid()) return false;
  // Only ESRCH proves the number free; a process of another user gives EPERM and still exists.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // The number is in use: by the maker, or by a later process that got it.
  const long long started = ProcessStart(pid);
  // A file last written at 990 is not the work of a process started at 1002. An unknown start
  // keeps the file.
  return started >= 0 && file.st_mtim.tv_sec < started;
}

}  // namespace

int RemoveStaleTemporaries(const std::filesystem::path& dir) {
  int removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t maker = TemporaryMaker(name);
    if (maker == 0) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (MakerEnded(maker, st) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

namespace {
struct SaveNotes {
  std::mutex lock;
  std::set<std::string> failing;  // told already, not saved since
  std::vector<SaveFailure> untold;
};
SaveNotes& Notes() {
  static SaveNotes notes;
  return notes;
}
}  // namespace

void NoteSaveFailed(const std::filesystem::path& path, const std::string& reason) {
  SaveNotes& n = Notes();
  std::lock_guard<std::mutex> hold(n.lock);
  // A path already in the set is neither printed nor queued again until NoteSaved removes it.
  // Paths compare as spelled.
  if (!n.failing.insert(path.string()).second) return;
  std::fprintf(stderr, "Korvane: %s not saved: %s\n", path.c_str(), reason.c_str());
  n.untold.push_back({path.string(), reason});
}

void NoteSaved(const std::filesystem::path& path) {
  SaveNotes& n = Notes();
  std::lock_guard<std::mutex> hold(n.lock);
  n.failing.erase(path.string());
}

std::vector<SaveFailure> TakeSaveFailures() {
  SaveNotes& n = Notes();
  std::lock_guard<std::mutex> hold(n.lock);
  // Empties only the queue; the set stays, so a taken failure is not repeated while the file keeps
  // failing.
  return std::exchange(n.untold, {});
}


namespace {

bool ReadBounded(const std::filesystem::path& path, std::string& out, size_t limit, bool* too_large, bool* missing,
                 struct stat* status) {
  out.clear();
  if (missing) *missing = false;
  if (too_large) *too_large = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (missing) *missing = (errno == ENOENT || errno == ENOTDIR);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (status) *status = st;
  // The size decides before anything is read; the bound holds for a file
  // that grows meanwhile too.
  const bool over = static_cast<uint64_t>(st.st_size) > limit;
  // One byte past the limit is enough to show that a file grew: with limit 1000, want is 1001. If
  // the size is already over, 64 bytes do, or 11 for limit 10. SIZE_MAX is kept as it is, since
  // adding 1 would wrap to 0.
  const size_t want = limit == SIZE_MAX ? SIZE_MAX : over ? std::min<size_t>(limit + 1, 64) : limit + 1;
  // One read for the usual small file.
  out.reserve(over ? 64 : static_cast<size_t>(st.st_size) + 1);
  char buf[8192];
  // Reads to the end rather than to st_size, as /proc files report size 0 yet have content.
  while (out.size() < want) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (over || out.size() > limit) {
    if (too_large) *too_large = true;
    return false;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, bool* missing, struct stat* status) {
  return ReadBounded(path, out, SIZE_MAX, nullptr, missing, status);
}

bool ReadFileUpTo(const std::filesystem::path& path, std::string& out, size_t limit, bool* too_large, bool* missing) {
  return ReadBounded(path, out, limit, too_large, missing, nullptr);
}

}  // namespace kv
