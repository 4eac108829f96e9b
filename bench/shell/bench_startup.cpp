// Start-up time: from starting the process to its first present, for the
// launcher (its default full-screen start, menu painted) and for a bare SDL2 +
// SDL2_ttf program with one 640x480 window and one line of text. Runs each
// several times, alternating, and prints the medians and their ratio beside
// the goal (the launcher at most 1.5 times the bare program). Then the memory
// each holds once its first picture is up and it has settled (the launcher's
// main menu, the bare program's window): resident set medians, the
// launcher's split into its own memory, file pages and shared memory, and
// the goal (the launcher's main menu under 20 MiB, full screen); and the
// launcher windowed, whose window surface is the bare program's size.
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
constexpr double kMemoryGoalMiB = 20;
// After its first picture the launcher still starts its sound on the worker.
constexpr int kSettleMs = 1500;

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

// Resident memory in kB, from /proc/PID/status.
struct Resident {
  double rss = -1, anon = 0, file = 0, shmem = 0;
};

Resident ReadResident(pid_t pid) {
  Resident r;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  double kb = 0;
  while (in >> key) {
    if (key == "VmRSS:" && in >> kb) r.rss = kb;
    else if (key == "RssAnon:" && in >> kb) r.anon = kb;
    else if (key == "RssFile:" && in >> kb) r.file = kb;
    else if (key == "RssShmem:" && in >> kb) r.shmem = kb;
    in.ignore(1 << 20, '\n');
  }
  return r;
}

// Starts the program, waits for its first picture and for it to settle,
// reads its resident memory and ends it.
Resident MemoryAtRest(const std::string& program, std::vector<std::string> args, const fs::path& stamp) {
  fs::remove(stamp);
  pid_t pid = kv::StartProcess(program, args);
  if (pid <= 0) return {};
  Resident r;
  int status = -1;
  bool ended = false;
  // Bounded: 30 s for the first picture.
  for (int i = 0; i < 3000 && !ended; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    else if (fs::exists(stamp) && fs::file_size(stamp) > 0) break;
    ::usleep(10000);
  }
  if (!ended && fs::exists(stamp)) {
    ::usleep(kSettleMs * 1000);
    r = ReadResident(pid);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return r;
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
  // Memory: fewer pairs do, each holds its picture for a while.
  const int memory_runs = std::min(runs, 5);
  ::setenv("KORVANE_STARTUP_PROBE_KEEP", "1", 1);
  std::vector<double> bare_rss, rss, anon, file, shmem, windowed_rss;
  for (int i = 0; i < memory_runs; ++i) {
    Resident b = MemoryAtRest(KV_BARE_SDL, {stamp.string(), "--stay"}, stamp);
    // Named each time: the launcher keeps the choice in its settings.
    Resident l = MemoryAtRest(launcher, {"-full"}, stamp);
    Resident w = MemoryAtRest(launcher, {"-windowed"}, stamp);
    if (b.rss < 0 || l.rss < 0 || w.rss < 0) {
      std::fprintf(stderr, "bench_startup: memory run %d failed\n", i + 1);
      fs::remove_all(work);
      return 1;
    }
    bare_rss.push_back(b.rss);
    rss.push_back(l.rss);
    anon.push_back(l.anon);
    file.push_back(l.file);
    shmem.push_back(l.shmem);
    windowed_rss.push_back(w.rss);
  }
  ::unsetenv("KORVANE_STARTUP_PROBE_KEEP");
  fs::remove_all(work);
  const double mb = Median(bare), ml = Median(full), ratio = ml / mb;
  std::printf("start to first present, median of %d runs (%s)\n", runs,
              std::getenv("SDL_VIDEODRIVER") ? "offscreen driver" : "X display");
  std::printf("  bare SDL2 + SDL2_ttf  %8.3f s   (min %.3f, max %.3f)\n", mb, *std::min_element(bare.begin(), bare.end()),
              *std::max_element(bare.begin(), bare.end()));
  std::printf("  korvane               %8.3f s   (min %.3f, max %.3f)\n", ml, *std::min_element(full.begin(), full.end()),
              *std::max_element(full.begin(), full.end()));
  std::printf("  ratio                 %8.2f x   goal <= %.1f x: %s\n", ratio, kGoal, ratio <= kGoal ? "met" : "not met");
  const double mib = 1024;
  const double mr = Median(rss) / mib;
  std::printf("resident memory %.1f s after the first picture, median of %d runs\n", kSettleMs / 1000.0, memory_runs);
  std::printf("  bare SDL2 + SDL2_ttf  %8.1f MiB\n", Median(bare_rss) / mib);
  std::printf("  korvane main menu     %8.1f MiB   goal < %.0f MiB: %s\n", mr, kMemoryGoalMiB,
              mr < kMemoryGoalMiB ? "met" : "not met");
  std::printf("    own memory %.1f MiB, file pages (program, libraries, fonts) %.1f MiB, shared memory %.1f MiB\n",
              Median(anon) / mib, Median(file) / mib, Median(shmem) / mib);
  // The window the size of the bare program's: the same window surface.
  std::printf("  korvane, windowed     %8.1f MiB\n", Median(windowed_rss) / mib);
  return 0;
}
