// kvds: the dedicated server program. It runs the game server its command
// line describes (kvds_options.h) until it is interrupted: the server
// queries, the join handshake, the LAN broadcast and the heartbeats to the
// masters. Content (maps, the comm list) is found below the directory the
// program lives in, wherever it is started from.
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/launcher.h"
#include "game_files.h"
#include "kvds_options.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string BaseDirectory(const char* argv0) {
  char path[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe = n > 0 ? std::string(path, size_t(n)) : std::string(argv0 ? argv0 : "");
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

void Say(const std::string& line) {
  std::printf("kvds: %s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kv::KvdsOptions opt;
  std::string error;
  if (!kv::ParseKvdsOptions(args, &opt, &error)) {
    std::fprintf(stderr, "kvds: %s\n%s", error.c_str(), kv::kKvdsUsage);
    return kv::kKvdsExitUsage;
  }
  if (opt.help) {
    std::fputs(kv::kKvdsUsage, stdout);
    return kv::kKvdsExitOk;
  }
  for (const auto& cmd : opt.ignored) std::fprintf(stderr, "kvds: ignoring %s\n", cmd.c_str());

  kv::eng::HostSettings& s = opt.server;
  const std::string base = kv::RunningInstalled() ? kv::GameDataDirectory() : BaseDirectory(argv[0]);
  if (!kv::eng::MapExists(base, s.game_dir, s.map)) {
    std::fprintf(stderr, "kvds: map %s not found: no maps/%s.bsp in %s/%s or %s/tessaly\n", s.map.c_str(),
                 s.map.c_str(), base.c_str(), s.game_dir.c_str(), base.c_str());
    return kv::kKvdsExitUsage;
  }
  if (opt.password_from_stdin) {
    std::string line;
    std::getline(std::cin, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    s.password = line.substr(0, 127);
  }
  // Without +port the first free one of the ten ports the LAN search asks
  // is taken, so a second server on the machine works.
  if (!opt.port_given) {
    std::string lan_port = opt.lan_port;
    if (lan_port.empty())
      if (const char* env = std::getenv("KORVANE_LAN_PORT")) lan_port = env;
    long p = lan_port.empty() ? 0 : std::strtol(lan_port.c_str(), nullptr, 10);
    s.port = p > 0 && p <= 65535 - 9 ? uint16_t(p) : uint16_t(kv::kKvdsDefaultPort);
    s.port_tries = 10;
  } else {
    s.port_tries = 1;
  }
  if (s.lan_broadcast.empty())
    if (const char* env = std::getenv("KORVANE_LAN_BROADCAST")) s.lan_broadcast = env;
  if (s.announce && !s.lan) {
    std::string file = opt.comm_file.empty() ? (opt.vellum ? "vellumcomm.lst" : "orbcomm.lst") : opt.comm_file;
    std::string where;
    s.masters = kv::eng::LoadCommListMasters(base, s.game_dir, file, &where);
    if (where.empty()) Say("no comm list " + file + ": not announcing to any master");
  }

  std::string settings_file;
  s.rules = kv::eng::LoadServerSettings(base, s.game_dir, &settings_file);
  if (!settings_file.empty())
    Say("server settings from " + settings_file + " (" + std::to_string(s.rules.size()) + " rules)");

  kv::eng::GameHost host;
  if (!host.Start(s, Now(), &error)) {
    std::fprintf(stderr, "kvds: %s\n", error.c_str());
    return kv::kKvdsExitFailed;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  Say("serving \"" + s.hostname + "\" on " + s.map + " (" + s.game_dir + ", " + std::to_string(s.max_players) +
      " players max" + (s.password.empty() ? "" : ", password") + (s.lan ? ", LAN game" : "") + ") at " +
      s.bind_ip + ":" + std::to_string(host.port()));
  for (const auto& m : s.masters) Say("announcing to master " + m.host + ":" + std::to_string(m.port));
  while (!g_stop) {
    for (const auto& line : host.TakeEvents()) Say(line);
    host.Wait(250);
    host.Service(Now());
  }
  host.Stop("Server shut down.");
  Say("stopped");
  return kv::kKvdsExitOk;
}
