// The application object: builds launcher-wide state in order, runs the
// main menu, tears everything down.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/single_instance.h"

namespace kv {

// Where start-up finds its files; tests point both at temporary folders.
struct AppOptions {
  std::string base_dir;                 // empty: the executable's folder
  std::filesystem::path lock_dir;       // empty: SingleInstanceLock::DefaultDir()
  std::function<int()> main_menu;       // empty: RunMainMenu (tests run without a display)
};

class CNetGameApp {
 public:
  explicit CNetGameApp(AppOptions options = {});
  ~CNetGameApp();
  CNetGameApp(const CNetGameApp&) = delete;
  CNetGameApp& operator=(const CNetGameApp&) = delete;

  // Start-up; false means it ended early (the process then ends).
  bool InitInstance(int argc, const char* const* argv);
  // Runs the main menu and the steps after it.
  void Run();
  // Frees what start-up built; safe after an early end and called twice.
  void ExitInstance();

  // Why start-up ended early, for tests ("lock", "resource", "sockets", ...).
  const std::string& stopped_at() const { return stopped_at_; }

 private:
  bool Stop(const char* step);

  AppOptions options_;
  SingleInstanceLock lock_;
  std::string stopped_at_;
  bool exited_ = false;
};

// Process entry: start-up, main menu, teardown. Returns the exit code.
int KorvaneMain(int argc, char** argv);
int KorvaneMain(int argc, const char* const* argv, const AppOptions& options);

}  // namespace kv
