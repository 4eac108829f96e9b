// A running game server: the query port that answers the server queries
// and the join handshake, the LAN broadcast, and the heartbeats to the
// masters (game_protocol.h). The engine's listen server and kvds run one.
// Not thread-safe: one owner drives it (the engine from a thread of its own
// behind a lock, kvds from its main loop).
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game_protocol.h"
#include "join_table.h"
#include "server_replies.h"

namespace kv::eng {

struct MasterAddress {
  std::string host;  // dotted IPv4 address or a name
  uint16_t port = 27010;
};

struct HostSettings {
  std::string hostname = "Korvane Server";
  std::string map = "outpost";
  std::string game_dir = "opl";
  std::string description = "Outpost Legion";
  int max_players = 8;
  std::string password;      // empty: anyone may join
  char type = 'l';            // 'l' listen, 'd' dedicated
  bool lan = false;           // LAN game: never announced
  bool announce = false;      // heartbeats to `masters` (ignored for a LAN game)
  std::vector<MasterAddress> masters;
  double heartbeat_interval = 30;
  std::string bind_ip = "0.0.0.0";
  uint16_t port = 27015;      // 0: any free port
  int port_tries = 10;        // port, port+1, ... until one is free
  // Where LAN broadcasts arrive when the server is bound to one address
  // (a socket bound to 127.0.0.1 does not see datagrams sent to
  // 127.255.255.255). Empty: derived from the bound address.
  std::string lan_broadcast;
  std::vector<std::pair<std::string, std::string>> rules;
  std::string local_player;   // the listen server's own player; "" for none
  double session_timeout = kSessionTimeout;  // seconds a silent client keeps its slot
};

class GameHost {
 public:
  GameHost();
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  // Opens the sockets; false with the reason when no port can be had.
  bool Start(const HostSettings& settings, double now, std::string* error);
  // Tells every client and master that the server goes away, then closes.
  void Stop(const std::string& reason);
  bool running() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  const HostSettings& settings() const { return settings_; }

  // Waits up to `ms` for a datagram on any of the sockets (handles nothing).
  void Wait(int ms) const;
  // Handles every waiting datagram, drops silent clients, sends heartbeats.
  void Service(double now);
  // Log lines since the last call.
  std::vector<std::string> TakeEvents();

  std::vector<ReplyPlayer> Players(double now) const;
  std::string InfoString(double now) const;
  int PlayerCount() const;
  const JoinTable& joins() const { return joins_; }
  // Masters that acknowledged a heartbeat, as "address:port".
  std::vector<std::string> AcknowledgingMasters() const;

 private:
  struct Master {
    std::string text;
    sockaddr_in addr{};
    bool resolved = false;
    uint32_t challenge = 0;
    double next = 0;
    double interval = 30;
    bool acked = false;
  };
  void HandleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, double now);
  void SendTo(const std::string& bytes, const sockaddr_in& to);
  void Heartbeat(Master& m, uint8_t flags, double now);
  Master* FindMaster(const sockaddr_in& from);
  bool Announcing() const { return settings_.announce && !settings_.lan; }

  HostSettings settings_;
  int fd_ = -1, lan_fd_ = -1;
  uint16_t port_ = 0;
  double started_ = 0;
  JoinTable joins_;
  std::vector<Master> masters_;
  int announced_count_ = -1;
  double last_count_heartbeat_ = -1e9;
  std::vector<std::string> events_;
};

// The broadcast address of the interface holding `ip` (dotted), "" when
// there is none; 127.255.255.255 for the loopback network.
std::string BroadcastAddressFor(const std::string& ip);

}  // namespace kv::eng
