// The test master's list of servers that announced themselves with the
// heartbeat of game_protocol.h: a heartbeat is taken only with the
// challenge the master gave its sender, lists the sender's address and
// port with the info it carried (so list filters apply), and lapses when no
// heartbeat came for the listing time or the server said it shuts down.
// Used by the serving thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "test_network.h"
#include "test_replies.h"

namespace kv {

class AnnouncedServers {
 public:
  AnnouncedServers(int listing_seconds, uint64_t secret);

  // True when the datagram was a heartbeat; the answer (a challenge or an
  // acknowledgement) is left in `reply`.
  bool Handle(const uint8_t* data, size_t size, uint32_t ip_net, uint16_t port, double now, std::string* reply);
  // Forgets servers whose last heartbeat is older than the listing time.
  void Expire(double now);
  // Appends the listed servers; the entries point into this object and stay
  // valid until the next Handle or Expire.
  void AppendTo(std::vector<TestListedServer>& out) const;
  int count() const { return static_cast<int>(servers_.size()); }

 private:
  struct Entry {
    uint32_t ip_net;
    uint16_t port;
    double heard;
    TestGameServerSpec plan;
  };
  int listing_seconds_;
  uint64_t secret_;
  std::deque<Entry> servers_;
};

// The server a heartbeat's info string describes (for filtering the list).
TestGameServerSpec SpecFromInfo(const std::string& info);

}  // namespace kv
