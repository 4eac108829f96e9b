/*
 * Keeps one launcher per user and name by holding an exclusive flock on a file, and lets a later
 * launcher ask the holder to come forward over a Unix socket. Acquire takes the lock first and
 * only then opens the socket, because owning the lock is what makes a leftover socket file
 * removable. The holder has to call TakeRaiseRequest regularly, as nothing here runs in the
 * background, while the asking side, AskHolderToRaise, needs no lock object. Both sides compare
 * the peer's user id with their own before they exchange any text.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace kv {

namespace {

// Both texts are compared byte for byte and sent without the terminating zero, so a request is 6
// bytes and an answer 7.
constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "raised\n";

bool FillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  // A path cut short would name a different socket, so one that does not fit together with its
  // terminating zero is refused.
  if (s.empty() || s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Waits for fd to become ready for `events`, at most ms milliseconds.
bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    // A hang-up or an error also ends the wait here, so true does not promise data; the recv that
    // follows tells.
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

std::filesystem::path SingleInstanceLock::DefaultDir() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

std::filesystem::path SingleInstanceLock::LockPath(const std::string& name, const std::filesystem::path& dir) {
  // The user id keeps users apart in a shared temp folder (another user's
  // lock file would otherwise stop this user's launcher).
  return dir / (name + "-" + std::to_string(::getuid()) + ".lock");
}

std::filesystem::path SingleInstanceLock::SocketPath(const std::string& name, const std::filesystem::path& dir) {
  return dir / (name + "-" + std::to_string(::getuid()) + ".sock");
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

bool SingleInstanceLock::Acquire(const std::string& name, const std::filesystem::path& dir, bool listen) {
  // An object holds one lock at most, and a failed call leaves it holding none.
  Release();
  held_elsewhere_ = false;
  // A slash would put the file in another folder than dir.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const auto path = LockPath(name, dir);
  // The file stays behind after Release: if it were deleted, one process could lock the removed
  // file while another locks a new one of the same name.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // flock belongs to this open of the file, so a second object in the same process is refused as
  // well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno.
    held_elsewhere_ = errno == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  if (listen) Listen(SocketPath(name, dir));
  return true;
}

void SingleInstanceLock::Listen(const std::filesystem::path& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return;
  // Holding the lock, any socket left at the path is a dead launcher's. Only
  // a socket of this user's is removed; anything else there stays untouched
  // and this launcher just cannot be called forward.
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link to a socket does not count as a socket and
  // is left alone.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return;
    ::unlink(path.c_str());
  }
  // Non-blocking, so that accept4 in TakeRaiseRequest returns at once when nobody is waiting.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Connecting needs write access to the socket file: this user's only.
  // Callers are checked by their credentials as well.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return;
  }
  // The mode is narrowed before listen, since no connection can succeed until listen has been
  // called.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return;
  }
  // Set only once everything has worked, so listening() and Release see a complete socket or none.
  listen_fd_ = fd;
  socket_path_ = path;
}

// The socket goes before the lock. Once the lock is free another launcher may bind the same path,
// and an unlink after that would remove its socket. Calling this again does nothing.
void SingleInstanceLock::Release() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(socket_path_.c_str());
    socket_path_.clear();
  }
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

bool SingleInstanceLock::TakeRaiseRequest() {
  if (listen_fd_ < 0) return false;
  bool raise = false;
  // Bounded: a few waiting callers per look.
  for (int i = 0; i < 4; ++i) {
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    // Only this user's own processes may call the launcher forward.
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool same_user = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    char buf[16] = {};
    ssize_t n = 0;
    // Connecting and sending are two steps, so a caller can be accepted before its request has
    // arrived.
    if (same_user && WaitFor(c, POLLIN, 50)) n = ::recv(c, buf, sizeof buf - 1, MSG_DONTWAIT);
    // The whole request has to come in this one read; "raise" without its line feed is 5 bytes and
    // is ignored.
    if (same_user && n == ssize_t(sizeof kRequest - 1) && std::memcmp(buf, kRequest, n) == 0) {
      raise = true;
      (void)::send(c, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(c);
  }
  return raise;
}

SingleInstanceLock::RaiseAnswer SingleInstanceLock::AskHolderToRaise(const std::string& name,
                                                                     const std::filesystem::path& dir,
                                                                     int timeout_ms) {
  sockaddr_un addr;
  if (!FillAddress(SocketPath(name, dir), addr)) return RaiseAnswer::kNoListener;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RaiseAnswer::kNoListener;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return RaiseAnswer::kNoListener;
  }
  RaiseAnswer answer = RaiseAnswer::kNoAnswer;
  if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1)) {
    // One deadline covers all reads, so an answer arriving in pieces cannot stretch the wait: with
    // 2000 ms allowed and a first piece after 1500, 500 are left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string got;
    char buf[16];
    while (got.size() < sizeof kAnswer - 1) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !WaitFor(fd, POLLIN, int(left.count()))) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // Zero means the holder closed the connection; an incomplete answer then fails the
      // comparison below.
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    if (got == kAnswer) answer = RaiseAnswer::kRaised;
  }
  ::close(fd);
  return answer;
}

}  // namespace kv
