// The game's own datagrams beyond the server queries: joining a server, and
// announcing a server to the masters. Spoken by the engine's client, its
// listen server, kvds and the test network's servers and master.
//
// Every datagram starts with the 32-bit value -1 (FF FF FF FF) and a
// zero-terminated word that names it, like the server queries; integers are
// little-endian, strings zero-terminated 8-bit text.
//
// Joining (client C to a game server S, on the server's query port):
//   C->S "join"       u32 challenge, u16 protocol, string userinfo
//   S->C "challenge"  u32 challenge
//   S->C "accept"     u32 session, u8 slot, string serverinfo
//   S->C "reject"     u8 reason, string text
//   C->S "alive"      u32 session            (once a second while playing)
//   S->C "alive"      u32 session            (the server's answer)
//   C->S "leave"      u32 session
//   S->C "drop"       u32 session, string text
// The first join carries challenge 0; the server answers with a challenge
// computed from the sender's address and a secret of its own, and considers
// only a join that carries it, so a forged sender address never takes a
// slot. userinfo is an info string with "name" and, when the player gave
// one, "password". serverinfo is an info string with "hostname", "map" and
// "max". Reasons: 1 bad password, 2 server full, 3 protocol mismatch, 4 any
// other refusal; the text says it in words. A client that joins again from
// the same address gets its old slot back (a lost accept is simply asked
// for again). A server forgets a client it has not heard from for
// kSessionTimeout seconds (a minute, as game servers do: a player may sit in
// the menus that long and more, the client's alives keep coming); a client
// gives up on a server it has not heard from for as long. A server going away sends "drop" to every client.
//
// Announcing (game server S to master M, from the server's query port, so
// the master lists the address and port the datagram came from):
//   S->M "heartbeat"    u32 challenge, u8 flags, string info
//   M->S "challenge"    u32 challenge
//   M->S "heartbeatack" u32 seconds the master keeps the server listed
// info is the server's info-reply string (the master filters on it). The
// challenge works as for joins: a heartbeat is listed only with the
// challenge the master gave that address. Flag 1 means the server is
// shutting down and is dropped at once. A server sends a heartbeat when it
// starts, when its player count changes and every interval, the interval
// shortened to a third of what the master's ack says it keeps a listing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::eng {

inline constexpr uint16_t kProtocolVersion = 45;
inline constexpr double kSessionTimeout = 60.0;
inline constexpr double kAliveInterval = 1.0;
inline constexpr uint8_t kHeartbeatShutdown = 1;

enum RejectReason : uint8_t { kRejectPassword = 1, kRejectFull = 2, kRejectProtocol = 3, kRejectOther = 4 };

enum class GameMessage { kNone, kJoin, kChallenge, kAccept, kReject, kAlive, kLeave, kDrop, kHeartbeat, kHeartbeatAck };

// One decoded datagram; only the fields of its kind are set.
struct GameDatagram {
  GameMessage kind = GameMessage::kNone;
  uint32_t number = 0;     // challenge, session, or seconds (heartbeatack)
  uint16_t protocol = 0;   // join
  uint8_t byte = 0;        // accept: slot; reject: reason; heartbeat: flags
  std::string text;        // join: userinfo; accept: serverinfo; reject, drop: text; heartbeat: info
};

// Decodes any of the datagrams above; kind kNone for anything else
// (including the server queries, which are not handled here).
GameDatagram ParseGameDatagram(const uint8_t* data, size_t size);

std::string JoinDatagram(uint32_t challenge, const std::string& userinfo);
std::string ChallengeDatagram(uint32_t challenge);
std::string AcceptDatagram(uint32_t session, uint8_t slot, const std::string& serverinfo);
std::string RejectDatagram(RejectReason reason, const std::string& text);
std::string AliveDatagram(uint32_t session);
std::string LeaveDatagram(uint32_t session);
std::string DropDatagram(uint32_t session, const std::string& text);
std::string HeartbeatDatagram(uint32_t challenge, uint8_t flags, const std::string& info);
std::string HeartbeatAckDatagram(uint32_t seconds);

// A challenge for an address: a keyed mix of the secret, the IPv4 address
// (network order) and the port; never 0.
uint32_t ChallengeFor(uint64_t secret, uint32_t ip_net, uint16_t port);
// A random 64-bit secret (or session number) from the system.
uint64_t RandomSecret();

// Text from a peer made fit for a name or a short line: control
// characters, backslashes and double quotes removed, cut to `max` bytes
// between characters.
std::string CleanPeerText(const std::string& text, size_t max);

}  // namespace kv::eng
