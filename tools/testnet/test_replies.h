// What the test network's servers answer, as plain functions of a request:
// shared by the serving thread, the dedicated server program and the
// fuzzers. Each returns false when the request gets no answer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "test_network.h"

namespace kv {

class CMessageBuffer;
class WriteBuffer;

// "\hostname\...\map\..." for a game server's info reply; `joined`
// players that joined through the handshake count too.
std::string BuildServerInfoString(const TestGameServerSpec& s, size_t joined = 0);

// The server as it stands `uptime` seconds after the network started: only
// the players whose schedule has them on it. `scheduled` tells whether any
// player has a schedule (if not, the server is always as planned).
bool HasPlayerSchedule(const TestGameServerSpec& s);
TestGameServerSpec ServerAt(const TestGameServerSpec& s, double uptime);

// Answers a ping, info, players or rules query; `joined` players follow
// the server's own.
bool BuildQueryReply(const TestGameServerSpec& s, const uint8_t* request, size_t length, CMessageBuffer& out);
bool BuildQueryReply(const TestGameServerSpec& s, const std::vector<TestPlayerSpec>& joined, const uint8_t* request,
                     size_t length, CMessageBuffer& out);

// True when the server passes the master filter string ("\type\d\map\x...").
bool ServerPassesMasterFilter(const TestGameServerSpec& s, const std::string& filter);

struct TestListedServer {
  uint32_t address_net = 0;
  uint16_t port = 0;
  const TestGameServerSpec* plan = nullptr;  // null: listed unfiltered
};

// Answers a master datagram: a list request ('1' or 'e') with a batch, a
// directory request ('v') with the directory reply. `counted` tells which.
enum class MasterRequestKind { kNone, kList, kDirectory };
bool BuildMasterReply(const TestMasterSpec& master, const std::vector<TestListedServer>& servers,
                      const std::vector<TestServerAddress>& lodestar, const std::vector<TestServerAddress>& masters,
                      const uint8_t* request, size_t length, CMessageBuffer& out, MasterRequestKind* kind);

// Directory reply number `index` of a flood: no directory servers and
// 1,362 masters (as many as one 8 KB reply holds) that no other reply of the
// flood repeats.
void BuildDirectoryFlood(int index, CMessageBuffer& out);

// Answers one whole Lodestar frame sent to a directory or factory server.
bool BuildDirectoryReply(const TestDirectorySpec& dir, const uint8_t* frame, size_t length, WriteBuffer& out);
bool BuildFactoryReply(const TestFactorySpec& factory, const uint8_t* frame, size_t length, WriteBuffer& out);

}  // namespace kv
