// Single-instance lock: an exclusive flock on a lock file, held for the life
// of the object. A second launcher fails to take it and ends quietly.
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

  // Creates "<dir>/<name>-<uid>.lock" and takes it without waiting. False when it
  // cannot be created or another process (or object) holds it.
  bool Acquire(const std::string& name, const std::filesystem::path& dir = DefaultDir());
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace kv
