// Refresh of test-network game servers on 127.0.0.1 (info query), at 1,000,
// 5,000 and 15,000 servers by default, beside qstat ("quakestat -hlqs", the
// same query) at the same number of queries in flight. For each size it
// prints wall time, CPU time and CPU time per server of both, the medians of
// --runs runs (3). Our CPU time is the refreshing thread's alone (the servers
// run on their own thread); qstat's is its process's user and system time.
// The servers' own CPU time during each is printed too: on a busy machine
// the wall time follows the CPU time of both sides.
//
// Usage: bench_browser_refresh [--sockets N] [--runs N] [--no-qstat] [SERVERS]...
// Exit status 0 when every server answered ours, 1 otherwise, 2 on bad use.
// Without qstat installed (Debian package qstat) only ours is measured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/launcher.h"
#include "browser/browser_host.h"
#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "platform/async_socket.h"
#include "test_network.h"

extern char** environ;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

double ProcessCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return Seconds(r.ru_utime) + Seconds(r.ru_stime);
}

struct Figures {
  double wall = 0, cpu = 0;
  double servers_cpu = 0;  // the test network's thread meanwhile
  int answered = 0;
  bool ran = false;
};

// The run with the median wall time (its CPU figures with it), so one run
// slowed by the machine's other work does not decide the figure.
Figures Median(std::vector<Figures> runs) {
  std::erase_if(runs, [](const Figures& f) { return !f.ran; });
  if (runs.empty()) return {};
  std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.wall < b.wall; });
  Figures m = runs[runs.size() / 2];
  for (const Figures& f : runs) m.answered = std::min(m.answered, f.answered);
  return m;
}

bool QstatInstalled() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (access((dir + "/quakestat").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

Figures RunOurs(const kv::TestNetwork& net, int count, int sockets) {
  kv::DocOptions options;
  options.load_file = false;
  options.rate = 9999;
  kv::CNetGameDoc doc(options);
  for (int i = 0; i < count; ++i) doc.AddServer("127.0.0.1", net.ServerPort(static_cast<size_t>(i)), true);
  kv::RefreshParams params = doc.DefaultParams();
  params.socket_limit = sockets;
  Figures f;
  const auto t0 = std::chrono::steady_clock::now();
  const double process0 = ProcessCpuSeconds();
  const double cpu0 = ThreadCpuSeconds();
  {
    // The loop a run without a display gets (the query tool's).
    kv::CRefreshDlg dlg(params, doc.servers);
    kv::HeadlessHost().RunRefreshModal(dlg);
  }
  f.cpu = ThreadCpuSeconds() - cpu0;
  f.servers_cpu = ProcessCpuSeconds() - process0 - f.cpu;
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (kv::CServerInfo* s = doc.servers; s; s = s->next) f.answered += s->status == kv::Done;
  f.ran = true;
  return f;
}

// Runs quakestat on a server file; counts the servers it reports as up.
Figures RunQstat(const kv::TestNetwork& net, int count, int sockets) {
  Figures f;
  char list_path[] = "/tmp/kv_bench_qstat_XXXXXX";
  const int list_fd = mkstemp(list_path);
  if (list_fd < 0) return f;
  {
    std::string text;
    for (int i = 0; i < count; ++i) text += "127.0.0.1:" + std::to_string(net.ServerPort(static_cast<size_t>(i))) + "\n";
    if (write(list_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      close(list_fd);
      unlink(list_path);
      return f;
    }
    close(list_fd);
  }
  char out_path[] = "/tmp/kv_bench_qstat_out_XXXXXX";
  const int out_fd = mkstemp(out_path);
  const std::string maxsim = std::to_string(sockets);
  const char* argv[] = {"quakestat", "-default", "hlqs", "-maxsim", maxsim.c_str(), "-raw", ",", "-nh", "-f",
                        list_path, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const double process0 = ProcessCpuSeconds();
  const int spawned = posix_spawnp(&pid, "quakestat", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage ru{};
  if (spawned == 0 && wait4(pid, &status, 0, &ru) == pid) {
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.cpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    f.servers_cpu = ProcessCpuSeconds() - process0;
    f.ran = WIFEXITED(status);
    std::ifstream out(out_path);
    std::string line;
    while (std::getline(out, line))
      if (!line.empty() && line.find("TIMEOUT") == std::string::npos && line.find("DOWN") == std::string::npos &&
          line.find("ERROR") == std::string::npos)
        ++f.answered;
  }
  close(out_fd);
  unlink(out_path);
  unlink(list_path);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int sockets = 100;
  int runs = 3;
  bool qstat = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-qstat") {
      qstat = false;
    } else if (a == "--sockets" && i + 1 < argc) {
      sockets = std::atoi(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: bench_browser_refresh [--sockets N] [--runs N] [--no-qstat] [SERVERS]...\n");
      return 0;
    } else {
      sizes.push_back(std::atoi(a.c_str()));
    }
  }
  if (sizes.empty()) sizes = {1000, 5000, 15000};
  int largest = 0;
  for (int n : sizes) {
    if (n < 1 || n > 19000) {
      std::fprintf(stderr, "bench_browser_refresh: sizes are 1..19000\n");
      return 2;
    }
    largest = std::max(largest, n);
  }
  if (sockets < 1 || sockets > 1000) {
    std::fprintf(stderr, "bench_browser_refresh: --sockets is 1..1000\n");
    return 2;
  }
  if (runs < 1 || runs > 50) {
    std::fprintf(stderr, "bench_browser_refresh: --runs is 1..50\n");
    return 2;
  }
  if (qstat && !QstatInstalled()) {
    std::printf("qstat is not installed (Debian package qstat): measuring ours alone\n");
    qstat = false;
  }
  // One descriptor per server plus the query sockets.
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < static_cast<rlim_t>(largest + sockets + 256)) {
    std::fprintf(stderr, "bench_browser_refresh: need %d descriptors, have %ld\n", largest + sockets + 256,
                 static_cast<long>(rl.rlim_cur));
    return 1;
  }
  kv::Launcher().socket_budget = static_cast<int>(rl.rlim_cur - 8);

  double load[3] = {};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf("%d queries in flight, median of %d runs, load average %.2f; CPU us/server = CPU time / servers\n",
              sockets, runs, load[0]);
  std::printf("%8s | %9s %9s %8s %9s | %9s %9s %8s %9s | %6s %6s\n", "servers", "wall s", "CPU s", "us/srv", "answered",
              "qstat s", "CPU s", "us/srv", "answered", "wall x", "CPU x");
  bool all = true;
  std::vector<std::tuple<int, double, double>> servers_cpu;
  for (int count : sizes) {
    kv::TestNetworkSpec plan;
    plan.master.enabled = false;
    plan.servers.resize(static_cast<size_t>(count));
    kv::TestNetwork net(plan);
    if (!net.Start()) {
      std::fprintf(stderr, "bench_browser_refresh: %s\n", net.Error().c_str());
      return 1;
    }
    std::vector<Figures> our_runs, their_runs;
    for (int r = 0; r < runs; ++r) {
      our_runs.push_back(RunOurs(net, count, sockets));
      if (qstat) their_runs.push_back(RunQstat(net, count, sockets));
    }
    const Figures ours = Median(our_runs);
    const Figures theirs = Median(their_runs);
    all = all && ours.answered == count;
    servers_cpu.emplace_back(count, ours.servers_cpu, theirs.ran ? theirs.servers_cpu : -1.0);
    std::printf("%8d | %9.3f %9.3f %8.1f %9d |", count, ours.wall, ours.cpu, ours.cpu / count * 1e6, ours.answered);
    if (theirs.ran) {
      std::printf(" %9.3f %9.3f %8.1f %9d | %6.2f %6.2f\n", theirs.wall, theirs.cpu, theirs.cpu / count * 1e6,
                  theirs.answered, ours.wall / theirs.wall, theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0);
    } else {
      std::printf(" %9s %9s %8s %9s | %6s %6s\n", "-", "-", "-", "-", "-", "-");
    }
  }
  std::printf("goal: CPU us/server flat across sizes; wall x and CPU x at most 0.50 (ours / qstat)\n");
  std::printf("test servers' CPU s during the median runs (ours / qstat's), by size:");
  for (const auto& [count, ours, theirs] : servers_cpu)
    std::printf(" %d: %.3f / %s", count, ours, theirs < 0 ? "-" : std::to_string(theirs).substr(0, 5).c_str());
  std::printf("\n");
  return all ? 0 : 1;
}
