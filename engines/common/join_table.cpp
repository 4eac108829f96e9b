/*
 * Turns join, alive and leave datagrams into a reply, a log line and a change to the table of
 * players. A player is known by address and port, and alive and leave must also carry the session
 * number handed out on accept. A join passes the challenge, protocol and password checks before
 * the table is consulted, so a sender that fails one leaves no entry behind. Time comes in from
 * the caller, and silent players stay until Expire is called.
 */
#include "join_table.h"

#include <arpa/inet.h>

#include <algorithm>

#include "game_protocol.h"
#include "info_reply.h"

namespace kv::eng {

namespace {

// Compares without stopping at the first difference, so the time taken
// does not tell how much of a guess was right.
bool SameSecret(const std::string& a, const std::string& b) {
  // A length difference is recorded up front and the loop runs over `a`, the client's guess, so
  // the time follows the guess's length and not the password's.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < a.size(); ++i) diff |= unsigned(uint8_t(a[i]) ^ uint8_t(i < b.size() ? b[i] : 0));
  return diff == 0;
}

}  // namespace

std::string AddressText(uint32_t ip_net, uint16_t port) {
  char text[INET_ADDRSTRLEN] = "?";
  in_addr a{};
  a.s_addr = ip_net;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

JoinTable::JoinTable(uint64_t secret) : secret_(secret) {}

// The pointer leads into players_ and is good only until the vector next grows or shrinks.
JoinedPlayer* JoinTable::Find(uint32_t ip_net, uint16_t port) {
  for (auto& p : players_)
    if (p.ip_net == ip_net && p.port == port) return &p;
  return nullptr;
}

JoinTable::Outcome JoinTable::Handle(const uint8_t* data, size_t size, uint32_t ip_net, uint16_t port, double now,
                                     const JoinRules& rules) {
  Outcome out;
  GameDatagram d = ParseGameDatagram(data, size);
  switch (d.kind) {
    case GameMessage::kJoin: break;
    case GameMessage::kAlive:
    case GameMessage::kLeave: {
      out.handled = true;
      JoinedPlayer* p = Find(ip_net, port);
      if (!p || p->session != d.number) {
        // Someone the table does not know: tell it, so it stops waiting.
        if (d.kind == GameMessage::kAlive) out.reply = DropDatagram(d.number, "You are not connected to this server.");
        return out;
      }
      if (d.kind == GameMessage::kAlive) {
        p->heard = now;
        out.reply = AliveDatagram(p->session);
      } else {
        // The line is built before the erase, because p points at the element being removed.
        out.event = p->name + " left (" + AddressText(ip_net, port) + ")";
        players_.erase(players_.begin() + (p - players_.data()));
      }
      return out;
    }
    // handled stays false here, so the caller can tell that the datagram was not for this table.
    default: return out;
  }
  out.handled = true;
  // The challenge is recomputed from the address each time, so nothing is stored for a sender that
  // has not echoed it. It is never 0, so a first join with 0 always ends here.
  const uint32_t expected = ChallengeFor(secret_, ip_net, port);
  if (d.number != expected) {
    out.reply = ChallengeDatagram(expected);
    return out;
  }
  std::string name = CleanPeerText(InfoValue(d.text, "name"), 31);
  if (name.empty()) name = "Player";
  const std::string who = name + " (" + AddressText(ip_net, port) + ")";
  if (d.protocol != kProtocolVersion) {
    out.reply = RejectDatagram(kRejectProtocol, "The server speaks protocol " + std::to_string(kProtocolVersion) +
                                                    ", the client " + std::to_string(d.protocol) + ".");
    out.event = who + " refused: protocol " + std::to_string(d.protocol);
    return out;
  }
  if (!rules.password.empty() && !SameSecret(InfoValue(d.text, "password"), rules.password)) {
    out.reply = RejectDatagram(kRejectPassword, "Bad server password.");
    out.event = who + " refused: bad password";
    return out;
  }
  // This comes before the full check: a player already in the table gets the same session and slot
  // again even when no place is free.
  if (JoinedPlayer* again = Find(ip_net, port)) {
    again->name = name;
    again->heard = now;
    out.reply = AcceptDatagram(again->session, uint8_t(again->slot), rules.serverinfo);
    return out;
  }
  if (rules.other_players + count() >= rules.max_players) {
    out.reply = RejectDatagram(kRejectFull, "Server is full (" + std::to_string(rules.max_players) + " of " +
                                                std::to_string(rules.max_players) + " players).");
    out.event = who + " refused: server full";
    return out;
  }
  JoinedPlayer p;
  p.ip_net = ip_net;
  p.port = port;
  // Zero is skipped, so a session of 0 never belongs to a joined player.
  do {
    p.session = uint32_t(RandomSecret());
  } while (p.session == 0);
  // Takes the lowest free slot above those held by other players: with other_players = 2 and slots
  // 2, 3 and 5 taken, the new player gets 4.
  p.slot = rules.other_players;
  while (std::any_of(players_.begin(), players_.end(), [&](const JoinedPlayer& q) { return q.slot == p.slot; }))
    ++p.slot;
  p.name = name;
  p.joined = p.heard = now;
  players_.push_back(p);
  out.reply = AcceptDatagram(p.session, uint8_t(std::min(p.slot, 255)), rules.serverinfo);
  out.event = who + " joined";
  return out;
}

std::vector<std::string> JoinTable::Expire(double now, double timeout) {
  std::vector<std::string> events;
  auto gone = [&](const JoinedPlayer& p) { return now - p.heard > timeout; };
  // The lines are collected first because remove_if moves elements over the ones that go.
  for (const auto& p : players_)
    if (gone(p)) events.push_back(p.name + " timed out (" + AddressText(p.ip_net, p.port) + ")");
  players_.erase(std::remove_if(players_.begin(), players_.end(), gone), players_.end());
  return events;
}

std::vector<JoinTable::Drop> JoinTable::DropAll(const std::string& reason) {
  std::vector<Drop> drops;
  for (const auto& p : players_) drops.push_back({p.ip_net, p.port, DropDatagram(p.session, reason)});
  players_.clear();
  return drops;
}

}  // namespace kv::eng
