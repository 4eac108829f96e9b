// The server side of joining: challenge, password, room, rejoining, leaving
// and falling silent.
#include <gtest/gtest.h>

#include "game_protocol.h"
#include "join_table.h"
#include "info_reply.h"
#include "server_replies.h"

namespace kv::eng {
namespace {

// The first part of the address sits in the lowest byte: 0x7F is 127.
constexpr uint32_t kIp = 0x0100007F;  // 127.0.0.1

GameDatagram Parse(const std::string& bytes) {
  return ParseGameDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// An empty password leaves the pair out altogether instead of sending an empty value.
std::string UserInfo(const std::string& name, const std::string& password = "") {
  std::string info;
  AddInfoPair(info, "name", name);
  if (!password.empty()) AddInfoPair(info, "password", password);
  return info;
}

class JoinTableTest : public testing::Test {
 protected:
  // No socket is involved: the sender's address, port and the time are plain arguments, so a test
  // can play several clients and move the clock at will. The answer comes back in the outcome.
  JoinTable::Outcome Send(const std::string& bytes, uint16_t port = 5000, double now = 1.0) {
    return table.Handle(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kIp, port, now, rules);
  }
  // The whole handshake: a first join, then one with the challenge.
  GameDatagram Join(const std::string& name, const std::string& password = "", uint16_t port = 5000,
                    double now = 1.0) {
    // The number is taken from the reply and sent back from the same port, because a challenge
    // holds for one address and port.
    GameDatagram challenge = Parse(Send(JoinDatagram(0, UserInfo(name, password)), port, now).reply);
    EXPECT_EQ(challenge.kind, GameMessage::kChallenge);
    return Parse(Send(JoinDatagram(challenge.number, UserInfo(name, password)), port, now).reply);
  }

  // The number feeds the challenges, so a test can work out the expected one with
  // ChallengeFor(1234, ...).
  JoinTable table{1234};
  // Handed over with each datagram, so a change made in the middle of a test applies from the next
  // Send.
  JoinRules rules;
};

TEST_F(JoinTableTest, JoinNeedsTheChallengeOfItsAddress) {
  GameDatagram c = Parse(Send(JoinDatagram(0, UserInfo("Vex"))).reply);
  ASSERT_EQ(c.kind, GameMessage::kChallenge);
  EXPECT_EQ(c.number, ChallengeFor(1234, kIp, 5000));
  // Another port's challenge is not this one's.
  EXPECT_EQ(Parse(Send(JoinDatagram(c.number, UserInfo("Vex")), 5001).reply).kind, GameMessage::kChallenge);
  // Neither asking for a challenge nor answering with the wrong one takes up a place.
  EXPECT_EQ(table.count(), 0);
  GameDatagram a = Parse(Send(JoinDatagram(c.number, UserInfo("Vex"))).reply);
  EXPECT_EQ(a.kind, GameMessage::kAccept);
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(table.players()[0].name, "Vex");
}

TEST_F(JoinTableTest, RefusalsCarryTheirReason) {
  struct Case {
    const char* what;
    std::string password;
    int max_players, other_players;
    uint8_t reason;
    const char* text;
  } cases[] = {
      {"wrong password", "secret", 8, 0, kRejectPassword, "password"},
      {"full", "", 4, 4, kRejectFull, "full"},
  };
  for (const auto& c : cases) {
    JoinTable t(7);
    // A fresh table for each case, so that no player carries over.
    table = std::move(t);
    rules.password = c.password;
    rules.max_players = c.max_players;
    // The full case has an empty table of its own: four players counted elsewhere already use up
    // the four places. Its password rule is empty, so the client's guess does not matter and the
    // refusal is about room.
    rules.other_players = c.other_players;
    GameDatagram r = Join("Vex", "guess");
    EXPECT_EQ(r.kind, GameMessage::kReject) << c.what;
    EXPECT_EQ(r.byte, c.reason) << c.what;
    EXPECT_NE(r.text.find(c.text), std::string::npos) << c.what << ": " << r.text;
    EXPECT_EQ(table.count(), 0) << c.what;
  }
}

TEST_F(JoinTableTest, RightPasswordJoinsAndSecondClientFillsTheServer) {
  rules.password = "secret";
  rules.max_players = 2;
  rules.serverinfo = "\\hostname\\Test\\map\\outpost\\max\\2";
  GameDatagram a = Join("Vex", "secret", 5000);
  ASSERT_EQ(a.kind, GameMessage::kAccept);
  EXPECT_EQ(InfoValue(a.text, "map"), "outpost");
  EXPECT_EQ(Join("Marrow", "secret", 5001).kind, GameMessage::kAccept);
  GameDatagram full = Join("Tallis", "secret", 5002);
  EXPECT_EQ(full.kind, GameMessage::kReject);
  EXPECT_EQ(full.byte, kRejectFull);
  // The first client asking again (its accept was lost) keeps its place.
  GameDatagram again = Join("Vex", "secret", 5000);
  // Both places are taken at this point, so a known client has to be recognised before room is
  // counted. It also gets its old session number back, so either accept will do for it.
  EXPECT_EQ(again.kind, GameMessage::kAccept);
  EXPECT_EQ(again.number, a.number);
  EXPECT_EQ(table.count(), 2);
}

TEST_F(JoinTableTest, OldProtocolIsRefused) {
  // The challenge is worked out directly and is valid, so the refusal can only come from the
  // protocol number.
  std::string join = JoinDatagram(ChallengeFor(1234, kIp, 5000), UserInfo("Vex"));
  // The place is 4 marker bytes, 5 for the word and the byte after it, and 4 for the challenge:
  // byte 13, where the protocol number starts.
  join[4 + 5 + 4] = 44;  // protocol word after "join" and the challenge
  GameDatagram r = Parse(Send(join).reply);
  EXPECT_EQ(r.kind, GameMessage::kReject);
  EXPECT_EQ(r.byte, kRejectProtocol);
}

TEST_F(JoinTableTest, AliveLeaveAndSilence) {
  GameDatagram a = Join("Vex");
  ASSERT_EQ(a.kind, GameMessage::kAccept);
  EXPECT_EQ(Parse(Send(AliveDatagram(a.number), 5000, 5.0).reply).kind, GameMessage::kAlive);
  // Someone else's session number from another port is not this player.
  EXPECT_EQ(Parse(Send(AliveDatagram(a.number), 5001, 5.0).reply).kind, GameMessage::kDrop);
  // Counted from the join at 1.0 the silence would be kSessionTimeout + 3 seconds, so the empty
  // result shows that the alive message at 5.0 restarted the clock.
  EXPECT_TRUE(table.Expire(5.0 + kSessionTimeout - 1, kSessionTimeout).empty());
  EXPECT_EQ(table.Expire(5.0 + kSessionTimeout + 0.5, kSessionTimeout).size(), 1u);
  EXPECT_EQ(table.count(), 0);

  a = Join("Vex", "", 5000, 20.0);
  // A wrong session number is ignored even from the right address, and the empty event tells the
  // caller that nothing happened.
  EXPECT_TRUE(Send(LeaveDatagram(a.number + 1), 5000, 21.0).event.empty());
  EXPECT_EQ(table.count(), 1);
  EXPECT_NE(Send(LeaveDatagram(a.number), 5000, 21.0).event.find("left"), std::string::npos);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(JoinTableTest, NamesFromClientsAreCleaned) {
  ASSERT_EQ(Join("\"Evil\";quit\x01" + std::string(60, 'x')).kind, GameMessage::kAccept);
  // This refers into the table's own player list, so it is read before the next join, which may
  // move the entries.
  const std::string& name = table.players()[0].name;
  EXPECT_EQ(name.find_first_of("\";\x01"), std::string::npos);
  EXPECT_LE(name.size(), 31u);
  EXPECT_EQ(Join("", "", 5001).kind, GameMessage::kAccept);
  EXPECT_EQ(table.players()[1].name, "Player");
}

TEST(GameProtocol, PeerTextIsCutBetweenCharacters) {
  // The limit counts bytes, not characters. 30 letters and a two-byte character make 32, and a cut
  // at 31 would leave half a character, so it is dropped whole and 30 bytes stay. 27 letters and a
  // four-byte character make exactly 31 and are kept.
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {std::string(30, 'a') + "\xc3\xbc", std::string(30, 'a')},          // two-byte across the 31st byte
      {std::string(29, 'a') + "\xe6\x9d\xb1", std::string(29, 'a')},     // three-byte
      {std::string(28, 'a') + "\xf0\x9f\x8e\xae", std::string(28, 'a')},  // four-byte
      {std::string(27, 'a') + "\xf0\x9f\x8e\xae", std::string(27, 'a') + "\xf0\x9f\x8e\xae"},
      {"J\xc3\xbcrgen \xe6\x9d\xb1\xe4\xba\xac", "J\xc3\xbcrgen \xe6\x9d\xb1\xe4\xba\xac"},
      {std::string(40, 'a'), std::string(31, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPeerText(c.text, 31), c.kept) << c.text;
}

TEST_F(JoinTableTest, DropAllTellsEveryClient) {
  GameDatagram a = Join("Vex", "", 5000);
  Join("Marrow", "", 5001);
  // The table is emptied here and the farewells are handed back, one for each client with its own
  // session number and in the order of joining. Sending them is up to the caller.
  auto drops = table.DropAll("Server shut down.");
  ASSERT_EQ(drops.size(), 2u);
  GameDatagram d = Parse(drops[0].datagram);
  EXPECT_EQ(d.kind, GameMessage::kDrop);
  EXPECT_EQ(d.number, a.number);
  EXPECT_EQ(d.text, "Server shut down.");
  EXPECT_EQ(table.count(), 0);
}

TEST(GameProtocol, EveryDatagramReadsBackAndCutOnesDoNot) {
  const std::string all[] = {JoinDatagram(7, "\\name\\Vex"), ChallengeDatagram(9),      AcceptDatagram(3, 2, "\\map\\x"),
                             RejectDatagram(kRejectFull, "full"), AliveDatagram(5),     LeaveDatagram(5),
                             DropDatagram(5, "bye"),            HeartbeatDatagram(1, 1, "\\map\\y"), HeartbeatAckDatagram(90)};
  // Runs in parallel with the array above, so a new kind of datagram has to be added at the same
  // position in both.
  const GameMessage kinds[] = {GameMessage::kJoin,  GameMessage::kChallenge, GameMessage::kAccept,
                               GameMessage::kReject, GameMessage::kAlive,    GameMessage::kLeave,
                               GameMessage::kDrop,  GameMessage::kHeartbeat, GameMessage::kHeartbeatAck};
  for (size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(Parse(all[i]).kind, kinds[i]) << i;
    // Losing a single byte must be enough for a refusal, whether the datagram ends in a text or in
    // a number.
    EXPECT_EQ(Parse(all[i].substr(0, all[i].size() - 1)).kind, GameMessage::kNone) << i;
  }
  GameDatagram j = Parse(all[0]);
  EXPECT_EQ(j.number, 7u);
  EXPECT_EQ(j.protocol, kProtocolVersion);
  EXPECT_EQ(j.text, "\\name\\Vex");
  // A server query starts with the same four marker bytes, so the word after them has to decide,
  // and an unknown one gives kNone.
  EXPECT_EQ(Parse("\xFF\xFF\xFF\xFFinfostring\n").kind, GameMessage::kNone);
}

}  // namespace
}  // namespace kv::eng
