// Refresh of test-network game servers on 127.0.0.1 (info query), at 5,000,
// 15,000 and 50,000 servers by default: korvane-query beside qstat
// ("quakestat -hlqs", the same query), whole processes, at the same number
// of queries in flight, both given the same server file. The servers run in
// child processes of this one (at most 12,500 sockets each, servers dealt out
// in turn), so neither side shares a process with them. Each run is a pair (ours, then qstat's); the
// figures are the pair with the median wall-time ratio, and the ratios are
// the medians over the pairs. CPU time is each process's user + system
// time, with the user part's share shown beside it; the servers' CPU time meanwhile is printed too, since on a busy
// machine wall time follows the CPU time of both sides.
//
// Usage: bench_browser_refresh [--sockets N] [--runs N] [--no-qstat] [--hold] [SERVERS]...
// --hold starts the servers of the largest size, writes their list, prints
// its path and waits until standard input ends: for a profiler run by hand.
// Run it inside a network namespace of your own: the servers take fixed
// ports from 1100 up, outside the system's range for automatic ports (a
// client that makes a socket per server, as qstat does, would otherwise pay
// for a search through ports taken by servers). 50,000 servers need that
// range narrowed, in the namespace:
//   sysctl -w net.ipv4.ip_local_port_range="55000 65535"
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
#include <fstream>
#include <string>
#include <vector>

#include "test_network.h"

extern char** environ;

namespace {

constexpr int kFirstPort = 1100;
constexpr int kServersPerShard = 12500;
constexpr int kMaxServers = 60000;

// The lowest port the system hands out by itself.
int FirstAutomaticPort() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 32768;
  in >> low;
  return low;
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

// A process's user + system time so far, from /proc (it is still running).
double ProcCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the name: state is 3, utime 14, stime 15.
  const char* p = text.c_str() + close + 2;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The game servers, in child processes of at most kServersPerShard each, on
// ports kFirstPort + index.
class ServerShards {
 public:
  ~ServerShards() { Stop(); }

  bool Start(int count, std::string* error) {
    // Dealt out in turn, so the servers queried at once are spread over all
    // the processes and neither side waits on one busy server thread.
    const int shards = (count + kServersPerShard - 1) / kServersPerShard;
    for (int shard = 0; shard < shards; ++shard) {
      int ready[2], hold[2];
      if (pipe(ready) != 0 || pipe(hold) != 0) {
        *error = "cannot make a pipe";
        return false;
      }
      const pid_t pid = fork();
      if (pid < 0) {
        *error = "cannot start a server process";
        return false;
      }
      if (pid == 0) {
        close(ready[0]);
        close(hold[1]);
        kv::TestNetworkSpec plan;
        plan.master.enabled = false;
        for (int i = shard; i < count; i += shards) {
          plan.servers.emplace_back();
          plan.servers.back().port = static_cast<uint16_t>(kFirstPort + i);
        }
        kv::TestNetwork net(plan);
        std::string answer = net.Start() ? "ok" : net.Error();
        if (write(ready[1], answer.data(), answer.size()) < 0) _exit(1);
        close(ready[1]);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        net.Stop();
        _exit(0);
      }
      close(ready[1]);
      close(hold[0]);
      pids_.push_back(pid);
      holds_.push_back(hold[1]);
      char buf[512] = {};
      const ssize_t got = read(ready[0], buf, sizeof buf - 1);
      close(ready[0]);
      if (got <= 0 || std::string(buf) != "ok") {
        *error = got > 0 ? std::string(buf) : "a server process ended";
        return false;
      }
    }
    return true;
  }

  void Stop() {
    for (int fd : holds_) close(fd);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    holds_.clear();
    pids_.clear();
  }

  double CpuSeconds() const {
    double sum = 0;
    for (pid_t pid : pids_) sum += ProcCpuSeconds(pid);
    return sum;
  }

 private:
  std::vector<pid_t> pids_;
  std::vector<int> holds_;
};

struct Figures {
  double wall = 0, cpu = 0;
  double user = 0;  // the part of cpu spent outside the system
  double servers_cpu = 0;
  int answered = 0;
  bool ran = false;
};

// Runs a program to its end with stdout into a file; its wall and CPU time,
// and the servers' CPU time meanwhile.
Figures RunProcess(const std::vector<std::string>& args, const std::string& out_path, const ServerShards& shards) {
  Figures f;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double servers0 = shards.CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage ru{};
  if (spawned == 0 && wait4(pid, &status, 0, &ru) == pid) {
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.user = Seconds(ru.ru_utime);
    f.cpu = f.user + Seconds(ru.ru_stime);
    f.servers_cpu = shards.CpuSeconds() - servers0;
    f.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return f;
}

// Lines of a file that contain `word` and none of `unless`.
int CountLines(const std::string& path, const char* word, std::initializer_list<const char*> unless) {
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.find(word) == std::string::npos) continue;
    bool skip = false;
    for (const char* u : unless) skip = skip || line.find(u) != std::string::npos;
    n += !skip;
  }
  return n;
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

double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int sockets = 100;
  int runs = 3;
  bool qstat = true;
  bool hold = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-qstat") {
      qstat = false;
    } else if (a == "--hold") {
      hold = true;
    } else if (a == "--sockets" && i + 1 < argc) {
      sockets = std::atoi(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: bench_browser_refresh [--sockets N] [--runs N] [--no-qstat] [--hold] [SERVERS]...\n");
      return 0;
    } else {
      sizes.push_back(std::atoi(a.c_str()));
    }
  }
  if (sizes.empty()) sizes = {5000, 15000, 50000};
  int largest = 0;
  for (int n : sizes) {
    if (n < 1 || n > kMaxServers) {
      std::fprintf(stderr, "bench_browser_refresh: sizes are 1..%d\n", kMaxServers);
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
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < static_cast<rlim_t>(std::min(largest, kServersPerShard) + sockets + 256)) {
    std::fprintf(stderr, "bench_browser_refresh: too few descriptors (%ld)\n", static_cast<long>(rl.rlim_cur));
    return 1;
  }

  if (kFirstPort + largest > FirstAutomaticPort()) {
    std::fprintf(stderr,
                 "bench_browser_refresh: %d servers need ports %d..%d, below the automatic ports from %d; in your\n"
                 "network namespace: sysctl -w net.ipv4.ip_local_port_range=\"%d 65535\"\n",
                 largest, kFirstPort, kFirstPort + largest - 1, FirstAutomaticPort(),
                 std::min(kFirstPort + largest + 1000, 60000));
    return 2;
  }
  ServerShards shards;
  std::string error;
  if (!shards.Start(largest, &error)) {
    std::fprintf(stderr, "bench_browser_refresh: %s\n", error.c_str());
    return 1;
  }
  char dir_template[] = "/tmp/kv_bench_refresh_XXXXXX";
  if (!mkdtemp(dir_template)) {
    std::fprintf(stderr, "bench_browser_refresh: cannot make a temporary folder\n");
    return 1;
  }
  const std::string dir = dir_template;
  // The query tool keeps its settings here, not in the home folder.
  setenv("KORVANE_CONFIG_DIR", dir.c_str(), 1);
  const std::string list_path = dir + "/servers.txt", out_path = dir + "/out.txt";
  const std::string query = std::string(KV_GAME_DIR) + "/korvane-query";
  const std::string maxsim = std::to_string(sockets);
  if (hold) {
    {
      std::ofstream list(list_path, std::ios::trunc);
      for (int i = 0; i < largest; ++i) list << "127.0.0.1:" << kFirstPort + i << "\n";
    }
    std::printf("%d servers listed in %s; ends with standard input\n", largest, list_path.c_str());
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    shards.Stop();
    unlink(list_path.c_str());
    rmdir(dir.c_str());
    return 0;
  }

  double load[3] = {};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf("%d queries in flight, whole processes, median of %d pairs, load average %.2f\n", sockets, runs, load[0]);
  std::printf("%8s | %8s %8s %7s %5s %8s | %8s %8s %7s %5s %8s | %6s %6s\n", "servers", "ours s", "CPU s", "us/srv",
              "user", "answered", "qstat s", "CPU s", "us/srv", "user", "answered", "wall x", "CPU x");
  bool all = true;
  std::string servers_line;
  for (int count : sizes) {
    {
      std::ofstream list(list_path, std::ios::trunc);
      for (int i = 0; i < count; ++i) list << "127.0.0.1:" << kFirstPort + i << "\n";
    }
    std::vector<Figures> ours, theirs;
    std::vector<double> wall_x, cpu_x;
    for (int r = 0; r < runs; ++r) {
      Figures o = RunProcess({query, "--servers", list_path, "--maxsockets", maxsim}, out_path, shards);
      o.answered = CountLines(out_path, " Done", {});
      ours.push_back(o);
      if (!qstat) continue;
      Figures q = RunProcess({"quakestat", "-default", "hlqs", "-maxsim", maxsim, "-raw", ",", "-nh", "-f", list_path},
                             out_path, shards);
      q.answered = CountLines(out_path, "127.0.0.1", {"TIMEOUT", "DOWN", "ERROR"});
      theirs.push_back(q);
      if (o.ran && q.ran && q.wall > 0 && q.cpu > 0) {
        wall_x.push_back(o.wall / q.wall);
        cpu_x.push_back(o.cpu / q.cpu);
      }
    }
    // The pair whose wall ratio is the median (ours alone: the median wall).
    size_t pick = 0;
    if (!wall_x.empty()) {
      const double m = MedianOf(wall_x);
      for (size_t i = 0; i < wall_x.size(); ++i)
        if (wall_x[i] == m) pick = i;
    } else {
      std::vector<double> walls;
      for (const Figures& f : ours) walls.push_back(f.wall);
      const double m = MedianOf(walls);
      for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i].wall == m) pick = i;
    }
    const Figures& o = ours[pick];
    int answered = count;
    for (const Figures& f : ours) answered = std::min(answered, f.ran ? f.answered : 0);
    all = all && answered == count;
    auto user_share = [](const Figures& f) { return f.cpu > 0 ? 100.0 * f.user / f.cpu : 0.0; };
    std::printf("%8d | %8.3f %8.3f %7.1f %4.0f%% %8d |", count, o.wall, o.cpu, o.cpu / count * 1e6, user_share(o),
                answered);
    servers_line += " " + std::to_string(count) + ": " + std::to_string(o.servers_cpu).substr(0, 5);
    if (!wall_x.empty()) {
      const Figures& q = theirs[pick];
      std::printf(" %8.3f %8.3f %7.1f %4.0f%% %8d | %6.2f %6.2f\n", q.wall, q.cpu, q.cpu / count * 1e6, user_share(q),
                  q.answered, MedianOf(wall_x), MedianOf(cpu_x));
      servers_line += " / " + std::to_string(q.servers_cpu).substr(0, 5);
    } else {
      std::printf(" %8s %8s %7s %5s %8s | %6s %6s\n", "-", "-", "-", "-", "-", "-", "-");
    }
    std::fflush(stdout);
  }
  std::printf("goal: wall x and CPU x at most 0.40 (ours / qstat), CPU us/srv flat across sizes\n");
  std::printf("user: the share of the CPU time spent outside the system (the rest is the system calls)\n");
  std::printf("servers' CPU s during the median pair (ours / qstat's):%s\n", servers_line.c_str());
  shards.Stop();
  unlink(list_path.c_str());
  unlink(out_path.c_str());
  rmdir(dir.c_str());
  return all ? 0 : 1;
}
