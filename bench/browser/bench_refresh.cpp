// Starts 5,000 game servers of the test network on 127.0.0.1, refreshes them
// (info query) with the default socket limit, and prints servers per second,
// CPU time per server (this thread only, the servers run on their own) and
// the peak of open query sockets. Usage: bench_browser_refresh [SERVERS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "browser/net_game_doc.h"
#include "browser/refresh.h"
#include "platform/async_socket.h"
#include "base/launcher.h"
#include "test_network.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  if (count < 1 || count > 20000) {
    std::fprintf(stderr, "usage: bench_browser_refresh [1..20000]\n");
    return 2;
  }
  // One descriptor per server plus the query sockets.
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < static_cast<rlim_t>(count + 256)) {
    std::fprintf(stderr, "bench_browser_refresh: need %d descriptors, have %ld\n", count + 256, (long)rl.rlim_cur);
    return 1;
  }
  kv::Launcher().socket_budget = static_cast<int>(rl.rlim_cur - 8);

  kv::TestNetworkSpec plan;
  plan.master.enabled = false;
  plan.servers.resize(static_cast<size_t>(count));
  kv::TestNetwork net(plan);
  if (!net.Start()) {
    std::fprintf(stderr, "bench_browser_refresh: %s\n", net.Error().c_str());
    return 1;
  }

  kv::DocOptions options;
  options.load_file = false;
  kv::CNetGameDoc doc(options);
  for (int i = 0; i < count; ++i) doc.AddServer("127.0.0.1", net.ServerPort(static_cast<size_t>(i)), false);

  kv::RefreshParams params = doc.DefaultParams();
  kv::CAsyncSocket::ResetPeakOpenCount();
  const int sockets_before = kv::CAsyncSocket::OpenCount();
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = ThreadCpuSeconds();
  int peak = 0;
  {
    kv::CRefreshDlg dlg(params, doc.servers);
    do {
      kv::PumpSocketEvents(2);
    } while (dlg.Tick());
    peak = dlg.PeakSockets();
  }
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  int done = 0;
  for (kv::CServerInfo* s = doc.servers; s; s = s->next) done += s->status == kv::Done;
  std::printf("servers            %d (%d answered)\n", count, done);
  std::printf("socket limit       %d\n", params.socket_limit);
  std::printf("wall time          %.3f s\n", wall);
  std::printf("servers/second     %.0f\n", count / wall);
  std::printf("CPU time/server    %.1f us\n", cpu / count * 1e6);
  std::printf("peak open sockets  %d (process-wide %d)\n", peak, kv::CAsyncSocket::PeakOpenCount() - sockets_before);
  return done == count ? 0 : 1;
}
