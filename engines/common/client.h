// The substitute engine's client: the status record the launcher reads, a
// connection attempt that really asks the server, and a local game.
#pragma once
#include <netinet/in.h>

#include <string>

#include "engine/engine_api.h"

namespace kv::eng {

class Client {
 public:
  ~Client() { CloseSocket(); }

  // Starts a connection attempt to "host[:port]". False (and a message)
  // when the address cannot be used.
  bool Connect(const std::string& address, double now, double timeout);
  void Disconnect();
  // Starts a local game on `map`.
  void StartMap(const std::string& map, int max_players);
  // Follows the connection attempt; returns a line to print when something happened.
  std::string Poll(double now);

  const ClientStatus& status() const { return status_; }
  const std::string& map() const { return map_; }
  bool connecting() const { return socket_ >= 0; }
  void Reset();

 private:
  void CloseSocket();
  void SetMessage(const std::string& text);
  void SendRequest(double now);

  ClientStatus status_ = Fresh();
  static ClientStatus Fresh();
  int socket_ = -1;
  sockaddr_in peer_{};
  std::string address_;
  std::string map_;
  double started_ = 0, last_send_ = 0, timeout_ = 4;
  bool answered_ = false;
};

}  // namespace kv::eng
