/*
 * Builds and decodes the join and announcement datagrams, and supplies the challenges, secrets and
 * text cleaning that go with them. Each builder begins with Start, then appends its fields in the
 * order ParseGameDatagram reads them back, so a layout change has to be made on both sides.
 * Nothing is kept between calls.
 */
#include "game_protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "base/utf8.h"
#include "wire.h"

namespace kv::eng {

namespace {

struct Word {
  const char* text;
  GameMessage kind;
};
constexpr Word kWords[] = {{"join", GameMessage::kJoin},           {"challenge", GameMessage::kChallenge},
                           {"accept", GameMessage::kAccept},       {"reject", GameMessage::kReject},
                           {"alive", GameMessage::kAlive},         {"leave", GameMessage::kLeave},
                           {"drop", GameMessage::kDrop},           {"heartbeat", GameMessage::kHeartbeat},
                           {"heartbeatack", GameMessage::kHeartbeatAck}};

WireWriter Start(const char* word) {
  WireWriter w;
  w.Header().String(word);
  return w;
}

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

// Fields are read into a local result whose kind stays kNone until the whole datagram has proved
// readable. Bytes after the last field are ignored.
GameDatagram ParseGameDatagram(const uint8_t* data, size_t size) {
  GameDatagram d;
  if (size > kWireMax) return d;
  WireReader r(data, size);
  if (!r.Header()) return d;
  // The longest known word, "heartbeatack", has 12 characters, so a longer word cut to 16 still
  // matches nothing in the table.
  const std::string word = r.String(16);
  if (!r.ok()) return d;
  GameMessage kind = GameMessage::kNone;
  for (const Word& w : kWords)
    if (word == w.text) kind = w.kind;
  switch (kind) {
    case GameMessage::kNone: return d;
    case GameMessage::kJoin:
      d.number = r.Long();
      d.protocol = r.Short();
      d.text = r.String(1023);
      break;
    case GameMessage::kChallenge:
    case GameMessage::kAlive:
    case GameMessage::kLeave:
    case GameMessage::kHeartbeatAck: d.number = r.Long(); break;
    case GameMessage::kAccept:
      d.number = r.Long();
      d.byte = r.Byte();
      d.text = r.String(1023);
      break;
    case GameMessage::kReject:
      d.byte = r.Byte();
      d.text = r.String(255);
      break;
    case GameMessage::kDrop:
      d.number = r.Long();
      d.text = r.String(255);
      break;
    case GameMessage::kHeartbeat:
      d.number = r.Long();
      d.byte = r.Byte();
      d.text = r.String(2047);
      break;
  }
  // A short datagram only sets the reader's flag, so the fields may be half filled here; a fresh
  // result keeps them from the caller.
  if (!r.ok()) return GameDatagram{};
  d.kind = kind;
  return d;
}

// The cuts in these builders equal the limits the parser reads with, so text is not shortened
// again on arrival. The largest, a heartbeat, takes at most 4 + 10 + 4 + 1 + 2048 = 2067 bytes,
// well under kWireMax.
std::string JoinDatagram(uint32_t challenge, const std::string& userinfo) {
  return Start("join").Long(challenge).Short(kProtocolVersion).String(userinfo.substr(0, 1023)).Take();
}
std::string ChallengeDatagram(uint32_t challenge) { return Start("challenge").Long(challenge).Take(); }
std::string AcceptDatagram(uint32_t session, uint8_t slot, const std::string& serverinfo) {
  return Start("accept").Long(session).Byte(slot).String(serverinfo.substr(0, 1023)).Take();
}
std::string RejectDatagram(RejectReason reason, const std::string& text) {
  return Start("reject").Byte(reason).String(text.substr(0, 255)).Take();
}
std::string AliveDatagram(uint32_t session) { return Start("alive").Long(session).Take(); }
std::string LeaveDatagram(uint32_t session) { return Start("leave").Long(session).Take(); }
std::string DropDatagram(uint32_t session, const std::string& text) {
  return Start("drop").Long(session).String(text.substr(0, 255)).Take();
}
std::string HeartbeatDatagram(uint32_t challenge, uint8_t flags, const std::string& info) {
  return Start("heartbeat").Long(challenge).Byte(flags).String(info.substr(0, 2047)).Take();
}
std::string HeartbeatAckDatagram(uint32_t seconds) { return Start("heartbeatack").Long(seconds).Take(); }

// The same secret, address and port give the same value again, so a challenge can be checked by
// recomputing it instead of storing it per sender. The port fills the low 16 bits and the address
// the bits above, so no two senders share an input.
uint32_t ChallengeFor(uint64_t secret, uint32_t ip_net, uint16_t port) {
  uint64_t h = Mix(secret ^ Mix((uint64_t(ip_net) << 16) ^ port ^ 0x9E3779B97F4A7C15ull));
  uint32_t c = uint32_t(h ^ (h >> 32));
  // A first join carries challenge 0, so 0 must not be a valid answer for any address.
  return c ? c : 1;
}

uint64_t RandomSecret() {
  uint64_t v = 0;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n = read(fd, &v, sizeof v);
    close(fd);
    // A short read or a zero value falls through to the fallback below.
    if (n == ssize_t(sizeof v) && v) return v;
  }
  // Without the system's source: the clock and a seeded generator, which is
  // still unknown to a sender elsewhere.
  std::random_device rd;
  uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  // Setting the lowest bit keeps the fallback from being zero too.
  return Mix(t ^ (uint64_t(rd()) << 32) ^ rd()) | 1;
}

std::string CleanPeerText(const std::string& text, size_t max) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // Semicolons go as well. Bytes from 128 up pass, which keeps multi-byte UTF-8 characters
    // intact.
    if (u < 32 || u == 127 || c == '\\' || c == '"' || c == ';') continue;
    // Bytes enough to see whether the character at the limit is whole.
    if (out.size() >= max + 4) break;
    out.push_back(c);
  }
  out.resize(kv::Utf8Fit(out, max));
  return out;
}

}  // namespace kv::eng
