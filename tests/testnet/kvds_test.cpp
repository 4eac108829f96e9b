/*
 * Checks how kvds reads its command line, first by calling the parser directly and then by running
 * the built program and talking to it over UDP on loopback. KvdsProcess starts the child and
 * gathers its output in a log; the child comes up in its own time, so tests wait for a log line or
 * repeat a query before relying on it. The tests that involve a master start a TestNetwork first
 * and pass its comm list to the child, then compare what the client, the master and the log each
 * saw.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "game_peer.h"
#include "info_reply.h"
#include "kvds_options.h"
#include "master_list.h"
#include "test_network.h"
#include "udp_probe.h"

namespace kv {
namespace {

TEST(KvdsOptions, ReadsTheLaunchersCommandLine) {
  KvdsOptions o;
  // The empty text after +sv_password is taken as its value, so +hostname behind it is still read
  // as a switch.
  ASSERT_TRUE(ParseKvdsOptions({"-vellum", "+sv_lan", "1", "+maxplayers", "12", "+sv_password", "", "+hostname",
                                "My Server", "+map", "quarry", "-game", "outpost", "+exec", "x.cfg"},
                               &o, nullptr));
  EXPECT_TRUE(o.server.lan);
  EXPECT_TRUE(o.vellum);
  EXPECT_EQ(o.server.max_players, 12);
  EXPECT_TRUE(o.server.password.empty());
  EXPECT_EQ(o.server.hostname, "My Server");
  EXPECT_EQ(o.server.map, "quarry");
  EXPECT_EQ(o.server.game_dir, "outpost");
  EXPECT_EQ(o.server.port, kKvdsDefaultPort);
  EXPECT_EQ(o.server.type, 'd');
  // An unknown switch is not an error: it is noted by its name alone, and its value x.cfg is not
  // reported as ignored too.
  EXPECT_EQ(o.ignored, std::vector<std::string>{"+exec"});
}

// A server name that reads like a switch stays the name when passed whole.
TEST(KvdsOptions, HostnameArgumentIsNeverASwitch) {
  for (const char* name : {"+port", "-game", "+map x", "-=Clan=- +1"}) {
    KvdsOptions o;
    // Everything after the first equals sign is the value, so "-=Clan=- +1" keeps its own equals
    // signs and its space. The map, port and game directory checks show that no part of the name
    // was read as a switch and that parsing went on behind it.
    ASSERT_TRUE(ParseKvdsOptions({"+maxplayers", "4", std::string("+hostname=") + name, "+map", "quarry"}, &o, nullptr))
        << name;
    EXPECT_EQ(o.server.hostname, name);
    EXPECT_EQ(o.server.map, "quarry") << name;
    EXPECT_EQ(o.server.port, kKvdsDefaultPort) << name;
    EXPECT_EQ(o.server.game_dir, "opl") << name;
  }
}

TEST(KvdsOptions, OneQuotedTextReadsTheSame) {
  KvdsOptions o;
  std::vector<std::string> words =
      SplitCommandWords(" +maxplayers 8 +sv_password \"secret\" +hostname \"-=Clan=- Base\" +map harbor +port 0");
  ASSERT_TRUE(ParseKvdsOptions(words, &o, nullptr));
  EXPECT_EQ(o.server.password, "secret");
  EXPECT_EQ(o.server.hostname, "-=Clan=- Base");
  // Port 0 is an accepted value, so port_given is what tells an explicit 0 from no +port at all.
  EXPECT_EQ(o.server.port, 0);
  EXPECT_TRUE(o.port_given);
}

TEST(KvdsOptions, PasswordFromStandardInputIsNotOnTheCommandLine) {
  KvdsOptions o;
  // "@stdin" is a marker, not a password: parsing sets the flag and leaves the password empty.
  ASSERT_TRUE(ParseKvdsOptions({"+sv_password", "@stdin"}, &o, nullptr));
  EXPECT_TRUE(o.password_from_stdin);
  EXPECT_TRUE(o.server.password.empty());
}

TEST(KvdsOptions, RefusesUnusableValuesAndSaysWhatFits) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"+maxplayers", "lots"}, "1 to 32"}, {{"+maxplayers", "0"}, "1 to 32"}, {{"+maxplayers", "33"}, "1 to 32"},
      {{"+port", "70000"}, "0 to 65535"},   {{"+port", "-1"}, "\"-1\""},     {{"+ip", "nowhere"}, "dotted"},
      {{"+map", "../etc"}, "map name"},     {{"-game", "a/b"}, "game directory"}, {{"+sv_lan", "2"}, "0 or 1"},
  };
  // 0 and 33 lie just outside the range 1 to 32. The "-1" after +port is taken as its value
  // despite the leading dash, and the message quotes it.
  for (const auto& c : cases) {
    KvdsOptions o;
    std::string error;
    EXPECT_FALSE(ParseKvdsOptions(c.args, &o, &error)) << c.args[0] << " " << c.args[1];
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

// kvds as a child process with its output in a file and its standard input
// from a pipe.
class KvdsProcess {
 public:
  KvdsProcess(std::vector<std::string> args, const std::string& input = "") {
    // The process id keeps test programs running side by side apart, and the counter does so for
    // several children of one program.
    log_ = std::filesystem::path(testing::TempDir()) / ("kvds_" + std::to_string(getpid()) + "_" +
                                                         std::to_string(++count_) + ".log");
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Both outputs share one open file and so one write position; opened separately, they would
      // overwrite each other.
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> argv{const_cast<char*>("kvds")};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(KV_GAME_DIR "/kvds", argv.data());
      // Reached when execv fails; without it the child would carry on as a second copy of the test
      // program.
      _exit(127);
    }
    close(in[0]);
    // A short text fits into the pipe's buffer, so this write does not wait for the child to read.
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
  }
  ~KvdsProcess() {
    // The child is stopped and reaped before its log is removed, so no server outlives its test.
    Stop();
    std::filesystem::remove(log_);
  }
  // Exit status after SIGTERM (or after it ended by itself).
  int Stop() {
    // A pid_ of -1 means nothing is left to reap. The guard is essential, as kill with -1 signals
    // every process the user may signal; a later call returns the saved status instead.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    // Death by a signal gives -1, so a test expecting 0 from Stop also requires that kvds handles
    // SIGTERM.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Sends no signal and blocks without limit, so it suits runs that end by themselves, such as a
  // refused command line.
  int Wait() {
    if (pid_ > 0) {
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits (bounded) for a line of the log.
  bool WaitFor(const std::string& text, int ms = 5000) const {
    // The default of 5000 ms gives 250 looks at the log, 20 ms apart. Each searches the whole log,
    // so a line written before the call counts too.
    for (int i = 0; i < ms / 20; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int status_ = 0;
};

// A port that was free a moment ago.
uint16_t FreePort() {
  // The probe goes out of scope on return, leaving the number for kvds to bind.
  GamePeer probe;
  return probe.port();
}

TEST(Kvds, HelpAndBadCommandLinesSayItAndExitWithTheirCodes) {
  KvdsProcess help({"--help"});
  EXPECT_EQ(help.Wait(), kKvdsExitOk);
  EXPECT_NE(help.Log().find("usage: kvds"), std::string::npos);
  KvdsProcess bad({"+port", "-1"});
  EXPECT_EQ(bad.Wait(), kKvdsExitUsage);
  EXPECT_NE(bad.Log().find("bad +port value \"-1\""), std::string::npos) << bad.Log();
  KvdsProcess no_map({"+map", "nosuchmap"});
  EXPECT_EQ(no_map.Wait(), kKvdsExitUsage);
  EXPECT_NE(no_map.Log().find("map nosuchmap not found"), std::string::npos) << no_map.Log();
}

TEST(Kvds, ProgramAnswersInfoQueries) {
  std::string port = std::to_string(FreePort());
  KvdsProcess kvds({"+hostname", "Child Server", "+map", "relay", "+ip", "127.0.0.1", "+port", port, "+setmaster",
                    "disable"});
  CMessageBuffer reply(8192);
  bool answered = false;
  // The first queries may be sent before kvds has opened its port, hence the repeats.
  for (int i = 0; i < 50 && !answered; ++i) answered = Probe(uint16_t(std::stoi(port)), Query("infostring\n"), reply, 100);
  EXPECT_EQ(kvds.Stop(), 0);
  ASSERT_TRUE(answered);
  // Skips the four bytes in front of the text; the response word and the info string follow as two
  // separate strings.
  reply.ReadLong();
  EXPECT_STREQ(reply.ReadString(), "infostringresponse");
  std::string info = reply.ReadString();
  EXPECT_NE(info.find("\\hostname\\Child Server"), std::string::npos);
  EXPECT_NE(info.find("\\map\\relay"), std::string::npos);
  EXPECT_NE(info.find("\\type\\d"), std::string::npos);
}

TEST(Kvds, PortInUseIsAFailure) {
  // The holder lives until the end of the test, so the port stays taken while kvds tries to open
  // it.
  GamePeer holder;
  KvdsProcess kvds({"+ip", "127.0.0.1", "+port", std::to_string(holder.port()), "+setmaster", "disable"});
  EXPECT_EQ(kvds.Wait(), kKvdsExitFailed);
  EXPECT_NE(kvds.Log().find("cannot open 127.0.0.1:" + std::to_string(holder.port())), std::string::npos);
}

TEST(Kvds, AnnouncesItselfTakesAPasswordFromStdinAndLeavesTheMasterOnStop) {
  TestNetworkSpec plan;
  plan.master.listing_seconds = 30;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  auto comm = std::filesystem::path(testing::TempDir()) / ("kvds_comm_" + std::to_string(getpid()) + ".lst");
  std::ofstream(comm) << net.CommListText();
  const uint16_t port = FreePort();
  // The newline in the input ends the password and is not part of it: the join below succeeds with
  // plain "hunter2".
  KvdsProcess kvds({"+maxplayers", "4", "+sv_password", "@stdin", "+hostname", "Announced", "+map", "outpost", "+ip",
                    "127.0.0.1", "+port", std::to_string(port), "-comm", comm.string()},
                   "hunter2\n");
  // Asking the master before this line appears could find the server not yet listed.
  ASSERT_TRUE(kvds.WaitFor("Listed on master")) << kvds.Log();
  EXPECT_TRUE(Lists(MasterListPorts(net.MasterPort()), port));

  GamePeer client;
  EXPECT_EQ(client.Join(port, "Vex", "wrong").byte, eng::kRejectPassword);
  eng::GameDatagram a = client.Join(port, "Vex", "hunter2");
  EXPECT_EQ(a.kind, eng::GameMessage::kAccept);
  EXPECT_EQ(eng::InfoValue(a.text, "hostname"), "Announced");
  EXPECT_TRUE(kvds.WaitFor("Vex (127.0.0.1:" + std::to_string(client.port()) + ") joined"));

  EXPECT_EQ(kvds.Stop(), 0);
  // The client hears that the server went away; the master drops it at once.
  bool dropped = false;
  // Other datagrams may be queued ahead of the drop message, so up to five are read.
  for (int i = 0; i < 5 && !dropped; ++i) {
    std::string d = client.Receive(500);
    dropped = eng::ParseGameDatagram(reinterpret_cast<const uint8_t*>(d.data()), d.size()).kind ==
              eng::GameMessage::kDrop;
  }
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(Lists(MasterListPorts(net.MasterPort()), port));
  EXPECT_EQ(kvds.Log().find("hunter2"), std::string::npos);
  std::filesystem::remove(comm);
}

TEST(Kvds, LanServerAnswersTheBroadcastAndIsNotAnnounced) {
  TestNetworkSpec plan;
  TestNetwork net(plan);
  ASSERT_TRUE(net.Start()) << net.Error();
  auto comm = std::filesystem::path(testing::TempDir()) / ("kvds_lan_" + std::to_string(getpid()) + ".lst");
  std::ofstream(comm) << net.CommListText();
  const uint16_t base = FreePort();
  KvdsProcess kvds({"+sv_lan", "1", "+hostname", "Basement", "+ip", "127.0.0.1", "-lanport", std::to_string(base),
                    "-lanbroadcast", "127.255.255.255", "-comm", comm.string()});
  ASSERT_TRUE(kvds.WaitFor("kvds: serving")) << kvds.Log();
  GamePeer searcher;
  int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  setsockopt(searcher.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  uint16_t from = 0;
  std::string reply;
  for (int i = 0; i < 20 && reply.empty(); ++i) {
    searcher.Send(base, QueryWord("infostring\n"), "127.255.255.255");
    reply = searcher.Receive(250, &from);
  }
  EXPECT_NE(reply.find("Basement"), std::string::npos);
  // The server may answer from any of ten ports: with a base of 40000, from 40000 to 40009.
  EXPECT_GE(from, base);
  EXPECT_LT(from, base + 10);
  // The comm list did offer a master, so a count of zero shows that LAN mode held the announcement
  // back.
  EXPECT_EQ(net.AnnouncedCount(), 0);
  EXPECT_EQ(kvds.Log().find("announcing"), std::string::npos) << kvds.Log();
  std::filesystem::remove(comm);
}

}  // namespace
}  // namespace kv
