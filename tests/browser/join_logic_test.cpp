// The parts of joining that need no engine: quick-join ranking and
// candidates, the connect time limit, the connect command and its cleaning.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/launcher.h"
#include "mods/mod_registry.h"

#include "browser/console_text.h"
#include "browser/join.h"
#include "browser/player_config.h"
#include "browser/server_info.h"
#include "browser_fixture.h"

namespace kv::test {
namespace {

// Holds hand-made server records, so ranking and filtering can be tested without a network. Tests
// add records, change the fields they care about, then call Chain if the code under test walks a
// list.
class JoinLogicTest : public BrowserTest {
 protected:
  // Each record starts out as a joinable server, so a test only has to spoil the one field its
  // rule looks at. The returned reference stays valid as more records are added, because the
  // vector holds pointers and growing it does not move the records.
  CServerInfo& Add(const char* address, int port) {
    records.push_back(std::make_unique<CServerInfo>(address, port));
    CServerInfo& s = *records.back();
    s.status = Done;
    s.svping = 0.060;
    s.maxplayers = 16;
    s.currentplayers = 4;
    s.dir = "opl";
    s.map = "harbor";
    s.svtype = 'd';
    return s;
  }
  // Links the records in the order they were added and returns the first, or null when there are
  // none. Call it after the last Add, since later records are not linked. Calling it again
  // restores the order after a sort. Writing i + 1 < size() avoids the wrap-around that size() - 1
  // would give on an empty vector.
  CServerInfo* Chain() {
    for (size_t i = 0; i + 1 < records.size(); ++i) records[i]->next = records[i + 1].get();
    if (!records.empty()) records.back()->next = nullptr;
    return records.empty() ? nullptr : records.front().get();
  }
  // Owns the records; the next and next_candidate links only point into it.
  std::vector<std::unique_ptr<CServerInfo>> records;
};

TEST_F(JoinLogicTest, AServerOfAnotherInstalledGameSwitchesToItFirst) {
  const std::filesystem::path base = Launcher().base_dir;
  for (const char* d : {"opl", "hammerfall"}) {
    // The registry counts only what it finds on disk, so both games need a directory with a
    // liblist.gam before it is loaded.
    std::filesystem::create_directories(base / d);
    std::ofstream(base / d / "liblist.gam") << "game \"" << d << "\"\ngamedll x\n";
  }
  ASSERT_EQ(LoadModRegistry(base.string()), 2);
  ASSERT_EQ(ActivateMod(FindMod(ModRegistryHead(), "opl")), ModActivation::Activated);
  CServerInfo& own = Add("127.0.0.1", 27015);
  // Add gives a record the directory "opl", which is the active game, so nothing has to be asked.
  EXPECT_TRUE(FollowServersGame(own));
  EXPECT_TRUE(prompts.empty());

  CServerInfo& forge = Add("127.0.0.1", 27016);
  forge.dir = "hammerfall";
  // Declining must leave the active game as it was; the same record is then tried again with
  // consent.
  answer = kPromptNo;
  EXPECT_FALSE(FollowServersGame(forge));
  EXPECT_EQ(ActiveGameDir(), "OPL");
  answer = kPromptOk;
  EXPECT_TRUE(FollowServersGame(forge));
  EXPECT_EQ(ActiveGameDir(), "HAMMERFALL");
  // One question for the refusal and one for the switch; the server of the active game added none.
  EXPECT_EQ(prompts.size(), 2u);

  // A game not installed: offered for install through the hook, else named.
  CServerInfo& other = Add("127.0.0.1", 27017);
  other.dir = "ridgeline";
  prompts.clear();
  EXPECT_FALSE(FollowServersGame(other));
  EXPECT_EQ(prompts.size(), 1u);
  std::string asked_for;
  // The hook receives the server's directory. It returns false here, so the server's game is still
  // not followed.
  SetJoinInstallHook([&](const std::string& dir) {
    asked_for = dir;
    return false;
  });
  EXPECT_FALSE(FollowServersGame(other));
  EXPECT_EQ(asked_for, "ridgeline");
  // The hook refers to the local asked_for, so it has to be removed before this test ends.
  SetJoinInstallHook(nullptr);
  // The active game came from the registry, so it is deactivated before the registry is freed.
  ActivateMod(nullptr);
  FreeModRegistry();
  for (const char* d : {"opl", "hammerfall"}) std::filesystem::remove_all(base / d);
}

TEST(JoinScores, FollowTheirBands) {
  struct Case {
    float rate;
    int size;
  } sizes[] = {{9999, 32}, {9500, 24}, {5000, 24}, {4900, 16}, {3500, 16}, {3400, 10}, {3000, 10},
               {2900, 6},  {2500, 6},  {2400, 4},  {1500, 4}};
  // The rates lie on both sides of each step, for example 5000 still gives 24 and 4900 gives 16.
  for (const Case& c : sizes) EXPECT_EQ(SuggestedSize(c.rate), c.size) << c.rate;

  // Eight slots above the wanted 16 cost half the score and sixteen cost all of it. One more stays
  // at 0 instead of going negative.
  EXPECT_EQ(SizeScore(16, 16), 100);
  EXPECT_EQ(SizeScore(24, 16), 50);
  EXPECT_EQ(SizeScore(32, 16), 0);
  EXPECT_EQ(SizeScore(33, 16), 0);

  // A ping of 0 means unmeasured, so it scores nothing rather than best. At 0.500 the formula
  // gives (800 - 500) * 2 / 15 = 40, and beyond 0.800 the score stays at 0.
  EXPECT_EQ(PingScore(0.0), 0);
  EXPECT_EQ(PingScore(0.049), 100);
  EXPECT_EQ(PingScore(0.050), 100);  // (800 - 50) * 2 / 15
  EXPECT_EQ(PingScore(0.500), 40);
  EXPECT_EQ(PingScore(0.801), 0);

  // Empty, full and zero-sized servers all score 0. In between, the score peaks at half full and
  // falls evenly to both sides, so 1 and 15 of 16 both give 30.
  EXPECT_EQ(PlayerScore(0, 16), 0);
  EXPECT_EQ(PlayerScore(16, 16), 0);
  EXPECT_EQ(PlayerScore(3, 0), 0);
  EXPECT_EQ(PlayerScore(8, 16), 100);
  EXPECT_EQ(PlayerScore(1, 16), 30);
  // One player of two is already half full, so this scores the maximum and not the 30 of a lone
  // player among sixteen.
  EXPECT_EQ(PlayerScore(1, 2), 100);  // h = 1
  EXPECT_EQ(PlayerScore(15, 16), 30);
}

// A negative result means the first argument ranks ahead. Each step gives the expected loser a
// better ping or leaves it equal, so a rule applied too late would show up.
TEST_F(JoinLogicTest, RankingRulesDecideInOrder) {
  CServerInfo& plain = Add("10.0.0.1", 1);
  CServerInfo& proxy = Add("10.0.0.2", 2);
  proxy.proxy = true;
  proxy.svping = 0.700;
  EXPECT_LT(CompareCandidates(proxy, plain, 2500), 0);  // a proxy first, whatever its ping

  CServerInfo& unmeasured = Add("10.0.0.3", 3);
  unmeasured.svping = 0;
  EXPECT_LT(CompareCandidates(plain, unmeasured, 2500), 0);
  CServerInfo& unmeasured2 = Add("10.0.0.4", 4);
  unmeasured2.svping = 0;
  // Two unmeasured servers tie outright, unlike the measured twins at the end, which are split by
  // age.
  EXPECT_EQ(CompareCandidates(unmeasured, unmeasured2, 2500), 0);  // no further rules

  CServerInfo& nomap = Add("10.0.0.5", 5);
  nomap.map = "?";
  EXPECT_LT(CompareCandidates(plain, nomap, 2500), 0);

  CServerInfo& listen = Add("10.0.0.6", 6);
  listen.svtype = 'l';
  listen.svping = 0.010;
  EXPECT_LT(CompareCandidates(plain, listen, 2500), 0);  // dedicated before a faster listen server

  CServerInfo& empty = Add("10.0.0.7", 7);
  empty.currentplayers = 0;
  empty.svping = 0.010;
  EXPECT_LT(CompareCandidates(plain, empty, 2500), 0);  // players before a faster empty server

  // Same shape: total score, then age.
  CServerInfo& fast = Add("10.0.0.8", 8);
  fast.svping = 0.020;
  EXPECT_LT(CompareCandidates(fast, plain, 2500), 0);
  // Has the same ranking fields as plain, so only age is left to decide and the earlier record
  // wins. Swapping the arguments must flip the sign, which sorting relies on.
  CServerInfo& twin = Add("10.0.0.9", 9);
  EXPECT_LT(CompareCandidates(plain, twin, 2500), 0);
  EXPECT_GT(CompareCandidates(twin, plain, 2500), 0);
}

TEST_F(JoinLogicTest, CandidatesAreJoinableServersOfThisGameBestFirst) {
  CServerInfo& ok = Add("10.0.0.1", 1);
  CServerInfo& best = Add("10.0.0.2", 2);
  best.svping = 0.015;
  // From here to "OPL" each record breaks one condition: query not finished, no response, no ping,
  // a single slot, all 16 slots taken, a foreign protocol, and a directory that does not match.
  Add("10.0.0.3", 3).status = InfoSent;
  Add("10.0.0.4", 4).noresponse = true;
  Add("10.0.0.5", 5).svping = 0;
  Add("10.0.0.6", 6).maxplayers = 1;
  Add("10.0.0.7", 7).currentplayers = 16;
  Add("10.0.0.8", 8).protocol = 46;
  Add("10.0.0.9", 9).dir = "tessaly";
  Add("10.0.0.10", 10).dir = "OPL";  // the branded directory compares exactly
  // Joinable in itself, but its address is passed below as the one to leave out.
  CServerInfo& current = Add("10.0.0.11", 11);
  CServerInfo& old_protocol = Add("10.0.0.12", 12);
  // This second protocol is accepted too. The record otherwise equals ok, so it follows ok only
  // because it was added later.
  old_protocol.protocol = kLauncherProtocol;
  // The fastest of all, but it needs a password the player has not given.
  CServerInfo& locked = Add("10.0.0.13", 13);
  locked.password = true;
  locked.svping = 0.005;
  std::vector<CServerInfo*> c = ChooseCandidates(Chain(), 2500, "opl", true, "10.0.0.11");
  std::vector<CServerInfo*> want = {&best, &ok, &old_protocol};
  EXPECT_EQ(c, want);
  // The next_candidate links must repeat the order of the returned vector and end in null.
  EXPECT_EQ(best.next_candidate, &ok);
  EXPECT_EQ(old_protocol.next_candidate, nullptr);
  (void)current;
  // The extra argument lets in servers that need a password; the same locked record was left out
  // of the call above.
  c = ChooseCandidates(Chain(), 2500, "opl", true, "10.0.0.11", true);
  EXPECT_EQ(std::count(c.begin(), c.end(), &locked), 1);

  // Another active game's directory rules them all out.
  EXPECT_TRUE(ChooseCandidates(Chain(), 2500, "brawl", true, "").empty());
}

TEST_F(JoinLogicTest, SortByBestKeepsEveryRecord) {
  Add("10.0.0.1", 1).svping = 0.300;
  Add("10.0.0.2", 2).svping = 0;
  Add("10.0.0.3", 3).svping = 0.020;
  CServerInfo* head = Chain();
  // The walk below starts from head again, so the sort must leave head at the new best record. The
  // unmeasured server moves to the end but is not dropped.
  SortByBest(head, 2500);
  std::vector<std::string> order;
  for (CServerInfo* s = head; s; s = s->next) order.push_back(s->address);
  EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.3", "10.0.0.1", "10.0.0.2"}));
}

TEST_F(JoinLogicTest, ConnectTimeLimitFollowsTimeoutSwitch) {
  EXPECT_EQ(ConnectTimeLimit(), 120);
  SetParamText("korvane -timeout 5");
  // A short -timeout is raised to 20, while 45 is taken as given.
  EXPECT_EQ(ConnectTimeLimit(), 20);
  SetParamText("korvane -timeout 45");
  EXPECT_EQ(ConnectTimeLimit(), 45);
}

TEST_F(JoinLogicTest, ConnectCommandCarriesACleanNameAndOnlyHostPortTargets) {
  PlayerConfigAccess access;
  access.name = [] { return std::string("Vex\"; quit; \x01say hi"); };
  SetPlayerConfigAccess(access);
  CServerInfo& s = Add("127.0.0.1", 27015);
  // The quote, both semicolons and the control character are dropped while spaces stay, so the
  // name cannot end its quotes and start a command of its own.
  EXPECT_EQ(ConnectCommand(s), "name \"Vex quit say hi\"\nconnect 127.0.0.1:27015\n");
  s.address = "game.example.org";
  EXPECT_EQ(ConnectCommand(s), "name \"Vex quit say hi\"\nconnect game.example.org:27015\n");
  for (const char* bad : {"1.2.3.4; quit", "a\nquit", "1.2.3.4:5", "", "-host", "a b"}) {
    s.address = bad;
    EXPECT_EQ(ConnectCommand(s), "") << bad;
  }
  // A LAN record is joined by its name, which must be an address too.
  s.lan = true;
  // The address still holds "a b" from the loop, so a valid command here shows that the name is
  // used instead. The port also comes from the name: 27016, not the record's 27015.
  s.name = "192.168.1.5:27016";
  EXPECT_EQ(ConnectCommand(s), "name \"Vex quit say hi\"\nconnect 192.168.1.5:27016\n");
  s.name = "My Server\"; quit";
  EXPECT_EQ(ConnectCommand(s), "");
  // The access hooks outlive the test, so they are reset for the tests that follow.
  SetPlayerConfigAccess({});
}

TEST(ConsoleText, CleaningAndAddresses) {
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
  // and "e" is one.
  EXPECT_EQ(CleanConsoleWord("a\"b;c\td\x7f" "e"), "abcde");
  // The newline inside the password is removed; the one in the result is the command's own ending.
  EXPECT_EQ(PasswordCommand("se\"cret;\n"), "password \"secret\"\n");
  // The port is optional but must be a whole number from 1 to 65535 when a colon is present. The
  // host may not be empty or begin with a dash or a dot.
  struct {
    const char* text;
    bool ok;
  } cases[] = {{"127.0.0.1", true},   {"127.0.0.1:27015", true}, {"host-1.example.org:1", true},
               {"h:65535", true},     {"h:65536", false},        {"h:0", false},
               {"h:", false},         {":27015", false},         {"h:12a", false},
               {"h:1:2", false},      {"-h", false},             {".h", false},
               {"h;quit", false},     {"h\"", false},            {"h h", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsHostPort(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace kv::test
