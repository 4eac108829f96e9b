#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace kv {

std::filesystem::path SingleInstanceLock::DefaultDir() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

bool SingleInstanceLock::Acquire(const std::string& name, const std::filesystem::path& dir) {
  Release();
  if (name.empty() || name.find('/') != std::string::npos) return false;
  // The user id keeps users apart in a shared temp folder (another user's
  // lock file would otherwise stop this user's launcher); no links followed.
  const auto path = dir / (name + "-" + std::to_string(::getuid()) + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SingleInstanceLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kv
