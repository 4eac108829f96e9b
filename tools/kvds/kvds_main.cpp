// kvds: the dedicated server program. It answers the server queries (ping,
// info, players, rules) for the game its command line describes, until it
// is interrupted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "kvds_options.h"
#include "online/message_buffer.h"
#include "test_replies.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kv::KvdsOptions opt;
  std::string error;
  if (!kv::ParseKvdsOptions(args, &opt, &error)) {
    std::fprintf(stderr, "kvds: %s\n", error.c_str());
    return 2;
  }
  for (const auto& cmd : opt.ignored) std::fprintf(stderr, "kvds: ignoring %s\n", cmd.c_str());

  // Without a port on the command line the first free one of the ten ports
  // the LAN search asks is taken, so a second server on the machine works.
  int s = -1;
  sockaddr_in a{};
  int last_errno = 0;
  int tries = opt.port_given ? 1 : 10;
  for (int i = 0; i < tries && s < 0; ++i) {
    s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(opt.server.port + i));
    inet_pton(AF_INET, opt.bind_address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (s >= 0 && (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                   getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)) {
      last_errno = errno;
      ::close(s);
      s = -1;
    }
  }
  if (s < 0) {
    std::fprintf(stderr, "kvds: cannot open %s:%u: %s\n", opt.bind_address.c_str(), opt.server.port,
                 std::strerror(last_errno));
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("kvds: \"%s\" on %s (%s, %d players max) at %s:%u\n", opt.server.name.c_str(), opt.server.map.c_str(),
              opt.server.dir.c_str(), opt.server.max_players, opt.bind_address.c_str(), ntohs(a.sin_port));
  std::fflush(stdout);

  kv::CMessageBuffer out(8192);
  uint8_t buf[2048];
  while (!g_stop) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    ssize_t n = ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
    if (n <= 0) continue;
    if (kv::BuildQueryReply(opt.server, buf, static_cast<size_t>(n), out))
      ::sendto(s, out.Data(), static_cast<size_t>(out.CurSize()), 0, reinterpret_cast<sockaddr*>(&from), flen);
  }
  ::close(s);
  return 0;
}
