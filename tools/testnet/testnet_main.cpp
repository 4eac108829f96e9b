// korvane-testnet: runs a local test network on 127.0.0.1 until it is
// interrupted. Usage:
//   korvane-testnet [CONFIG] [--comm FILE]
// Without CONFIG a small demonstration network starts on fixed ports (the
// bundled comm list names them), with two chat rooms and a mod server whose
// catalogue names two custom games served by real HTTP and FTP servers on
// 127.0.0.1. Its two LAN servers answer the broadcast to 127.255.255.255 at
// ports 27500 and 27501 (the demo's LAN base port); the passworded server's
// password is "secret". --comm writes a comm list naming this network's
// master, directory and mod server.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "mod_files.h"
#include "base/launcher.h"
#include "test_network.h"
#include "testnet_config.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Used when no config file is given; also what "./dev run" starts.
const char kDemoConfig[] = R"cfg(
master { port 27010 batch 4 }
directory { port 6001 }
factory { port 6002 status 2 started 6100 }
room { name "Lobby" port 6200 }
room { name "Tactics" port 6201 }
server { name "Harbor Nights" map harbor dir opl max 16 port 27015
  player "Vex" 21 1204.5  player "Marrow" 17 980  player "Tallis" 3 65
  rule mp_timelimit 20  rule mp_fraglimit 50  rule mp_friendlyfire 0 }
server { name "Quarry Pit (password)" map quarry dir opl max 8 password secret port 27016
  player "Ostrava" 4 300  rule mp_timelimit 30 }
server { name "Empty Relay" map relay dir opl max 24 port 27017 latency 120 rule sv_gravity 800 }
server { name "Listen Server" map harbor dir opl max 10 type l os w port 27018
  player "Kestrel" 0 12 }
server { name "Stonewall Classic" map stonewall dir tessaly max 12 port 27019 loss 0.2 }
server { name "Hammerfall Forge" map forge dir hammerfall description Hammerfall max 12 port 27020
  player "Anvil" 9 400  player "Sledge" 4 380 }
server { name "Old Fort (older version)" map fort dir opl max 12 protocol 46 port 27021 }
server { name "LAN Party" map outpost dir opl max 8 type l lan 1 port 27500  player "Juno" 5 400 }
server { name "Basement LAN" map relay dir opl max 4 lan 1 port 27501 }
)cfg";

// The demo's mod server and the HTTP and FTP servers of its mod files.
constexpr uint16_t kDemoModServerPort = 27011;
constexpr uint16_t kDemoHttpPort = 27080;
constexpr uint16_t kDemoFtpPort = 27021;

int Usage(bool asked) {
  std::fputs("usage: korvane-testnet [CONFIG] [--comm FILE]\n", asked ? stdout : stderr);
  if (asked)
    std::fputs(
        "Runs a local test network on 127.0.0.1 until it is interrupted. Without CONFIG the\n"
        "demonstration network starts on the fixed ports the bundled comm list names: a master,\n"
        "a directory and a factory server, two chat rooms, game servers (two answer the LAN\n"
        "broadcast to 127.255.255.255 at ports 27500 and 27501; the passworded one's password\n"
        "is \"secret\") and a mod server whose custom games are served over HTTP and FTP.\n"
        "  --comm FILE   write a comm list naming this network's master, directory and mod server\n"
        "Prints \"ready\" when every server listens. Exit codes: 0 stopped, 1 could not start,\n"
        "2 bad arguments.\n",
        stdout);
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path, comm_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--comm" && i + 1 < argc) comm_path = argv[++i];
    else if (a == "--help" || a == "-h") return Usage(true);
    else if (!a.empty() && a[0] != '-' && config_path.empty()) config_path = a;
    else return Usage(false);
  }

  std::string text = kDemoConfig;
  if (!config_path.empty()) {
    std::ifstream in(config_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "korvane-testnet: cannot read %s\n", config_path.c_str());
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  kv::TestNetworkSpec plan;
  std::string error;
  if (!kv::ParseTestnetConfig(text, &plan, &error)) {
    std::fprintf(stderr, "korvane-testnet: %s: %s\n", config_path.empty() ? "built-in config" : config_path.c_str(),
                 error.c_str());
    return 1;
  }

  // The demo's mod files live in a folder of their own for as long as it runs.
  kv::ModFileServers files;
  std::string files_root;
  if (config_path.empty()) {
    char tmpl[] = "/tmp/korvane-mods.XXXXXX";
    if (!mkdtemp(tmpl)) {
      std::fprintf(stderr, "korvane-testnet: cannot make a folder for the mod files\n");
      return 1;
    }
    files_root = tmpl;
    plan.mod_server.enabled = true;
    plan.mod_server.port = kDemoModServerPort;
    plan.mod_server.catalogue = kv::WriteDemoMods(files_root, kDemoHttpPort, kDemoFtpPort);
    if (!files.Start(files_root, kDemoHttpPort, kDemoFtpPort)) {
      std::fprintf(stderr, "korvane-testnet: %s\n", files.Error().c_str());
      std::error_code ec;
      std::filesystem::remove_all(files_root, ec);
      return 1;
    }
  }
  auto remove_files = [&] {
    files.Stop();
    std::error_code ec;
    if (!files_root.empty()) std::filesystem::remove_all(files_root, ec);
  };
  // Rooms run as chat server processes, the program beside this one.
  const std::string chat_program = kv::ExecutableDirectory() + "/kvchatserv";
  if (::access(chat_program.c_str(), X_OK) == 0) plan.chat.program = chat_program;

  kv::TestNetwork net(std::move(plan));
  if (!net.Start()) {
    std::fprintf(stderr, "korvane-testnet: %s\n", net.Error().c_str());
    remove_files();
    return 1;
  }
  if (!comm_path.empty()) {
    // Written whole and renamed into place, so a reader never sees half of it.
    std::string temp = comm_path + ".tmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << net.CommListText();
    out.close();
    if (!out || std::rename(temp.c_str(), comm_path.c_str()) != 0) {
      std::fprintf(stderr, "korvane-testnet: cannot write %s\n", comm_path.c_str());
      remove_files();
      return 1;
    }
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (net.MasterPort()) std::printf("master     127.0.0.1:%u\n", net.MasterPort());
  if (net.DirectoryPort()) std::printf("directory  127.0.0.1:%u\n", net.DirectoryPort());
  if (net.FactoryPort()) std::printf("factory    127.0.0.1:%u\n", net.FactoryPort());
  if (net.ModServerPort()) std::printf("mods       127.0.0.1:%u\n", net.ModServerPort());
  if (files.Running())
    std::printf("mod files  http://127.0.0.1:%u/  ftp://127.0.0.1:%u/\n", files.HttpPort(), files.FtpPort());
  for (size_t i = 0; i < net.Spec().chat.rooms.size(); ++i)
    std::printf("room       127.0.0.1:%u  %s\n", net.RoomPort(i), net.Spec().chat.rooms[i].name.c_str());
  for (size_t i = 0; i < net.Spec().servers.size(); ++i) {
    if (i == 20) {
      std::printf("... and %zu more game servers\n", net.Spec().servers.size() - 20);
      break;
    }
    std::printf("server     127.0.0.1:%u  %s\n", net.ServerPort(i), net.Spec().servers[i].name.c_str());
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (!g_stop) pause();
  net.Stop();
  remove_files();
  return 0;
}
