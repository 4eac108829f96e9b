// Single-instance lock: an exclusive flock on a lock file, held for the life
// of the object. Beside the lock file the holder listens on a local socket,
// open to its own user only, through which a second launcher asks it to come
// to the front before ending.
#pragma once
#include <filesystem>
#include <string>

namespace kv {

class SingleInstanceLock {
 public:
  // Folder for lock files: $XDG_RUNTIME_DIR, else the system temp folder.
  static std::filesystem::path DefaultDir();

  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // Creates "<dir>/<name>-<uid>.lock" and takes it without waiting, then
  // listens on "<dir>/<name>-<uid>.sock". False when the lock cannot be
  // created or another process (or object) holds it. A socket that cannot be
  // opened only costs the bring-to-front request (see listening()). Without
  // `listen` only the lock is taken (a lock on a folder, not a runtime one).
  bool Acquire(const std::string& name, const std::filesystem::path& dir = DefaultDir(), bool listen = true);
  void Release();
  bool held() const { return fd_ >= 0; }
  // After a failed Acquire: true when another holder has the lock, false
  // when the lock file could not be opened at all.
  bool held_elsewhere() const { return held_elsewhere_; }
  bool listening() const { return listen_fd_ >= 0; }

  // Serves waiting requests without blocking; true when a request to come
  // to the front arrived from a process of the same user.
  bool TakeRaiseRequest();

  enum class RaiseAnswer { kRaised, kNoAnswer, kNoListener };
  // For a launcher that found the lock taken: asks the holder to come to
  // the front and waits at most timeout_ms for its answer.
  static RaiseAnswer AskHolderToRaise(const std::string& name, const std::filesystem::path& dir = DefaultDir(),
                                      int timeout_ms = 2000);

  static std::filesystem::path LockPath(const std::string& name, const std::filesystem::path& dir);
  static std::filesystem::path SocketPath(const std::string& name, const std::filesystem::path& dir);

 private:
  void Listen(const std::filesystem::path& path);

  int fd_ = -1;
  int listen_fd_ = -1;
  bool held_elsewhere_ = false;
  std::filesystem::path socket_path_;
};

}  // namespace kv
