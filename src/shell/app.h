// The application object: builds launcher-wide state in order, runs the
// main menu, tears everything down.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/single_instance.h"

namespace kv {

// The process's exit status. The engine's fatal error (1) and the checked
// text formatting (2, 3) end the process with their own codes.
enum ExitStatus : int {
  kExitNormal = 0,           // the player quit
  kExitStartFailed = 4,      // start-up ended early (the reason was shown)
  kExitAlreadyRunning = 5,   // another launcher of this user runs; it was asked to come forward
};

// Where start-up finds its files; tests point both at temporary folders.
struct AppOptions {
  std::string base_dir;                 // empty: the game data's folder (GameDataDirectory)
  std::string user_dir;                 // empty: DefaultUserDirectory()
  std::filesystem::path lock_dir;       // empty: SingleInstanceLock::DefaultDir()
  std::function<int()> main_menu;       // empty: RunMainMenu (tests run without a display);
                                        // kMenuNotShown when it could not be shown
  int raise_timeout_ms = 5000;          // a second launcher's wait for the first to answer
};

class CNetGameApp {
 public:
  explicit CNetGameApp(AppOptions options = {});
  ~CNetGameApp();
  CNetGameApp(const CNetGameApp&) = delete;
  CNetGameApp& operator=(const CNetGameApp&) = delete;

  // Start-up; false means it ended early (the process then ends).
  bool InitInstance(int argc, const char* const* argv);
  // Runs the main menu and the steps after it; false when the menu could not be shown.
  bool Run();
  // Frees what start-up built; safe after an early end and called twice.
  void ExitInstance();

  // Why start-up ended early, for tests ("lock", "resource", "sockets", ...).
  const std::string& stopped_at() const { return stopped_at_; }
  // The exit status for how start-up and the run went.
  int exit_status() const { return exit_status_; }

 private:
  bool Stop(const char* step);
  void ReportRunningLauncher();

  AppOptions options_;
  SingleInstanceLock lock_;
  // Held in the settings folder: launchers with different runtime folders
  // (other sessions, other XDG_RUNTIME_DIR) still never share one.
  SingleInstanceLock settings_lock_;
  std::string stopped_at_;
  int exit_status_ = kExitNormal;
  bool exited_ = false;
  bool prompt_installed_ = false;
};

// Process entry: start-up, main menu, teardown. Returns the exit code.
int KorvaneMain(int argc, char** argv);
int KorvaneMain(int argc, const char* const* argv, const AppOptions& options);

}  // namespace kv
