// The substitute engine on the network: joining the test network's game
// servers, the failures a player can meet, and its own listen server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "../testnet/game_peer.h"
#include "../testnet/master_list.h"
#include "engine/engine_internal.h"
#include "engine_fixture.h"
#include "info_reply.h"
#include "test_network.h"

namespace kv {
namespace {

// The last screen the engine logged that holds `what`, split at " | ".
std::vector<std::string> LastScreen(const std::string& log, const std::string& what) {
  // Part 0 still carries the "screen: " prefix, so "screen: a | b" gives {"screen: a", "b"}. Text
  // that was never logged gives an empty vector, which is why callers check the size before
  // indexing.
  std::vector<std::string> parts;
  size_t at = log.rfind(what);
  if (at == std::string::npos) return parts;
  // Searches backwards from the match for the start of its screen, so `what` has to stand behind a
  // "screen: " in the log. With no closing newline the length becomes huge and substr just takes
  // the rest.
  size_t begin = log.rfind("screen: ", at), end = log.find('\n', at);
  std::string line = log.substr(begin, end - begin);
  for (size_t from = 0;;) {
    size_t bar = line.find(" | ", from);
    parts.push_back(line.substr(from, bar - from));
    if (bar == std::string::npos) break;
    from = bar + 3;
  }
  return parts;
}

// The helpers look from two sides: Settle, Join and FramesUntilLogged drive the engine frame by
// frame, while InfoOf and PlayersOf ask a server from a socket of their own, so they report what
// the server believes and not what the engine says of itself.
class EngineNet : public EngineFixture {
 protected:
  static bool Trying(const ClientStatus& s) {
    return s.connection_state != kConnNotConnected && s.connection_state != kConnInGame;
  }
  // Runs frames until the join has worked or failed (bounded).
  ClientStatus Settle(int ms = 5000) {
    // The bound counts 5 ms sleeps, so 5000 allows at most 1000 frames and the time spent in the
    // frames comes on top. If it runs out, the caller gets a status that is still trying; nothing
    // fails here.
    ClientStatus s = Status();
    for (int i = 0; i < ms / 5 && Trying(s); ++i) {
      RunEngineFrame(0);
      s = Status();
      if (Trying(s)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return s;
  }
  // Runs `commands`, then joins the test server at `port` and runs frames
  // until the game has begun or the join failed.
  ClientStatus Join(uint16_t port, const std::string& commands = "") {
    // `commands` goes in front of the connect unchanged, so it must end with a newline or its last
    // command would swallow the word "connect".
    Send(commands + "connect 127.0.0.1:" + std::to_string(port) + "\n");
    Settle();
    return Settle();  // one loading frame after the answer
  }
  // Runs frames (bounded) until the engine has logged `what`.
  void FramesUntilLogged(const std::string& what, int tries = 400) {
    // The whole log is searched, so text from earlier in the test ends the wait at once. The
    // default of 400 tries sleeps about 4 seconds at most, and running out is left for the
    // caller's own checks to notice.
    for (int i = 0; i < tries && Log().find(what) == std::string::npos; ++i) {
      RunEngineFrame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A port nobody holds a moment ago.
  static uint16_t FreePort() {
    GamePeer probe;
    return probe.port();
  }
  std::string InfoOf(uint16_t port) {
    GamePeer q;
    q.Send(port, QueryWord("infostring\n"));
    std::string raw = q.Receive(1000);
    size_t tag = raw.find("infostringresponse");
    // The tag is 18 characters, and one separator byte follows it, hence 19. The copy stops at the
    // first zero byte. A silent server and a reply of another kind both give an empty string.
    return tag == std::string::npos ? std::string() : std::string(raw.c_str() + tag + 19);
  }
  std::vector<std::string> PlayersOf(uint16_t port) {
    GamePeer q;
    q.Send(port, QueryWord("players"));
    std::string raw = q.Receive();
    std::vector<std::string> names;
    // Byte 4 is the reply type and byte 5 the player count, so the records start at 6. A missing
    // or different reply looks the same to callers as a server with no players.
    if (raw.size() < 6 || raw[4] != 'D') return names;
    size_t at = 6;
    // The cast keeps counts above 127 from turning negative, and the size check ends the loop when
    // the reply is shorter than its count claims.
    for (int i = 0; i < static_cast<unsigned char>(raw[5]) && at < raw.size(); ++i) {
      std::string name(raw.c_str() + at + 1);
      names.push_back(name);
      // A record is an index byte, the name with its zero, and 8 bytes skipped here. "Host" takes
      // 1 + 4 + 1 + 8 = 14 bytes, so a record at 6 is followed by one at 20.
      at += 1 + name.size() + 1 + 8;
    }
    return names;
  }
};

TEST_F(EngineNet, JoinsATestServerAndIsItsPlayerUntilDisconnect) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Harbor Nights";
  plan.servers[0].map = "harbor";
  plan.servers[0].max_players = 16;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  Send("name Kestrel\nconnect 127.0.0.1:" + std::to_string(net.ServerPort(0)) + "\n");
  // Read before Settle runs any frames, so the connecting state and its message must already be
  // there once the command has been sent.
  ClientStatus s = Status();
  EXPECT_EQ(s.connection_state, kConnConnecting);
  EXPECT_EQ(s.server_ip[0], 127);
  EXPECT_NE(std::string(s.message).find("Connecting to 127.0.0.1:"), std::string::npos);
  s = Settle();
  if (s.connection_state != kConnInGame) s = Settle();  // one loading frame after the answer
  EXPECT_EQ(s.connection_state, kConnInGame);
  EXPECT_EQ(s.game_in_progress, 1);
  EXPECT_EQ(s.max_players, 16);
  EXPECT_EQ(s.local_game, 0);
  EXPECT_TRUE(IsMultiplayerGame());
  EXPECT_EQ(net.JoinedPlayers(0), 1);
  EXPECT_EQ(PlayersOf(net.ServerPort(0)), std::vector<std::string>{"Kestrel"});
  EXPECT_NE(Log().find("Connected to 127.0.0.1:" + std::to_string(net.ServerPort(0)) + ": Harbor Nights, map harbor"),
            std::string::npos);

  Send("disconnect\n");
  EXPECT_EQ(Status().connection_state, kConnNotConnected);
  // An unanswered query would also give an empty list, so the server's own count is checked as
  // well.
  EXPECT_TRUE(PlayersOf(net.ServerPort(0)).empty());
  EXPECT_EQ(net.JoinedPlayers(0), 0);
}

// Behind the launcher's menus no frame runs; the session must outlive them
// though the server forgets a silent player within a few seconds.
TEST_F(EngineNet, AJoinedGameOutlivesHalfAMinuteWithoutFrames) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].session_timeout = 3;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  ASSERT_EQ(Join(net.ServerPort(0)).connection_state, kConnInGame);
  const int alives = net.AlivesReceived(0);
  // About ten times the server's timeout. One missed stretch of 3 seconds would be enough to lose
  // the player.
  std::this_thread::sleep_for(std::chrono::seconds(31));
  EXPECT_EQ(net.JoinedPlayers(0), 1);
  // 20 in 31 seconds is one every 1.5 seconds or so, which leaves slack on a loaded machine for a
  // sender that works about once a second.
  EXPECT_GE(net.AlivesReceived(0) - alives, 20);
  RunEngineFrame(0);
  ClientStatus s = Status();
  EXPECT_EQ(s.connection_state, kConnInGame) << s.message;
  EXPECT_EQ(Log().find("stopped answering"), std::string::npos);
}

// The demo's game screen: the server's name and address, the map, the
// ping, and Fire (bound to MOUSE1 as the launcher writes it) counted.
TEST_F(EngineNet, GameScreenSaysWhereThePlayerIsAndCountsShots) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Harbor Nights";
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  ASSERT_EQ(Join(net.ServerPort(0), "bind MOUSE1 +attack\n").connection_state, kConnInGame);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // one alive and its answer
  RunEngineFrame(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RunEngineFrame(0);
  // Press and release both arrive before the next frame, so the shot must be counted from the
  // event itself; looking at the button state once per frame would miss it.
  Engine().MouseButtons(1);
  Engine().MouseButtons(0);
  RunEngineFrame(0);
  const std::string log = Log();
  EXPECT_NE(log.find("Harbor Nights  (127.0.0.1:" + std::to_string(net.ServerPort(0)) + ")"), std::string::npos) << log;
  EXPECT_NE(log.find(" ms   Shots 1"), std::string::npos) << log;
  EXPECT_NE(log.find("Escape: menu   ~: console   Korvane demo engine"), std::string::npos) << log;
}

// Tab (bound as the launcher's default key list binds it) shows the
// server's players best first, ties by time on, the player's own row marked.
TEST_F(EngineNet, ScoreboardOnTabListsTheServersPlayersBestFirst) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Harbor Nights";
  // Each entry is name, score and seconds on the server. Vex and Bram tie at 12, so 300 seconds
  // puts Vex above Bram's 40, and Aster's 65 seconds must be shown as 1:05.
  plan.servers[0].players = {{"Aster", 3, 65}, {"Bram", 12, 40}, {"Vex", 12, 300}};
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  ASSERT_EQ(Join(net.ServerPort(0), "name Kestrel\nbind \"TAB\" \"+showscores\"\n").connection_state, kConnInGame);
  RunEngineFrame(0);
  EXPECT_NE(Log().find("TAB: scores"), std::string::npos) << Log();
  // The board must stay away until the key goes down.
  EXPECT_EQ(Log().find("scores: "), std::string::npos);
  Engine().KeyEvent(9, 1);
  FramesUntilLogged("(you)");
  std::vector<std::string> screen = LastScreen(Log(), "(you)");
  // Four parts of the ordinary game screen come first, then the title at index 4 and one row for
  // each of the four players, which makes nine.
  ASSERT_GE(screen.size(), 9u) << Log();
  EXPECT_EQ(screen[4], "scores: Harbor Nights   4 players");
  EXPECT_EQ(screen[5], "1. Vex  12  5:00");
  EXPECT_EQ(screen[6], "2. Bram  12  0:40");
  EXPECT_EQ(screen[7], "3. Aster  3  1:05");
  // Only the start is compared, because the player's time is still running; "0:0" accepts anything
  // up to 0:09.
  EXPECT_EQ(screen[8].rfind("4. Kestrel  0  0:0", 0), 0u) << screen[8];
  EXPECT_NE(screen[8].find("(you)"), std::string::npos);
  // Let go, the board is gone.
  Engine().KeyEvent(9, 0);
  RunEngineFrame(0);
  RunEngineFrame(0);
  const std::string log = Log();
  EXPECT_EQ(log.substr(log.rfind("screen: ")).find("scores:"), std::string::npos);
}

// Names are outside text: control characters go, long ones are cut, and a
// crowd is bounded with the player's own row kept; a server that does not
// answer the players query is said to.
TEST_F(EngineNet, ScoreboardStaysBoundedAndSaysWhenTheServerIsSilent) {
  TestNetworkSpec plan;
  plan.servers.resize(2);
  for (int i = 0; i < 20; ++i) plan.servers[0].players.push_back({"Bot" + std::to_string(i), 100 - i, 30});
  // The name mixes control bytes, a terminal colour sequence, excess length and a newline that
  // could split a log line in two.
  plan.servers[0].players[3].name = "\x01\x1b[31mEvil\x7f" + std::string(300, 'W') + "\n";
  plan.servers[0].max_players = 32;
  plan.servers[1].answer_players = false;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  ASSERT_EQ(Join(net.ServerPort(0), "name Kestrel\nbind TAB +showscores\n").connection_state, kConnInGame);
  Engine().KeyEvent(9, 1);
  FramesUntilLogged("(you)");
  std::vector<std::string> screen = LastScreen(Log(), "(you)");
  // Four screen parts and the title, then 16 rows, then the line for those left out. Of the 21
  // players, the first 15 bots and the player's own row are shown, so 5 remain.
  ASSERT_EQ(screen.size(), 5u + 16 + 1) << Log();
  EXPECT_EQ(screen[4], "scores: Korvane Test Server   21 players");
  // "[31mEvil" is the 8 characters left once the control bytes are gone, and the W's fill the name
  // up to 31. The fourth bot's score is 100 - 3 = 97.
  EXPECT_EQ(screen[8], "4. [31mEvil" + std::string(31 - 8, 'W') + "  97  0:30");
  EXPECT_EQ(screen[19], "15. Bot14  86  0:30");
  EXPECT_EQ(screen[20].rfind("21. Kestrel  0  0:0", 0), 0u) << screen[20];
  EXPECT_EQ(screen[21], "... and 5 more");
  for (const auto& part : screen)
    for (char ch : part) EXPECT_FALSE(static_cast<unsigned char>(ch) < 32 || ch == 127) << part;

  Engine().KeyEvent(9, 0);
  ASSERT_EQ(Join(net.ServerPort(1)).connection_state, kConnInGame);
  Engine().KeyEvent(9, 1);
  RunEngineFrame(0);
  EXPECT_NE(Log().rfind("Asking the server for its players..."), std::string::npos);
  // The leading bar makes sure the words are a part of a screen and not a console line. 800 tries
  // allow about 8 seconds of waiting.
  FramesUntilLogged("| No answer from the server", 800);
  screen = LastScreen(Log(), "No answer from the server");
  ASSERT_EQ(screen.size(), 6u) << Log();
  EXPECT_EQ(screen[4], "scores: Korvane Test Server");
  EXPECT_EQ(screen[5], "No answer from the server");
}

TEST_F(EngineNet, RefusalsAndFailuresReachTheStatusRecord) {
  TestNetworkSpec plan;
  plan.servers.resize(2);
  plan.servers[0].password = true;
  plan.servers[0].password_text = "secret";
  plan.servers[1].max_players = 1;
  plan.servers[1].players = {{"Bot", 0, 1}};
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  // Picked after the network has started, so it cannot be a port that one of its servers holds.
  uint16_t dead = FreePort();
  // The cases run in order in one engine, and each message is only a part of the expected text.
  // 300 does not fit an address byte and 99999 exceeds the highest port, 65535. The last case
  // reaches a live socket that is no game server, with a short timeout to keep the wait small.
  struct Case {
    std::string commands;
    const char* message;
  } cases[] = {
      {"password guess\nconnect 127.0.0.1:" + std::to_string(net.ServerPort(0)), "BADPASSWORD: Bad server password."},
      {"password none\nconnect 127.0.0.1:" + std::to_string(net.ServerPort(0)), "BADPASSWORD:"},
      {"connect 127.0.0.1:" + std::to_string(net.ServerPort(1)), "Connection rejected: Server is full"},
      {"connect 127.0.0.1:" + std::to_string(dead), "Connection failed: nothing is listening at 127.0.0.1:"},
      {"connect 300.1.2.3:27015", "Connection failed: bad server address \"300.1.2.3:27015\""},
      {"connect 127.0.0.1:99999", "Connection failed: bad server address"},
      {"cl_timeout 0.3\nconnect 127.0.0.1:" + std::to_string(net.MasterPort()), "did not answer as a game server"},
  };
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  for (const auto& c : cases) {
    Send(c.commands + "\n");
    ClientStatus s = Settle();
    EXPECT_EQ(s.connection_state, kConnNotConnected) << c.commands;
    EXPECT_NE(std::string(s.message).find(c.message), std::string::npos) << c.commands << ": " << s.message;
    EXPECT_FALSE(IsMultiplayerGame());
    // The reason is said on screen too (the idle screen's notice) and in the console.
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.commands;
  }
  // The same engine must still be able to join after all these failures, so none of them may leave
  // anything behind that blocks the right password.
  Send("password secret\nconnect 127.0.0.1:" + std::to_string(net.ServerPort(0)) + "\n");
  Settle();
  EXPECT_EQ(Settle().connection_state, kConnInGame);
}

TEST_F(EngineNet, MissingMapIsAnErrorNotAGame) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  Send("map nosuchmap\n");
  ClientStatus s = Status();
  EXPECT_EQ(s.connection_state, kConnNotConnected);
  EXPECT_EQ(s.local_game, 0);
  EXPECT_STREQ(s.message, "Map nosuchmap not found.");
  EXPECT_NE(Log().find("Map nosuchmap not found"), std::string::npos);
  // The map is added while the engine is running, so the map command has to look for it when it is
  // given and not rely on a list made at start.
  AddMap("outpost");
  Send("map outpost\n");
  EXPECT_EQ(Status().local_game, 1);
}

TEST_F(EngineNet, ListenServerAnswersQueriesAndJoins) {
  AddMap("outpost");
  const uint16_t port = FreePort();
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  // The settings stand before the map command because that command starts the server, which must
  // come up with this port, password and player limit.
  Send("name Host\nip 127.0.0.1\nport " + std::to_string(port) +
       "\nsv_lan 0\nmaxplayers 2\nsv_password pw\nhostname \"Test Host\"\nmap outpost\n");
  ClientStatus s = Status();
  EXPECT_EQ(s.local_game, 1);
  EXPECT_EQ(s.max_players, 2);
  EXPECT_TRUE(IsMultiplayerGame());
  // The test runs no frame between this query and the guest's join, so the listen server has to
  // answer without waiting for the frame loop.
  std::string info = InfoOf(port);
  EXPECT_EQ(eng::InfoValue(info, "hostname"), "Test Host");
  EXPECT_EQ(eng::InfoValue(info, "map"), "outpost");
  EXPECT_EQ(eng::InfoValue(info, "players"), "1");
  EXPECT_EQ(eng::InfoValue(info, "password"), "1");
  EXPECT_EQ(eng::InfoValue(info, "type"), "l");

  GamePeer guest, third;
  EXPECT_EQ(guest.Join(port, "Guest", "nope").byte, eng::kRejectPassword);
  eng::GameDatagram a = guest.Join(port, "Guest", "pw");
  ASSERT_EQ(a.kind, eng::GameMessage::kAccept);
  EXPECT_EQ(PlayersOf(port), (std::vector<std::string>{"Host", "Guest"}));
  // The password is right this time and host and guest hold both places, so a full server is the
  // only ground left for refusing.
  EXPECT_EQ(third.Join(port, "Third", "pw").byte, eng::kRejectFull);
  RunEngineFrame(1);
  // The host's scoreboard is the server's own list.
  Send("bind TAB +showscores\n");
  Engine().KeyEvent(9, 1);
  RunEngineFrame(1);
  std::vector<std::string> screen = LastScreen(Log(), "scores: ");
  ASSERT_EQ(screen.size(), 7u) << Log();
  EXPECT_EQ(screen[4], "scores: Test Host   2 players");
  EXPECT_EQ(screen[5].rfind("1. Host  0  0:0", 0), 0u) << screen[5];
  EXPECT_NE(screen[5].find("(you)"), std::string::npos);
  EXPECT_EQ(screen[6].rfind("2. Guest  0  0:0", 0), 0u) << screen[6];
  Engine().KeyEvent(9, 0);
  EXPECT_NE(Log().find("Guest (127.0.0.1:" + std::to_string(guest.port()) + ") joined"), std::string::npos);

  // The game ending tells the guest.
  Send("disconnect\n");
  std::string d = guest.Receive();
  EXPECT_EQ(eng::ParseGameDatagram(reinterpret_cast<const uint8_t*>(d.data()), d.size()).kind, eng::GameMessage::kDrop);
  // With the game over nothing may answer on the port any more, and InfoOf turns that silence into
  // an empty string.
  EXPECT_TRUE(InfoOf(port).empty());
}

TEST_F(EngineNet, LanListenServerAnswersTheBroadcastAtTheLanPort) {
  AddMap("outpost");
  const uint16_t base = FreePort();
  SetParamText("korvane -condebug -lanport " + std::to_string(base) + " -lanbroadcast 127.255.255.255");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  Send("ip 127.0.0.1\nsv_lan 1\nsetmaster enable\nmaxplayers 4\nhostname \"LAN Host\"\nmap outpost\n");
  ASSERT_EQ(Status().local_game, 1);
  GamePeer searcher;
  int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  setsockopt(searcher.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  std::string reply;
  uint16_t from = 0;
  // Datagrams can be lost or arrive before the server listens, so the question is repeated up to
  // 20 times until a reply comes.
  for (int i = 0; i < 20 && reply.empty(); ++i) {
    searcher.Send(base, QueryWord("infostring\n"), "127.255.255.255");
    reply = searcher.Receive(250, &from);
  }
  EXPECT_NE(reply.find("LAN Host"), std::string::npos);
  // The question goes to the base port alone, but the reply may come from any of the ten ports
  // from base to base + 9.
  EXPECT_GE(from, base);
  EXPECT_LT(from, base + 10);
  // A LAN game is never announced, whatever setmaster says.
  RunEngineFrame(1);
  EXPECT_EQ(Log().find("Listed on master"), std::string::npos);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The listen server's own player is the one of the player's config file,
// unless the command line names another.
TEST_F(EngineNet, ConfigFileRunsFirstAndTheCommandLineWins) {
  struct Case {
    const char* command_line;
    const char* host;
  } cases[] = {{"korvane -condebug", "Kestrel"}, {"korvane -condebug +name Visitor", "Visitor"}};
  for (const Case& c : cases) {
    AddMap("outpost");
    // Written before SelectEngine so that the file is there when the engine starts. The commands
    // in it are of the kinds a real config holds, and the check for "Unknown command" below covers
    // each of them.
    std::ofstream(work_ / "tessaly" / "config.cfg")
        << "unbindall\nbind \"w\" \"+forward\"\nname \"Kestrel\"\nsensitivity \"4.500000\"\n"
           "setinfo cl_lw \"0\"\n+mlook\n";
    SetParamText(c.command_line);
    const uint16_t port = FreePort();
    ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
    Send("sensitivity\nip 127.0.0.1\nport " + std::to_string(port) + "\nmaxplayers 4\nmap outpost\n");
    EXPECT_EQ(PlayersOf(port), std::vector<std::string>{c.host}) << c.command_line;
    EXPECT_NE(Log().find("\"sensitivity\" is \"4.500000\""), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Unknown command"), std::string::npos) << Log();
    // The engine is reset before its game directory is deleted, and the next round then builds map
    // and config anew, so the first round's name cannot leak into the second.
    ResetEngineHost();
    std::filesystem::remove_all(work_ / "tessaly");
  }
}

}  // namespace
}  // namespace kv
