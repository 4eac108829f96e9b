// kvchatserv: one chat room's server on 127.0.0.1, the program a factory
// starts for a new room. Usage:
//   kvchatserv --name ROOM [--port N] [--directory A.B.C.D:PORT] [--path PATH] [--max-users N]
//              [--legacy-peer 1]   (an older launcher in the room, see chat_server.h)
// The room password, if any, is read from the environment variable
// KORVANE_CHAT_PASSWORD. Prints "port N" once it listens and "ready" once
// the directory lists it; runs until interrupted or until its directory
// server goes away. Exit codes: 0 stopped, 1 could not start, 2 bad arguments.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chat_server.h"
#include "chat_services.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr const char kUsage[] =
    "usage: kvchatserv --name ROOM [--port N] [--directory A.B.C.D:PORT] [--path PATH] [--max-users N]\n"
    "                  [--legacy-peer 0|1]\n"
    "  Serves one chat room on 127.0.0.1 (TCP and UDP on the same port; 0 or no --port: any free one).\n"
    "  With --directory the room registers there and the server ends when that server goes away.\n"
    "  The room password is read from the environment variable KORVANE_CHAT_PASSWORD.\n"
    "  Prints \"port N\" when listening and \"ready\" when listed. Exit codes: 0 stopped,\n"
    "  1 could not start, 2 bad arguments.\n";

bool Number(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kv::TestChatRoomConfig room;
  room.name.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "kvchatserv: %s needs a value\n%s", a.c_str(), kUsage);
      return 2;
    }
    const char* v = argv[++i];
    long n = 0;
    if (a == "--name") {
      room.name = v;
    } else if (a == "--port" && Number(v, 0, 65535, &n)) {
      room.port = static_cast<uint16_t>(n);
    } else if (a == "--max-users" && Number(v, 1, 4096, &n)) {
      room.max_users = static_cast<int>(n);
    } else if (a == "--directory") {
      room.directory = v;
    } else if (a == "--path") {
      room.path = v;
    } else if (a == "--legacy-peer" && Number(v, 0, 1, &n)) {
      room.legacy_peer = n != 0;
    } else {
      std::fprintf(stderr, "kvchatserv: bad option %s %s\n%s", a.c_str(), v, kUsage);
      return 2;
    }
  }
  if (room.name.empty()) {
    std::fprintf(stderr, "kvchatserv: --name is required\n%s", kUsage);
    return 2;
  }
  if (const char* pw = std::getenv(kv::kChatPasswordVariable)) {
    room.password = pw;
    ::unsetenv(kv::kChatPasswordVariable);
  }

  // Whoever started it may stop reading its output once it is ready.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  kv::TestChatServer server(room);
  // The port is told before the registration: a factory answers its client
  // with it while its own directory may still be busy.
  server.on_listening = [](uint16_t port) {
    std::printf("port %u\n", port);
    std::fflush(stdout);
  };
  if (!server.Start()) {
    std::fprintf(stderr, "kvchatserv: %s\n", server.Error().c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (!g_stop && !(!room.directory.empty() && server.DirectoryLost())) ::usleep(100000);
  server.Stop();
  return 0;
}
