// Start-up time: from starting the process to its first present, for the
// launcher (its default full-screen start, menu painted) and for a bare SDL2 +
// SDL2_ttf program with one 640x480 window and one line of text. Runs each
// several times, alternating, and prints the medians and their ratio beside
// the goal (the launcher at most 1.5 times the bare program).
// Usage: bench_startup [RUNS]   (default 7; uses $DISPLAY, else SDL's offscreen driver)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 1.5;

// Seconds from start to the stamp the child wrote, or -1.
double TimeToFirstPresent(const std::string& program, std::vector<std::string> args, const fs::path& stamp) {
  fs::remove(stamp);
  const uint64_t t0 = kv::MonotonicNanos();
  pid_t pid = kv::StartProcess(program, args);
  if (pid <= 0) return -1;
  int status = -1;
  // Bounded: a child that never presents is ended after 30 s.
  for (int i = 0; i < 3000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    ::usleep(10000);
    if (i == 2999) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
  }
  std::ifstream in(stamp);
  unsigned long long t1 = 0;
  if (!(in >> t1) || t1 < t0) return -1;
  return double(t1 - t0) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))) {
    std::fprintf(stderr, "usage: bench_startup [RUNS]\n");
    return argc == 2 ? 0 : 2;
  }
  const int runs = argc == 2 ? std::atoi(argv[1]) : 7;
  if (runs < 1 || runs > 100) {
    std::fprintf(stderr, "bench_startup: RUNS must be 1..100\n");
    return 2;
  }
  const fs::path game(KV_GAME_DIR);
  const fs::path work = fs::temp_directory_path() / ("kv_bench_startup_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "config");
  // The launcher's own settings and lock, away from the real ones.
  ::setenv("KORVANE_CONFIG_DIR", (work / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const fs::path stamp = work / "stamp";
  ::setenv("KORVANE_STARTUP_PROBE", stamp.c_str(), 1);

  const std::string launcher = (game / "korvane").string();
  // One start first, so the settings a first start writes exist for every measured run.
  if (TimeToFirstPresent(launcher, {}, stamp) < 0) {
    std::fprintf(stderr, "bench_startup: %s did not reach its first present\n", launcher.c_str());
    fs::remove_all(work);
    return 1;
  }
  std::vector<double> bare, full;
  for (int i = 0; i < runs; ++i) {
    double b = TimeToFirstPresent(KV_BARE_SDL, {stamp.string()}, stamp);
    double l = TimeToFirstPresent(launcher, {}, stamp);
    if (b < 0 || l < 0) {
      std::fprintf(stderr, "bench_startup: run %d failed (bare %.3f, launcher %.3f)\n", i + 1, b, l);
      fs::remove_all(work);
      return 1;
    }
    bare.push_back(b);
    full.push_back(l);
  }
  fs::remove_all(work);
  const double mb = Median(bare), ml = Median(full), ratio = ml / mb;
  std::printf("start to first present, median of %d runs (%s)\n", runs,
              std::getenv("SDL_VIDEODRIVER") ? "offscreen driver" : "X display");
  std::printf("  bare SDL2 + SDL2_ttf  %8.3f s   (min %.3f, max %.3f)\n", mb, *std::min_element(bare.begin(), bare.end()),
              *std::max_element(bare.begin(), bare.end()));
  std::printf("  korvane               %8.3f s   (min %.3f, max %.3f)\n", ml, *std::min_element(full.begin(), full.end()),
              *std::max_element(full.begin(), full.end()));
  std::printf("  ratio                 %8.2f x   goal <= %.1f x: %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "not met");
  return 0;
}
