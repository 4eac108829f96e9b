// Chat clients against real chat servers of the test network on 127.0.0.1.
#include <gtest/gtest.h>

#include <set>

#include "chat_fixture.h"
#include "chat_server.h"
#include "test_network.h"

namespace kv::test {
namespace {

// The real text table is loaded because the tests compare whole sentences as the player reads
// them. Clients move only when polled or called, so the usual order is to start a server, enter
// the room, and then pump the clients until the expected state shows.
class ChatNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBundledTexts();
    // Swallows diagnostics during the tests; TearDown puts an empty function back.
    SetOnlineDiagnosticSink([](const std::string&) {});
  }
  void TearDown() override {
    SetOnlineDiagnosticSink({});
    FreeTextTables();
  }

  // A directory with two rooms (in this process unless `program` is set)
  // and a factory.
  static TestNetworkSpec TwoRooms(const std::string& program = {}) {
    // The order of the rooms matters: Lobby comes first, so it is RoomPort(0), and a client
    // calling EnterChat lands there.
    TestNetworkSpec plan;
    plan.master.enabled = false;
    plan.directory.enabled = true;
    plan.factory.enabled = true;
    plan.chat.program = program;
    TestChatRoomConfig lobby, chess;
    lobby.name = "Lobby";
    chess.name = "Chess";
    plan.chat.rooms = {lobby, chess};
    return plan;
  }
};

// A room whose server commits `fault` after every login, started.
std::unique_ptr<TestChatServer> FaultyRoom(TestChatRoomConfig::Fault fault) {
  TestChatRoomConfig room_config;
  room_config.fault = fault;
  auto server = std::make_unique<TestChatServer>(room_config);
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value. A server that failed to start is still returned, with the failure recorded.
  EXPECT_TRUE(server->Start()) << server->Error();
  return server;
}

// Clock for the flood limit: the test says when time passes.
struct ManualClock {
  double now = 100;
  // The function reads now through this object's address. A step such as now += 0.2 therefore
  // reaches all clients that were given it, while a copy of the clock would not be the one they
  // read.
  std::function<double()> Fn() {
    return [this] { return now; };
  }
};

TEST_F(ChatNetworkTest, TwoClientsExchangeLinesAndEmotesInOrder) {
  TestNetwork net(TwoRooms());
  ASSERT_TRUE(net.Start()) << net.Error();
  TestClient ann("Ann", net.DirectoryPort()), bob("Bob", net.DirectoryPort());
  ManualClock clock;
  ann->clock = bob->clock = clock.Fn();
  ASSERT_EQ(ann->EnterChat(), 1);
  ASSERT_EQ(bob->EnterChat(), 1);
  EXPECT_EQ(ann.panel.title, "Lobby");
  // Both must be in the room before anyone speaks, or the later arrival could miss the first line.
  ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return ann.panel.ShowsUser("Bob") && bob.panel.ShowsUser("Ann"); }));

  // Each client's lines keep their order; both panels read the same.
  ASSERT_TRUE(ann->ProcessTypedLine("hello"));
  // Time stands still unless the test moves it, so without this step the flood limit could hold
  // back the second line.
  clock.now += 0.2;
  ASSERT_TRUE(ann->ProcessTypedLine("/me waves"));
  // Wait here before Bob speaks. Lines of one sender keep their order, but two connections could
  // otherwise reach the server in either order and break the expected list.
  ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return bob.panel.Saw("Ann waves") && ann.panel.Saw("Ann waves"); }));
  clock.now += 0.2;
  ASSERT_TRUE(bob->ProcessTypedLine("hi Ann"));
  clock.now += 0.2;
  ASSERT_TRUE(bob->ProcessTypedLine("/ME bows"));
  const std::vector<std::string> expected = {"<Ann> hello", "Ann waves", "<Bob> hi Ann", "Bob bows"};
  // Compares the last four lines, as the panel may hold others from entering the room. With fewer
  // than four it returns them all, since stepping back 4 from the end would pass the beginning.
  auto tail = [](const RecordingPanel& p) {
    return p.lines.size() >= 4 ? std::vector<std::string>(p.lines.end() - 4, p.lines.end()) : p.lines;
  };
  ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return tail(ann.panel) == expected && tail(bob.panel) == expected; }))
      << ::testing::PrintToString(ann.panel.lines) << ::testing::PrintToString(bob.panel.lines);
}

TEST_F(ChatNetworkTest, UserListFollowsArrivalsAndDepartures) {
  TestNetwork net(TwoRooms());
  ASSERT_TRUE(net.Start()) << net.Error();
  TestClient ann("Ann", net.DirectoryPort()), bob("Bob", net.DirectoryPort());
  ASSERT_EQ(ann->EnterChat(), 1);
  ASSERT_EQ(bob->EnterChat(), 1);
  {
    // Cy lives in this inner block: the client's destruction at its end is the departure that the
    // others must notice.
    TestClient cy("Cy", net.DirectoryPort());
    ASSERT_EQ(cy->EnterChat(), 1);
    ASSERT_TRUE(PumpUntil({&ann, &bob, &cy}, [&] {
      // The list of a client includes its own user, so Cy sees 3 names.
      return ann.panel.ShowsUser("Cy") && bob.panel.ShowsUser("Cy") && cy.panel.shown_users.size() == 3;
    }));
    EXPECT_EQ(ann->users().Count(), 3);
  }
  ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return !ann.panel.ShowsUser("Cy") && !bob.panel.ShowsUser("Cy"); }));
  EXPECT_EQ(ann->users().Count(), 2);
}

TEST_F(ChatNetworkTest, RoomListHasLiveUserCounts) {
  TestNetwork net(TwoRooms());
  ASSERT_TRUE(net.Start()) << net.Error();
  TestClient ann("Ann", net.DirectoryPort()), bob("Bob", net.DirectoryPort());
  ASSERT_EQ(ann->EnterChat(), 1);
  // Bob asks for the list without entering a room, so the one user counted in Lobby is Ann.
  ASSERT_EQ(bob->FetchRoomList(), 1);
  ASSERT_EQ(bob->rooms().size(), 2u);
  const CChatRoom* lobby = bob->rooms().FindByName("Lobby");
  const CChatRoom* chess = bob->rooms().FindByName("Chess");
  ASSERT_TRUE(lobby && chess);
  // Checked before the counts, so that the 0 for Chess is known to come from a server's reply.
  EXPECT_TRUE(lobby->answered && chess->answered);
  EXPECT_EQ(lobby->users, 1);
  EXPECT_EQ(chess->users, 0);
  EXPECT_EQ(std::string(lobby->address), "127.0.0.1:" + std::to_string(net.RoomPort(0)));
}

// The 100 bytes cost a wait of more than 1.2 and at most 1.26 seconds. The clock is set by hand,
// so this margin of 0.06 seconds does not depend on the speed of the machine.
TEST_F(ChatNetworkTest, FloodLimitHoldsTheFollowerOfALongLineBack) {
  TestNetwork net(TwoRooms());
  ASSERT_TRUE(net.Start()) << net.Error();
  TestClient ann("Ann", net.DirectoryPort());
  ManualClock clock;
  ann->clock = clock.Fn();
  ASSERT_EQ(ann->EnterChat(), 1);
  ASSERT_TRUE(ann->ProcessTypedLine(std::string(98, 'a')));  // 100 bytes with its line end
  clock.now += 1.2;
  EXPECT_FALSE(ann->ProcessTypedLine("too soon"));
  EXPECT_TRUE(ann.panel.Saw("You are sending messages too fast. Please wait a moment."));
  clock.now += 0.06;
  // The refused line at 1.2 seconds did not start the wait anew, or this one would be refused as
  // well.
  EXPECT_TRUE(ann->ProcessTypedLine("in time"));
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann.panel.Saw("<Ann> in time"); }));
  // A refused line is dropped, not queued: a later line has already come back and this one has
  // not.
  EXPECT_FALSE(ann.panel.Saw("<Ann> too soon"));
}

TEST_F(ChatNetworkTest, LostServerIsRejoinedOnceItIsBack) {
  TestChatRoomConfig room_config;
  room_config.name = "Lobby";
  auto server = std::make_unique<TestChatServer>(room_config);
  ASSERT_TRUE(server->Start()) << server->Error();
  const uint16_t port = server->Port();
  // Port 0 means no directory is added; PointAt gives the client the room's address directly.
  TestClient ann("Ann", 0);
  ann.PointAt(port);
  ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);

  server->Stop();
  // PumpUntil tests its condition before it polls, so it returns right after the poll that noticed
  // the loss. The client gets no chance to reconnect before the new server is up.
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann->lost(); }));
  // The client goes back to the address it knows, so the second server must take over the same
  // port.
  room_config.port = port;
  server = std::make_unique<TestChatServer>(room_config);
  ASSERT_TRUE(server->Start()) << server->Error();
  // One poll reports the loss and reconnects, as QuickLimits sets the pause before reconnecting to
  // 0.
  ann->Poll();
  EXPECT_TRUE(ann.panel.Saw("The connection to the chat server was lost. Reconnecting..."));
  EXPECT_TRUE(ann.panel.Saw("Reconnected."));
  EXPECT_TRUE(ann->connected());
  // The new server counts from zero, so this 1 is the reconnection.
  EXPECT_EQ(server->Logins(), 1);
}

// The faults come after the login, so the first connection succeeds each time. The client then
// gets one reconnection; when that breaks too, it gives up and says so.
TEST_F(ChatNetworkTest, ServersThatBreakEveryConnectionEndInNotConnected) {
  using Fault = TestChatRoomConfig::Fault;
  for (Fault fault : {Fault::kClose, Fault::kOversized, Fault::kGarbage, Fault::kHalfFrameClose}) {
    SCOPED_TRACE(static_cast<int>(fault));
    TestChatRoomConfig room_config;
    room_config.fault = fault;
    TestChatServer server(room_config);
    ASSERT_TRUE(server.Start()) << server.Error();
    TestClient ann("Ann", 0);
    ann.PointAt(server.Port());
    ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);
    const std::string lost = "The connection to the chat server was lost. Reconnecting...";
    const std::string gone = "Could not enter the room 127.0.0.1:" + std::to_string(server.Port()) + ".";
    ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann.panel.Saw(gone); }, 5000)) << ::testing::PrintToString(ann.panel.lines);
    // Further polls, to show that neither message is repeated and no third login follows.
    for (int i = 0; i < 20; ++i) ann->Poll();
    EXPECT_EQ(ann.panel.Count(lost), 1);
    EXPECT_EQ(ann.panel.Count(gone), 1);
    EXPECT_FALSE(ann->connected());
    // The first login and the single reconnection.
    EXPECT_EQ(server.Logins(), 2);
  }
}

TEST_F(ChatNetworkTest, AUserFloodStopsAtTheRoomCapWithoutRepeatsOrControlCharacters) {
  auto server = FaultyRoom(TestChatRoomConfig::Fault::kUserFlood);
  TestClient ann("Ann", 0);
  ann.PointAt(server->Port());
  ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);
  // The condition is never true on purpose: the client is pumped for the full 1.5 seconds while
  // the flood comes in, and the false result is ignored.
  PumpUntil({&ann}, [&] { return false; }, 1500);
  EXPECT_EQ(ann->users().Count(), kChatRoomUserMax);
  // The panel is told about users separately, so it is checked to have stopped at the same cap as
  // the client's own list.
  EXPECT_EQ(ann.panel.shown_users.size(), static_cast<size_t>(kChatRoomUserMax));
  std::set<int32_t> ids;
  for (const CChatUser* u = ann->users().First(); u; u = u->next.get()) {
    EXPECT_TRUE(ids.insert(u->id).second) << u->id;
    // Compared as unsigned, because bytes above 127 in a name would be negative where char is
    // signed and would fail the test wrongly.
    for (const char* c = u->name; *c; ++c) ASSERT_GE(static_cast<unsigned char>(*c), 32) << u->name;
  }
  EXPECT_TRUE(ann->connected());
}

TEST_F(ChatNetworkTest, ARoomThatClosesEveryConnectionGetsAFewPerMinuteAndIsNamedOnce) {
  auto room = FaultyRoom(TestChatRoomConfig::Fault::kClose);
  TestChatServer& server = *room;
  TestClient ann("Ann", 0);
  ManualClock clock;
  ann->clock = clock.Fn();
  ann.PointAt(server.Port());
  // The player tries again and again; each try also earns one reconnection.
  for (int round = 0; round < 8; ++round) {
    // The result is ignored: the first rounds connect, the later ones are refused by the client
    // itself.
    ann->ConnectToCurrentChatServer();
    // Neither connected nor lost means that the round is settled and no reconnection is pending.
    PumpUntil({&ann}, [&] { return !ann->connected() && !ann->lost(); }, 1000);
    clock.now += 1;
  }
  // Eight rounds with up to two logins each could make 16. The clock moves just 8 seconds
  // meanwhile, so they all fall into one window and the limit decides.
  EXPECT_EQ(server.Logins(), ann->limits.room_connects_per_window);
  const std::string refused = "127.0.0.1:" + std::to_string(server.Port()) +
                              " keeps closing the connection. It is not connected to again for a minute.";
  // Several rounds are refused, but the player is told once.
  EXPECT_EQ(ann.panel.Count(refused), 1) << ::testing::PrintToString(ann.panel.lines);
  // A minute later the room may be tried again.
  clock.now += 60;
  // The clock now stands at 100 + 8 + 60 = 168. The last round ran at 107, so even the latest
  // login is 61 seconds old and no longer counts.
  EXPECT_EQ(ann->ConnectToCurrentChatServer(), 1);
}

// The counterpart to the test where broken connections end in not connected: there the second loss
// is final, here each loss is followed by a new connection, because the clock says the one before
// it held for 31 seconds.
TEST_F(ChatNetworkTest, HealthyConnectionEarnsItsReconnectionBack) {
  TestChatRoomConfig room_config;
  room_config.fault = TestChatRoomConfig::Fault::kClose;
  TestChatServer server(room_config);
  ASSERT_TRUE(server.Start()) << server.Error();
  TestClient ann("Ann", 0);
  ManualClock clock;
  ann->clock = clock.Fn();
  ann.PointAt(server.Port());
  ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);
  // Each connection lasts "long enough" before it breaks: the client goes
  // on reconnecting, one reconnection per loss.
  for (int round = 0; round < 3; ++round) {
    // The server really closes at once. Time is moved before the pump notices the loss, so the
    // client measures 31 seconds for this connection.
    clock.now += 31;
    ASSERT_TRUE(PumpUntil({&ann}, [&] { return ann->lost(); }));
    ann->Poll();
    EXPECT_TRUE(ann->connected());
  }
  // The first login and one for each of the three rounds.
  EXPECT_EQ(server.Logins(), 4);
}

// Uses the real clock, since both the limit for an unfinished message and the length of a single
// poll are measured.
TEST_F(ChatNetworkTest, HalfAMessageThenSilenceDropsTheConnectionWithoutHoldingThePoll) {
  TestChatRoomConfig room_config;
  room_config.fault = TestChatRoomConfig::Fault::kHalfFrame;
  TestChatServer server(room_config);
  ASSERT_TRUE(server.Start()) << server.Error();
  TestClient ann("Ann", 0);
  ann->limits.partial_limit_s = 1.5;
  ann.PointAt(server.Port());
  ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);
  double longest = 0;
  const double start = MonotonicSeconds();
  // The 5 seconds only keep a failing test from running on; the loss is expected soon after 1.5.
  while (!ann->lost() && MonotonicSeconds() - start < 5) {
    const double before = MonotonicSeconds();
    ann->Poll();
    longest = std::max(longest, MonotonicSeconds() - before);
  }
  EXPECT_TRUE(ann->lost());
  EXPECT_GE(MonotonicSeconds() - start, 1.5);
  // No poll waits for the rest of the message (far less than the limit).
  EXPECT_LT(longest, 0.75);
}

TEST_F(ChatNetworkTest, PasswordRoomAsksOnceAndACancelEndsTheLogin) {
  TestChatRoomConfig room_config;
  room_config.password = "x1";
  TestChatServer server(room_config);
  ASSERT_TRUE(server.Start()) << server.Error();
  TestClient ann("Ann", 0);
  ann.PointAt(server.Port());
  int asked = 0;
  // Counts the call and returns false, which stands for the player's cancel. The count shows that
  // a cancel does not lead to a second question.
  ann->password_prompt = [&](std::string*) { return ++asked, false; };
  EXPECT_EQ(ann->ConnectToCurrentChatServer(), 0);
  EXPECT_EQ(asked, 1);
  // Stores the password through the pointer and returns true, as when the player confirms.
  ann->password_prompt = [&](std::string* pw) { return ++asked, *pw = "x1", true; };
  EXPECT_EQ(ann->ConnectToCurrentChatServer(), 1);
  EXPECT_EQ(asked, 2);
  EXPECT_STREQ(ann->room_password(), "x1");
  // Back into the same room (a reconnection): the typed password is given again unasked.
  EXPECT_EQ(ann->ConnectToCurrentChatServer(), 1);
  EXPECT_EQ(asked, 2);

  // Another room never gets it: its server asks and the player is asked.
  TestChatRoomConfig other_spec;
  other_spec.password = "y2";
  TestChatServer other(other_spec);
  ASSERT_TRUE(other.Start()) << other.Error();
  ann.PointAt(other.Port());
  ann->password_prompt = [&](std::string* pw) { return ++asked, *pw = "y2", true; };
  EXPECT_EQ(ann->ConnectToCurrentChatServer(), 1);
  EXPECT_EQ(asked, 3);
}

TEST_F(ChatNetworkTest, CreatedRoomRunsARealServerThatOthersJoin) {
  // The rooms run as the given program here and not inside the test process.
  TestNetwork net(TwoRooms(KV_GAME_DIR "/kvchatserv"));
  ASSERT_TRUE(net.Start()) << net.Error();
  TestClient ann("Ann", net.DirectoryPort()), bob("Bob", net.DirectoryPort());
  int ann_asked = 0;
  ann->password_prompt = [&](std::string* pw) { return ++ann_asked, *pw = "x1", true; };
  bob->password_prompt = [](std::string* pw) { return *pw = "x1", true; };

  // Blanks and quotes never reach a command line.
  EXPECT_EQ(ann->CreateRoom("Den -pass x 1"), 0);
  EXPECT_EQ(ann->CreateRoom("Den -pass \"x\""), 0);
  // Shows that the two requests were turned down before a server was started, and not after.
  EXPECT_EQ(net.RoomsStarted(), 0);

  const int port = ann->CreateRoom("Den -pass x1");
  ASSERT_GT(port, 0);
  EXPECT_EQ(net.RoomsStarted(), 1);
  // No PointAt is needed: CreateRoom has already made the new room the current server.
  ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);
  EXPECT_EQ(ann.panel.title, "Den");
  EXPECT_EQ(ann_asked, 0) << "the room's creator is not asked for the password just given";

  // The new room may take a moment to appear in the directory, so each check fetches the list
  // again. Ann is pumped meanwhile; Bob has not joined a room yet and is not in the list of
  // clients.
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return bob->FetchRoomList() && bob->rooms().FindByName("Den"); }, 5000));
  // Part of the name in lower case is enough to find "Den". Bob's prompt then supplies the
  // password.
  ASSERT_EQ(bob->JoinRoomByName("de"), 1);
  ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return ann.panel.ShowsUser("Bob") && bob.panel.ShowsUser("Ann"); }));
  EXPECT_EQ(bob.panel.title, "Den");
}

TEST_F(ChatNetworkTest, RoomCreatedWithAccentsIsFoundInAnyCaseAndLinesKeepTheirCharacters) {
  TestNetwork net(TwoRooms(KV_GAME_DIR "/kvchatserv"));
  ASSERT_TRUE(net.Start()) << net.Error();
  // Two-byte and three-byte UTF-8 characters in one name, so both kinds pass through the login,
  // the user list and the search.
  const std::string name = "J\xc3\xbcrgen \xe6\x9d\xb1\xe4\xba\xac";
  TestClient ann("Ann", net.DirectoryPort()), jurgen(name, net.DirectoryPort());
  ManualClock clock;
  ann->clock = jurgen->clock = clock.Fn();
  // Blanks are allowed in a room's name, unlike in its password.
  ASSERT_GT(ann->CreateRoom("Caf\xc3\xa9 Den"), 0);
  ASSERT_EQ(ann->ConnectToCurrentChatServer(), 1);
  ASSERT_TRUE(PumpUntil({&ann}, [&] { return jurgen->FetchRoomList() && jurgen->rooms().FindByName("Caf\xc3\xa9 Den"); },
                        5000));
  // The capital accented letter is \xc3\x89 and the small one \xc3\xa9, so a comparison that folds
  // ASCII letters alone would not find the room.
  ASSERT_EQ(jurgen->JoinRoomByName("CAF\xc3\x89"), 1);
  EXPECT_EQ(jurgen.panel.title, "Caf\xc3\xa9 Den");
  ASSERT_TRUE(PumpUntil({&ann, &jurgen}, [&] { return ann.panel.ShowsUser(name); }));
  // What a player types, from the launcher's edit box, as UTF-8.
  const std::string said = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae";
  ASSERT_TRUE(jurgen->ProcessTypedLine(said));
  ASSERT_TRUE(PumpUntil({&ann, &jurgen}, [&] { return ann.panel.Saw("<" + name + "> " + said); }))
      << ::testing::PrintToString(ann.panel.lines);
  // An older launcher sends its Latin-1 bytes as they are: shown as what they mean.
  clock.now += 1;
  // SendChatText takes the bytes with their line end, which puts \xfc and \xdf on the wire as
  // Latin-1. The receiving side has to show them as UTF-8.
  ASSERT_TRUE(ann->SendChatText("Gr\xfc\xdf" "e\r\n"));
  ASSERT_TRUE(PumpUntil({&ann, &jurgen}, [&] { return jurgen.panel.Saw("<Ann> Gr\xc3\xbc\xc3\x9f" "e"); }))
      << ::testing::PrintToString(jurgen.panel.lines);
  // The room's server finds him by his name in capitals.
  EXPECT_EQ(ann->SearchUser("J\xc3\x9cRGEN \xe6\x9d\xb1\xe4\xba\xac"), std::vector<std::string>{"Caf\xc3\xa9 Den"});
}

TEST_F(ChatNetworkTest, UserIsFoundInAnotherRoom) {
  TestNetwork net(TwoRooms());
  ASSERT_TRUE(net.Start()) << net.Error();
  TestClient ann("Ann", net.DirectoryPort()), bob("Bob", net.DirectoryPort());
  ASSERT_EQ(ann->EnterChat(), 1);
  ASSERT_EQ(bob->FetchRoomList(), 1);
  // Bob has not entered any room yet, so this also covers a change that starts from none. He must
  // be elsewhere for the search to reach beyond his own room.
  ASSERT_EQ(bob->ChangeRoom(bob->rooms().FindByName("Chess")), 1);
  // Ann's client is not polled during the search, so the answer has to come from the room's
  // server. The message repeats the name as it was typed, in capitals.
  EXPECT_EQ(bob->SearchUser("ANN"), std::vector<std::string>{"Lobby"});
  EXPECT_TRUE(bob.panel.Saw("ANN is in the room Lobby."));
  // Nobody found gives an empty list and a message of its own.
  EXPECT_TRUE(bob->SearchUser("Zed").empty());
  EXPECT_TRUE(bob.panel.Saw("Zed is not online."));
}

}  // namespace
}  // namespace kv::test
