// The server side of joining (game_protocol.h): the clients that joined,
// checked against the server's password and player limit, and forgotten
// when they leave or fall silent. Shared by the listen server, kvds and the
// test network's game servers; it only turns datagrams into answers, the
// caller owns the socket.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kv::eng {

struct JoinRules {
  int max_players = 8;
  std::string password;     // empty: anyone may join
  int other_players = 0;    // slots held by players that did not join here
  std::string serverinfo;   // handed to an accepted client
};

struct JoinedPlayer {
  uint32_t ip_net = 0;
  uint16_t port = 0;
  uint32_t session = 0;
  int slot = 0;
  std::string name;
  double joined = 0, heard = 0;
};

class JoinTable {
 public:
  explicit JoinTable(uint64_t secret);

  struct Outcome {
    bool handled = false;     // it was a join, alive or leave datagram
    std::string reply;        // datagram to send back (may be empty)
    std::string event;        // a line for the server's log (may be empty)
  };
  // Handles one datagram from ip:port.
  Outcome Handle(const uint8_t* data, size_t size, uint32_t ip_net, uint16_t port, double now, const JoinRules& rules);

  // Forgets clients not heard from for `timeout` seconds; one log line each.
  std::vector<std::string> Expire(double now, double timeout);
  // Empties the table; the "drop" datagram for each client is left in
  // `drops` with its address.
  struct Drop {
    uint32_t ip_net;
    uint16_t port;
    std::string datagram;
  };
  std::vector<Drop> DropAll(const std::string& reason);

  const std::vector<JoinedPlayer>& players() const { return players_; }
  int count() const { return int(players_.size()); }

 private:
  JoinedPlayer* Find(uint32_t ip_net, uint16_t port);
  uint64_t secret_;
  std::vector<JoinedPlayer> players_;
};

// Formats an address for log lines.
std::string AddressText(uint32_t ip_net, uint16_t port);

}  // namespace kv::eng
