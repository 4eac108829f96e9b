// The local test network: a master server, any number of game servers and
// the online service's directory and factory servers, all on 127.0.0.1,
// served from one background thread. Tests build a TestNetworkSpec, Start()
// it, read the ports it got and Stop() it (the destructor stops too).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chat_server.h"

namespace kv {

struct TestPlayerSpec {
  std::string name;
  int frags = 0;
  float seconds = 0;  // time connected
  // A schedule, in seconds after the network started: the player is on the
  // server from `arrives` until `leaves` (<0: stays).
  double arrives = 0;
  double leaves = -1;
};

struct TestGameServerSpec {
  std::string name = "Korvane Test Server";
  std::string map = "harbor";
  std::string dir = "opl";
  std::string description = "Outpost Legion";
  std::vector<TestPlayerSpec> players;
  int max_players = 16;
  int protocol = 45;  // the launcher's own; others are listed dimmed and cannot be joined
  char type = 'd';  // 'd' dedicated, 'l' listen, 'p' proxy
  char os = 'l';    // 'l' Linux, 'w' Windows
  bool password = false;
  std::string password_text;  // what joins must give when `password` is set
  bool secure = false;
  // Answers the LAN broadcast (on 127.255.255.255 at its port) and is not
  // listed by the master.
  bool lan = false;
  std::vector<std::pair<std::string, std::string>> rules;
  // Player count announced in the info reply; -1 means players.size().
  int announced_players = -1;

  // Behaviour on the wire.
  int latency_ms = 0;         // every reply waits this long
  double loss = 0;            // share of requests dropped, 0..1
  bool silent = false;        // answers nothing
  bool twice = false;         // sends every reply twice (a duplicating network)
  bool answer_rules = true;   // false: answers everything but rules
  bool answer_players = true;
  uint16_t port = 0;          // 0: an ephemeral port
  // Seconds a joined player that sends nothing keeps its slot.
  double session_timeout = 60;
};

struct TestServerAddress {
  std::string host;  // dotted IPv4
  uint16_t port = 0;
};

struct TestMasterSpec {
  bool enabled = true;
  int batch_size = 50;        // server addresses per list datagram
  // Repeats the last address of each batch at the start of the next one,
  // and lists the first server once more at the very end.
  bool duplicates = false;
  bool out_of_date = false;   // directory requests get the "outofdate" reply
  bool silent = false;
  // A master gone wrong, for the client's bounds: every list reply names
  // `stuck_sequence` as the next batch (0: behaves), or `endless` never names
  // a last batch. Both fill every batch, going round the listed servers.
  int32_t stuck_sequence = 0;
  bool endless = false;
  // Answers every mod information request with the first page, ended by
  // "more-in-list", so a client that follows it never gets further.
  bool mod_info_loop = false;
  // Sends this many unasked directory replies after every list reply, each
  // naming 1,362 masters no other names (a master flooding its clients).
  int directory_flood = 0;
  // Extra addresses listed besides the network's own game servers
  // (unfiltered; e.g. a server that does not exist).
  std::vector<TestServerAddress> extra_servers;
  // Directory reply sections 1 and 2. The network's own directory server is
  // put first in section 1 when it runs, and the master itself in section 2.
  std::vector<TestServerAddress> lodestar_servers;
  std::vector<TestServerAddress> masters;
  // Seconds a server that announced itself with a heartbeat stays listed
  // after its last one.
  int listing_seconds = 90;
  uint16_t port = 0;
};

struct TestDirectoryEntrySpec {
  char type = 'S';            // 'S' service, 'D' directory
  std::string path;           // e.g. "/Korvane/Public"
  std::string name;
  std::string display_name;
  std::string address = "127.0.0.1";
  uint16_t port = 0;
};

struct TestDirectorySpec {
  bool enabled = false;
  // Entries served by path. A running factory is also listed under
  // "/Korvane" as "LodestarFactoryServer".
  std::vector<TestDirectoryEntrySpec> entries;
  int16_t status = 0;         // status of every get-directory reply
  bool silent = false;        // takes connections and requests, answers nothing
  uint16_t port = 0;
};

struct TestFactorySpec {
  bool enabled = false;
  int16_t status = 2;         // 2 = started
  uint16_t started_port = 6100;
  uint16_t port = 0;
};

// The mod server: the catalogue of custom games, served in pages.
struct TestModServerSpec {
  bool enabled = false;
  // One list of key/value pairs per mod (game, gamedir, url_dl, version, ...).
  std::vector<std::vector<std::pair<std::string, std::string>>> catalogue;
  int per_page = 2;           // mods per reply (a reply must fit 2048 bytes)
  bool silent = false;
  // A mod server gone wrong: every reply names `stuck_key` as the next page
  // (0: behaves), and loses its last `cut_bytes` bytes (a cut datagram).
  int32_t stuck_key = 0;
  int cut_bytes = 0;
  uint16_t port = 0;
};

// Chat rooms, each registered with this network's directory server.
struct TestChatSpec {
  // The chat server program (kvchatserv). Set: the rooms below run as
  // processes of it, and the factory starts one for every room a client
  // creates. Empty: the rooms run inside this process and the factory only
  // answers with its configured status and port.
  std::string program;
  std::vector<TestChatRoomConfig> rooms;
  int max_started = 32;  // rooms the factory may start
};

struct TestNetworkSpec {
  TestMasterSpec master;
  TestModServerSpec mod_server;
  std::vector<TestGameServerSpec> servers;
  TestDirectorySpec directory;
  TestFactorySpec factory;
  TestChatSpec chat;
  uint32_t seed = 1;          // packet-loss draws
};

class TestNetwork {
 public:
  explicit TestNetwork(TestNetworkSpec plan);
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // Binds every socket and starts the thread. False (with Error()) when a
  // socket cannot be made or bound; nothing runs then.
  bool Start();
  void Stop();
  bool Running() const { return thread_.joinable(); }
  const std::string& Error() const { return error_; }

  const TestNetworkSpec& Spec() const { return config_; }
  uint16_t MasterPort() const;
  uint16_t ServerPort(size_t index) const;
  uint16_t DirectoryPort() const;
  uint16_t FactoryPort() const;
  uint16_t ModServerPort() const;
  // Port of configured room i (0 when it did not start), and the rooms the
  // factory has started so far.
  uint16_t RoomPort(size_t index) const;
  int RoomsStarted() const;

  // Counters kept by the serving thread (safe to read any time).
  int QueriesReceived(size_t server_index) const;
  int ListRequestsReceived() const;
  int DirectoryRequestsReceived() const;  // master 'v' requests
  int LodestarRequestsReceived() const;   // directory and factory frames
  int ModListRequestsReceived() const;    // mod server 'n' requests
  int ModInfoRequestsReceived() const;    // master 'x' requests
  int DownloadReportsReceived() const;    // mod server 'p' reports
  int LastDownloadReport() const;         // the unique id of the last one
  // Players that joined a game server through the handshake, and servers
  // that the master lists because they announced themselves.
  int JoinedPlayers(size_t server_index) const;
  // "alive" datagrams a game server has had from its joined players.
  int AlivesReceived(size_t server_index) const;
  int AnnouncedCount() const;

  // A comm list text naming this network's master, directory and mod server.
  std::string CommListText() const;

  struct Impl;

 private:
  TestNetworkSpec config_;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::string error_;
};

}  // namespace kv
