/*
 * Holds the launcher's process-wide values and works out which folders the program reads and
 * writes. The search for game data starts at the executable's folder: data lying there makes it a
 * build tree, otherwise a relative path leads to the installed data. That answer is found once and
 * kept, and it also steers the default user folder. The write and program roots fall back to
 * base_dir while their own setting is empty.
 */
#include "base/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef KV_DATA_FROM_PROGRAMS
#define KV_DATA_FROM_PROGRAMS "../../../share/games/korvane"
#endif

namespace kv {

namespace {
LauncherValues g_launcher;
std::function<int()> g_pending_cpu_mhz;
}  // namespace

LauncherValues& Launcher() { return g_launcher; }

void ResetLauncher() {
  g_launcher = LauncherValues{};
  g_pending_cpu_mhz = nullptr;
}

int CpuMhz() {
  if (g_pending_cpu_mhz) {
    // The callback is moved out and the global cleared before the wait, so it runs once, and a
    // CpuMhz() call made from inside it returns the stored value instead of recursing.
    auto wait = std::move(g_pending_cpu_mhz);
    g_pending_cpu_mhz = nullptr;
    g_launcher.cpu_mhz = wait();
  }
  return g_launcher.cpu_mhz;
}

void SetPendingCpuMhz(std::function<int()> wait) { g_pending_cpu_mhz = std::move(wait); }
bool CpuMhzPending() { return static_cast<bool>(g_pending_cpu_mhz); }

const char* RendererName(int type) {
  switch (type) {
    case 0: return "VT_None";
    case 1: return "VT_Software";
    case 2: return "VT_OpenGL";
    case 3: return "VT_Direct3D";
    default: return "Unknown";
  }
}

std::string UpdaterPath() { return Launcher().base_dir + "/meridianup"; }

bool UpdaterInstalled() {
  const std::string path = UpdaterPath();
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string NoUpdaterText() {
  return "No updater is installed (" + UpdaterPath() + "). Updates come with new builds of Korvane.";
}

std::string ExecutableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path dir = ec ? std::filesystem::current_path(ec) : exe.parent_path();
  std::string s = dir.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

namespace {

// The file every game data folder holds (the fallback text table).
bool HoldsGameData(const std::string& dir) {
  struct stat st{};
  return ::stat((dir + "/kv_res.lst").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Works on the text alone: symbolic links are not followed and the path need not exist. With the
// default relative path, programs in /usr/lib/korvane/bin give /usr/share/games/korvane.
std::string Lexical(const std::string& path) {
  std::string s = std::filesystem::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string InstalledDataDirectory() { return Lexical(ExecutableDirectory() + "/" + KV_DATA_FROM_PROGRAMS); }

}  // namespace

bool RunningInstalled() {
  // Data beside the executable wins. If neither folder holds it the answer is false, and
  // GameDataDirectory() returns the executable's folder.
  static const bool installed = !HoldsGameData(ExecutableDirectory()) && HoldsGameData(InstalledDataDirectory());
  return installed;
}

std::string GameDataDirectory() { return RunningInstalled() ? InstalledDataDirectory() : ExecutableDirectory(); }

std::string DefaultUserDirectory() {
  // Only absolute folders count, as for every XDG variable.
  auto absolute = [](const char* v) { return v && v[0] == '/'; };
  const char* own = std::getenv("KORVANE_USER_DIR");
  if (own && *own) {
    std::error_code ec;
    // A relative value is resolved against the current folder; an empty variable counts as unset.
    return Lexical(absolute(own) ? std::string(own) : std::filesystem::current_path(ec).string() + "/" + own);
  }
  if (!RunningInstalled()) return {};
  if (const char* data = std::getenv("XDG_DATA_HOME"); absolute(data)) return Lexical(std::string(data) + "/korvane");
  const char* home = std::getenv("HOME");
  if (!absolute(home)) return {};
  return Lexical(std::string(home) + "/.local/share/korvane");
}

const std::string& WriteRoot() { return g_launcher.user_dir.empty() ? g_launcher.base_dir : g_launcher.user_dir; }

const std::string& ProgramRoot() { return g_launcher.program_dir.empty() ? g_launcher.base_dir : g_launcher.program_dir; }

}  // namespace kv
