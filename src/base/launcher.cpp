#include "base/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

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

}  // namespace kv
