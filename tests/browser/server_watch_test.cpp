
/*
 * Exercises the server watch and its neighbours from plain state up to a running service. The
 * state tests feed hand-built looks to one WatchState and compare the resulting events as a single
 * string. The BrowserTest ones go through the settings store, so what one call saves is what a
 * later call must load, damaged values included. The service test joins these parts: a stored
 * watch list, a test network and a session bus lead to a notification and then to a pending join.
 */
#include "browser/server_watch.h"
#include "platform/async_socket.h"

#include "browser_fixture.h"
#include "test_network.h"

namespace kv::test {
namespace {

// An answered look also claims to know its player names, so an empty list then means that nobody
// is there; an unanswered look says nothing about players.
WatchLook Look(int port, bool answered, int players = 0, int max = 8, std::string map = "harbor",
               std::vector<std::string> names = {}) {
  WatchLook l;
  l.address = "127.0.0.1";
  l.port = port;
  l.answered = answered;
  l.name = "S" + std::to_string(port);
  l.map = map;
  l.players = players;
  l.max_players = max;
  l.player_names = std::move(names);
  l.has_player_names = answered;
  return l;
}

// Gives each event as kind:port, with :player added when there is one, in the order reported, such
// as "online:1,free:1". The address is left out because each look here uses the same one.
std::string Kinds(const std::vector<WatchEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    if (!out.empty()) out += ",";
    out += WatchEventName(e.kind);
    out += ":" + std::to_string(e.server.port);
    if (!e.player.empty()) out += ":" + e.player;
  }
  return out;
}

TEST(WatchStateTest, ServerChangesAreReportedOnceEach) {
  struct Step {
    WatchLook look;
    const char* events;
  };
  // One state runs through the whole table, so each expected string depends on the rows above it;
  // moving a row changes what counts as news.
  const Step steps[] = {
      {Look(1, false), "state:1"},
      {Look(1, false), ""},
      {Look(1, true, 8, 8), "online:1"},                 // up, but full
      {Look(1, true, 8, 8), ""},
      {Look(1, true, 7, 8), "free:1"},                   // one left
      {Look(1, true, 6, 8), ""},                         // still free: no news
      {Look(1, true, 6, 8, "outpost"), "map:1"},
      {Look(1, false), "offline:1"},
      {Look(1, true, 2, 8, "outpost"), "online:1,free:1"},  // back with room
  };
  WatchState state;
  int i = 0;
  for (const Step& s : steps) EXPECT_EQ(Kinds(state.Update({s.look}, {})), s.events) << "step " << i++;
}

TEST(WatchStateTest, AWatchedPlayerWhoMovesIsReportedOnceWhereTheyArrive) {
  WatchState state;
  const std::vector<std::string> friends = {"Vex"};
  // The look says "vex" and the list says "Vex": the match ignores case and the event carries the
  // list's spelling. A first look gives only "state" for server 2 although it has room.
  EXPECT_EQ(Kinds(state.Update({Look(1, true, 1, 8, "harbor", {"vex"}), Look(2, true)}, friends)),
            "state:1,state:2,player:1:Vex");
  EXPECT_EQ(Kinds(state.Update({Look(1, true, 1, 8, "harbor", {"Vex"}), Look(2, true)}, friends)), "");
  // Mid-move, on both at once: still where they were.
  EXPECT_EQ(Kinds(state.Update({Look(1, true, 1, 8, "harbor", {"Vex"}), Look(2, true, 1, 8, "harbor", {"Vex"})}, friends)), "");
  EXPECT_EQ(Kinds(state.Update({Look(1, true), Look(2, true, 1, 8, "harbor", {"Vex"})}, friends)), "player:2:Vex");
  // Their server not answering says nothing about them.
  EXPECT_EQ(Kinds(state.Update({Look(1, true), Look(2, false)}, friends)), "offline:2");
  // The player's place was kept while server 2 was silent, so finding them there again is no news;
  // only the server's own return is.
  EXPECT_EQ(Kinds(state.Update({Look(1, true), Look(2, true, 1, 8, "harbor", {"Vex"})}, friends)), "online:2,free:2");
  EXPECT_EQ(state.PlayerLocation("VEX"), "127.0.0.1:2");
  // Gone, then back: seen again.
  EXPECT_EQ(Kinds(state.Update({Look(1, true), Look(2, true)}, friends)), "");
  // An answer without the name clears the place, which is why the same server can report the
  // player again in the next step.
  EXPECT_EQ(state.PlayerLocation("Vex"), "");
  EXPECT_EQ(Kinds(state.Update({Look(1, true), Look(2, true, 1, 8, "harbor", {"Vex"})}, friends)), "player:2:Vex");
}

TEST_F(BrowserTest, WatchListKeepsItsEntriesInTheSettingsStore) {
  WatchList list;
  EXPECT_TRUE(list.AddServer("127.0.0.1", 27015));
  EXPECT_FALSE(list.AddServer("127.0.0.1", 27015));
  // Quotes, a backslash and a two-byte letter have to pass through the store unharmed. The second
  // spelling differs only in the case of its ASCII letters and is refused as a duplicate.
  EXPECT_TRUE(list.AddPlayer("J\xc3\xbcrgen \"the\" \\ one"));
  EXPECT_FALSE(list.AddPlayer("j\xc3\xbcRGEN \"THE\" \\ ONE"));
  ASSERT_TRUE(SaveWatchList(list));
  WatchList back = LoadWatchList();
  EXPECT_EQ(back.servers, list.servers);
  EXPECT_EQ(back.players, list.players);
  EXPECT_TRUE(back.RemoveServer("127.0.0.1", 27015));
  ASSERT_TRUE(SaveWatchList(back));
  EXPECT_TRUE(LoadWatchList().servers.empty());
  EXPECT_EQ(LoadWatchList().players.size(), 1u);
  // A damaged value is skipped, not taken as a server.
  WriteSettingInt("Watch", "Servers", 2);
  // The count promises two entries, but the first has no port and the second has one above 65535,
  // so none is left.
  WriteSettingText("Watch", "Server 1", "nonsense");
  WriteSettingText("Watch", "Server 2", "10.0.0.1:99999");
  EXPECT_TRUE(LoadWatchList().servers.empty());
}

}  // namespace
}  // namespace kv::test

#include "browser/recent_servers.h"

namespace kv::test {
namespace {

TEST_F(BrowserTest, RecentServersKeepTheLastTwentyJoinsNewestFirst) {
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(RememberJoinedServer("127.0.0.1", 27000 + i, "S" + std::to_string(i), 1000 + i));
  // Joining one again moves it to the front instead of listing it twice.
  ASSERT_TRUE(RememberJoinedServer("127.0.0.1", 27010, "Ten\t\"again\"\n\\n", 5000));
  const auto recent = LoadRecentServers();
  // The 25 joins leave ports 27025 down to 27006. Port 27010 is still among them, so joining it
  // again only reorders the list: 27006 stays last and 27005 was already dropped.
  ASSERT_EQ(recent.size(), kMaxRecentServers);
  EXPECT_EQ(recent[0].port, 27010);
  EXPECT_EQ(recent[0].name, "Ten\t\"again\"\n\\n");
  EXPECT_EQ(recent[0].joined, 5000);
  EXPECT_EQ(recent[1].port, 27025);
  EXPECT_EQ(recent.back().port, 27006);
  EXPECT_TRUE(IsRecentServer(recent, "127.0.0.1", 27006));
  EXPECT_FALSE(IsRecentServer(recent, "127.0.0.1", 27005));
  // A damaged line is skipped, the rest kept.
  WriteSettingText("Recent Servers", "Servers", "garbage\n127.0.0.1\t0\t1\tx\n127.0.0.1\t27001\t7\tOne\n");
  ASSERT_EQ(LoadRecentServers().size(), 1u);
  EXPECT_EQ(LoadRecentServers()[0].name, "One");
}

}  // namespace
}  // namespace kv::test

#include "browser/watch_service.h"
#include "content/file_system.h"
#include "content/text_table.h"
#include "platform/timers.h"
#include "platform/clock.h"
#include "support/session_bus.h"

namespace kv::test {
namespace {

// The launcher's watch: a full server frees a slot, the desktop is told on
// the session bus, and the player's click on Join becomes the join to start.
TEST_F(BrowserTest, WatchServiceNotifiesOnTheBusAndTakesTheJoinAction) {
  SessionBus bus;
  ASSERT_TRUE(bus.Start(dir_));
  ASSERT_TRUE(bus.StartNotifications({"--invoke", "join"}));
  TestNetworkSpec plan;
  plan.servers.resize(1);
  plan.servers[0].name = "Full House";
  plan.servers[0].max_players = 1;
  // The house must be full at the first look: a slot that is free from the start gives no "free"
  // event, only a later change does.
  plan.servers[0].players = {{"Ann", 1, 10}};
  plan.servers[0].players[0].leaves = 3.0;  // after the first look
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  WatchList list;
  list.AddServer("127.0.0.1", net.ServerPort(0));
  ASSERT_TRUE(SaveWatchList(list));
  WriteSettingInt("Watch", "Watch Interval", 5);
  // The texts the player is told come from the game's table (a search path
  // an earlier test left behind would keep it from being read).
  Launcher().base_dir = KV_GAME_DIR;
  ShutdownSearchPath();
  InitSearchPath();
  LoadTextTable();
  StartWatchService();
  WatchJoinRequest join;
  bool joined = false;
  const double end = MonotonicSeconds() + 15;
  // The test drives the service itself, handling socket events and due timers in turn, until a
  // join is pending or 15 seconds have passed.
  while (MonotonicSeconds() < end && !joined) {
    PumpSocketEvents(10);
    Timers().FireDue(MonotonicSeconds());
    joined = TakePendingWatchJoin(&join);
  }
  // Stopping comes before the assertions, since a failed ASSERT returns at once and would leave
  // the service running into later tests.
  StopWatchService();
  ShutdownSearchPath();
  std::string line;
  ASSERT_TRUE(bus.service.ReadLine(&line));
  EXPECT_NE(line.find("has a free slot: 0 of 1 players."), std::string::npos) << line;
  EXPECT_NE(line.find(" join default"), std::string::npos) << line;
  ASSERT_TRUE(joined);
  EXPECT_EQ(join.address, "127.0.0.1");
  EXPECT_EQ(join.port, net.ServerPort(0));
}

}  // namespace
}  // namespace kv::test

#include "browser/wait_slot.h"

namespace kv::test {
namespace {

TEST(WaitLineTest, PausesGrowToTheirBoundAndNeverFallUnderASecond) {
  const WaitLineLimits limits;
  // Each pause is 1.5 times the one before: 10.125 would become 15.1875, so the bound of 15 takes
  // over.
  const double expected[] = {2, 3, 4.5, 6.75, 10.125, 15, 15};
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(WaitLineDelay(limits, i), expected[i]) << i;
  WaitLineLimits eager;
  eager.first_delay = 0.01;
  // Here even the bound lies under a second, and the floor of one second wins over it.
  eager.max_delay = 0.5;
  EXPECT_DOUBLE_EQ(WaitLineDelay(eager, 0), 1.0);
  EXPECT_DOUBLE_EQ(WaitLineDelay(eager, 9), 1.0);
}

}  // namespace
}  // namespace kv::test

#include "browser/filters.h"
#include "browser/server_info.h"

namespace kv::test {
namespace {

TEST_F(BrowserTest, RecentFilterShowsOnlyServersJoinedLately) {
  // The first server shares its port with the joined one but not its address, so a filter that
  // compared ports alone would let it through.
  CServerInfo a("127.0.0.1", 1), b("127.0.0.1", 2), c("127.0.0.2", 1);
  a.next = &b;
  b.next = &c;
  ASSERT_TRUE(RememberJoinedServer("127.0.0.2", 1, "C", 10));
  FilterSettings f;
  f.recent = true;
  ApplyFilters(&a, f, false);
  EXPECT_TRUE(a.filtered);
  EXPECT_TRUE(b.filtered);
  EXPECT_FALSE(c.filtered);
  f.recent = false;
  ApplyFilters(&a, f, false);
  EXPECT_FALSE(a.filtered || b.filtered || c.filtered);
  // The servers live on the stack and go in reverse order, so the links are cut before they could
  // point at one already destroyed.
  a.next = b.next = nullptr;
}

}  // namespace
}  // namespace kv::test
