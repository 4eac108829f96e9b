#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv {

namespace {
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}
}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, std::string* error) {
  std::error_code ec;
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(dir, ec);
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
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
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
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
  const size_t want = limit == SIZE_MAX ? SIZE_MAX : over ? std::min<size_t>(limit + 1, 64) : limit + 1;
  // One read for the usual small file.
  out.reserve(over ? 64 : static_cast<size_t>(st.st_size) + 1);
  char buf[8192];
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
