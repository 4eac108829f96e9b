// Joining servers of the test network with the substitute engine.
#include "engine_fixture.h"

namespace kv::test {
namespace {

TEST_F(EngineJoinTest, JoinPutsThePlayerInTheGame) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Harbor";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = AddServer(*doc, 0);
  ASSERT_EQ(s->name, "Harbor");
  // The hooks are counted rather than flagged, so one that runs twice fails the test as surely as
  // one that never runs. The checks follow JoinServer with no waiting, so the join has to be
  // settled by the time it returns.
  int redraws = 0, hidden = 0, failures = 0, finished = 0;
  JoinDialog dialog;
  dialog.redraw = [&] { ++redraws; };
  dialog.hide_for_game = [&] { ++hidden; };
  dialog.return_after_failure = [&] { ++failures; };
  dialog.join_finished = [&] { ++finished; };
  JoinServer(*doc, s, dialog);
  EXPECT_TRUE(EngineInGame());
  EXPECT_EQ(GetEngineState(), kStateFront);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(prompts.empty());
  EXPECT_NE(ConsoleLog().find("Connected to " + Address(0)), std::string::npos) << ConsoleLog();
}

// The join has to stop before the engine is even loaded, which is why this looks at EngineLoaded
// and not at EngineInGame.
TEST_F(EngineJoinTest, SilentServerFailsTheCheckWithItsName) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].silent = true;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  // The record is built from address and port and named by hand, because a silent server never
  // reports a name for the prompt to show.
  CServerInfo* s = doc->AddServer("127.0.0.1", net->ServerPort(0), false);
  s->name = "Quiet Place";
  JoinServer(*doc, s);
  EXPECT_EQ(prompts, std::vector<std::string>{FormatText(28, {std::string("Quiet Place")})});
  EXPECT_FALSE(EngineLoaded());
}

TEST_F(EngineJoinTest, ServerThatStopsAnsweringReportsTheEnginesReason) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].silent = true;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  // Set before the join so that it gets as far as the engine; the same silent server stopped the
  // join in the test above before the engine was loaded.
  SetParamText("korvane -condebug -nofly -nocheck +cl_timeout 1");
  auto doc = MakeDoc();
  CServerInfo* s = doc->AddServer("127.0.0.1", net->ServerPort(0), false);
  int failures = 0;
  JoinDialog dialog;
  dialog.return_after_failure = [&] { ++failures; };
  JoinServer(*doc, s, dialog);
  EXPECT_FALSE(EngineInGame());
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(GetEngineState(), kStateBehind);
  ASSERT_EQ(prompts.size(), 1u);
  // rfind with position 0 can match only at the very start, so a result of 0 means the prompt
  // begins with this text. What follows the colon is the engine's wording, of which only a
  // fragment is checked.
  EXPECT_EQ(prompts[0].rfind("Could not join " + s->name + ": ", 0), 0u) << prompts[0];
  EXPECT_NE(prompts[0].find("did not answer"), std::string::npos) << prompts[0];
}

TEST_F(EngineJoinTest, OtherProtocolIsNotJoined) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].protocol = 46;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = AddServer(*doc, 0);
  // Makes sure the record already holds the reported protocol, so the refusal below cannot come
  // from a value that was never filled in.
  ASSERT_EQ(s->protocol, 46);
  JoinServer(*doc, s);
  EXPECT_EQ(prompts, std::vector<std::string>{TextByNumber(499)});
  EXPECT_FALSE(EngineLoaded());
}

TEST_F(EngineJoinTest, FullServerIsNotJoined) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Packed";
  plan.servers[0].max_players = 2;
  // Two players on two slots make the server full.
  plan.servers[0].players = {{"A", 1, 10}, {"B", 2, 20}};
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = AddServer(*doc, 0);
  JoinServer(*doc, s);
  // Asked whether to wait in line; the answer here is no.
  EXPECT_EQ(prompts, std::vector<std::string>{FormatText(2820, {std::string("Packed")})});
  EXPECT_FALSE(EngineLoaded());
}

TEST_F(EngineJoinTest, WaitingInLineJoinsWhenASlotFrees) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Packed";
  plan.servers[0].max_players = 2;
  plan.servers[0].players = {{"A", 1, 10}, {"B", 2, 20}};
  // Only B leaves, so the count drops from 2 to 1 and a single slot opens while the join is
  // waiting.
  plan.servers[0].players[1].leaves = 2.5;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = AddServer(*doc, 0);
  ASSERT_EQ(s->currentplayers, 2);
  // Has to be set before JoinServer, because the question is put and answered inside that call.
  answer = kPromptYes;
  // Read after the record is set up, so that only queries sent while joining and waiting count
  // towards the limit checked at the end.
  const auto queries_before = net->QueriesReceived(0);
  JoinServer(*doc, s);
  EXPECT_TRUE(EngineInGame());
  EXPECT_EQ(prompts, std::vector<std::string>{FormatText(2820, {std::string("Packed")})});
  // The record held 2 before the call, so a 1 here shows that waiting refreshes the record itself.
  EXPECT_EQ(s->currentplayers, 1);
  // Looks at 2 s and 5 s: the slot that freed at 2.5 s is taken at the second,
  // and no server was asked more than once a second.
  EXPECT_LE(net->QueriesReceived(0) - queries_before, 12);
}

TEST_F(EngineJoinTest, PasswordCancelledMeansNoAttempt) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].password = true;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = AddServer(*doc, 0);
  ASSERT_TRUE(s->password);
  JoinServer(*doc, s);
  // No password has been supplied in passwords, so the question ends as a cancel. Password
  // questions are collected in asked, apart from the ordinary prompts.
  EXPECT_EQ(asked, std::vector<std::string>{FormatText(2202, {s->name})});
  EXPECT_FALSE(EngineLoaded());
  // Over 128 characters is refused the same way.
  passwords = {std::string(129, 'x')};
  JoinServer(*doc, s);
  EXPECT_FALSE(EngineLoaded());
}

// A join refused before any attempt leaves the player in the game they are in.
TEST_F(EngineJoinTest, RefusedJoinKeepsTheCurrentGame) {
  TestNetworkSpec plan;
  plan.servers.resize(3);
  plan.servers[0].name = "Home";
  plan.servers[1].protocol = 46;
  plan.servers[2].name = "Locked";
  plan.servers[2].password = true;
  plan.servers[2].password_text = "pw";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  // The player must really be in a game first, or the checks in the loop would have nothing to
  // lose.
  JoinServer(*doc, AddServer(*doc, 0));
  ASSERT_TRUE(EngineInGame());
  // Server 1 is refused for its protocol, server 2 because its password question gets no answer.
  for (size_t refused : {1u, 2u}) {
    // Cleared on each pass, so after the loop asked holds only what the locked server caused.
    asked.clear();
    JoinServer(*doc, AddServer(*doc, refused));
    // Runs some frames so that a disconnect begun by the refused join would have time to show,
    // both in the engine and in the server's player count.
    for (int i = 0; i < 5; ++i) ForceEngineFrame();
    EXPECT_TRUE(EngineInGame()) << refused;
    EXPECT_EQ(net->JoinedPlayers(0), 1) << refused;
  }
  // The password question says that joining leaves this game.
  EXPECT_EQ(asked, std::vector<std::string>{FormatText(2201, {FormatText(2202, {std::string("Locked")})})});
}

TEST_F(EngineJoinTest, QuickJoinPicksTheBestServer) {
  TestNetworkSpec plan;
  plan.servers.resize(5);
  // Listen server; empty; full; another game; and the one to pick: a
  // dedicated server of the right size with players on it.
  plan.servers[0].type = 'l';
  plan.servers[0].players = {{"A", 1, 10}};
  plan.servers[1].players = {};
  plan.servers[2].max_players = 1;
  plan.servers[3].dir = "tessaly";
  plan.servers[3].players = {{"B", 1, 10}};
  plan.servers[4].max_players = 6;
  plan.servers[4].players = {{"C", 1, 10}, {"D", 1, 10}};
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  int hidden = 0;
  JoinDialog dialog;
  dialog.hide_for_game = [&] { ++hidden; };
  // No address is handed over: the servers have to be found through the master list.
  QuickJoin(dialog, &masters);
  EXPECT_FALSE(QuickJoinMode());
  EXPECT_TRUE(EngineInGame()) << ConnectStatusCopy().message;
  EXPECT_EQ(hidden, 1);
  const std::string log = ConsoleLog();
  // Being in a game does not tell which server was picked; the address in the log does.
  EXPECT_NE(log.find("Connected to " + Address(4)), std::string::npos) << log;
  EXPECT_GE(net->ListRequestsReceived(), 1);
}

// What the engine draws (it logs each new screen's text with -condebug).
TEST_F(EngineJoinTest, TheEngineShowsTheConnectTextsFromTheFirstRequest) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Slow Harbor";
  // The slow answer keeps the connecting screen up long enough to be drawn and logged before the
  // server replies.
  plan.servers[0].latency_ms = 900;
  // Matters only for the quick join in the second half; the direct join does not use the list.
  plan.master.silent = true;
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  auto doc = MakeDoc();
  CServerInfo* s = doc->AddServer("127.0.0.1", net->ServerPort(0), false);
  s->name = "Slow Harbor";
  SetParamText("korvane -condebug -nofly -nocheck");
  JoinServer(*doc, s);
  ASSERT_TRUE(EngineInGame());
  // This is a copy of the log so far, so it has to be read again after the quick join. The 119
  // expected below is one under the limit of 120 that applies without a -timeout switch.
  std::string log = ConsoleLog();
  // Asking the server, before any answer: the countdown, not a loading screen.
  EXPECT_NE(log.find("screen: loading | " + FormatText(230, {std::string("Slow Harbor")}) + " | " +
                     FormatText(401, {119LL}) + " | Connecting to " + Address(0) + "..."),
            std::string::npos)
      << log;
  // Quick join with a master that says nothing: its request is on the screen.
  QuickJoin({}, &masters);
  log = ConsoleLog();
  EXPECT_NE(log.find("screen: loading | Requesting list from 127.0.0.1:" + std::to_string(net->MasterPort())),
            std::string::npos)
      << log;
}

TEST_F(EngineJoinTest, QuickJoinWithoutCandidatesSaysSo) {
  TestNetworkSpec plan;
  plan.servers.resize(1);
  // The only server runs another game, so the list arrives but nothing on it can be a candidate.
  plan.servers[0].dir = "tessaly";
  ASSERT_TRUE(StartNet(plan)) << net->Error();
  // The dialog has no hooks set, so quick join must also work when every one of them is empty.
  QuickJoin({}, &masters);
  EXPECT_FALSE(EngineInGame());
  // Text 52 is a label, a colon, a space and the reason. Adding 2 to the colon's position skips
  // both characters, so "Label: some reason" would give "some reason". The text must contain a
  // colon for this to work.
  const std::string reason = FormatText(52, {std::string("Korvane")});
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], FormatText(467, {reason.substr(reason.find(':') + 2)}));
}

}  // namespace
}  // namespace kv::test
