// Chat rooms in the test network: the config section, and korvane-testnet
// running each room as a kvchatserv process that the directory lists while
// it runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chat_services.h"
#include "online/chat_room.h"
#include "online/lodestar_request.h"
#include "online/online_diagnostics.h"
#include "online/server_lists.h"
#include "testnet_config.h"

namespace kv {
namespace {

TEST(TestnetChat, RoomSection) {
  TestNetworkSpec plan;
  std::string error;
  // The first room sets each key that the checks below read, while the second gives just a name,
  // so its false legacy_peer is the default.
  ASSERT_TRUE(ParseTestnetConfig("room { name \"Den of Ink\" port 6300 password x1 max 5 path /Korvane/Other legacy 1 }\n"
                                 "room { name Lobby }",
                                 &plan, &error))
      << error;
  ASSERT_EQ(plan.chat.rooms.size(), 2u);
  EXPECT_EQ(plan.chat.rooms[0].name, "Den of Ink");
  EXPECT_EQ(plan.chat.rooms[0].port, 6300);
  EXPECT_EQ(plan.chat.rooms[0].password, "x1");
  EXPECT_EQ(plan.chat.rooms[0].max_users, 5);
  EXPECT_EQ(plan.chat.rooms[0].path, "/Korvane/Other");
  EXPECT_TRUE(plan.chat.rooms[0].legacy_peer);
  EXPECT_FALSE(plan.chat.rooms[1].legacy_peer);
  // Each text breaks one rule: an empty name, an unknown key, a user limit below 1, a port above
  // 65535, and a legacy value other than 0 or 1.
  for (const char* bad : {"room { name \"\" }", "room { colour red }", "room { max 0 }", "room { port 70000 }",
                          "room { legacy 2 }"}) {
    TestNetworkSpec p;
    EXPECT_FALSE(ParseTestnetConfig(bad, &p, &error)) << bad;
  }
}

TEST(TestnetChat, FactoryCommandLines) {
  std::string pw;
  EXPECT_TRUE(PasswordFromCommandLine("", &pw));
  EXPECT_EQ(pw, "");
  EXPECT_TRUE(PasswordFromCommandLine("-password  x1", &pw));
  EXPECT_EQ(pw, "x1");
  // Refused are a switch without a value, a second word after the value, another switch, quotes,
  // and a tab inside the value.
  for (const char* bad : {"-password", "-password a b", "-exec rm", "-password \"q\"", "-password a\tb"})
    EXPECT_FALSE(PasswordFromCommandLine(bad, &pw)) << bad;
}

std::vector<std::string> ListedRooms(uint16_t directory_port) {
  // Asks the directory for the public folder, where rooms configured without a path are expected,
  // and returns the names in the order of the listing.
  DirRequest dir("127.0.0.1", directory_port);
  dir.connect_ms = 1000;
  dir.receive_ms = 1000;
  ReadBuffer reader;
  int count = dir.GetDirectory(u"/Korvane/Public", &reader);
  CChatRoomList rooms;
  RoomsFromListing(&reader, count, &rooms);
  std::vector<std::string> names;
  for (size_t i = 0; i < rooms.size(); ++i) names.push_back(rooms.at(i)->name);
  return names;
}

TEST(TestnetChat, ProgramRunsRoomsAsProcessesListedWhileTheyRun) {
  SetOnlineDiagnosticSink([](const std::string&) {});
  auto dir = std::filesystem::temp_directory_path() / ("kv-testnet-chat-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string config = (dir / "net.cfg").string(), comm = (dir / "comm.lst").string(),
                    out = (dir / "out.txt").string();
  // The temporary stream is destroyed at the end of this statement, so the config is flushed and
  // closed before the child reads it.
  std::ofstream(config) << "directory { }\nfactory { }\nroom { name Lobby }\nroom { name Tactics password pw }\n";

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // _exit ends the child without running the test program's exit handlers; 126 means the
    // redirection failed, 127 that the program could not be started.
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    execl(KV_GAME_DIR "/korvane-testnet", "korvane-testnet", config.c_str(), "--comm", comm.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits at most 100 x 50 ms, five seconds, and takes the appearance of the comm list as the sign
  // that the network is up.
  for (int i = 0; i < 100 && !std::filesystem::exists(comm); ++i) usleep(50000);
  std::stringstream text;
  text << std::ifstream(comm).rdbuf();
  ServerLists lists;
  lists.Read(text.str(), "comm.lst");
  // The config names no directory port, so the port is learned from the comm list the program
  // wrote.
  auto dirs = lists.Addresses(ServerListKind::kDirectory);
  ASSERT_EQ(dirs.size(), 1u);
  const auto port = static_cast<uint16_t>(dirs[0].second);
  EXPECT_EQ(ListedRooms(port), (std::vector<std::string>{"Lobby", "Tactics"}));
  std::stringstream said;
  said << std::ifstream(out).rdbuf();
  EXPECT_NE(said.str().find("Tactics"), std::string::npos) << said.str();

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // WIFEXITED matters here: the program has to catch SIGTERM and return 0, and death by the signal
  // itself fails the test.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The rooms went with the network: nobody answers a room query now.
  std::string line;
  std::istringstream lines(said.str());
  while (std::getline(lines, line)) {
    if (line.rfind("room", 0) != 0) continue;
    uint32_t ip = 0;
    uint16_t room_port = 0;
    // The address starts at column 11 and ends before the next space: with that space at column
    // 25, 14 characters are taken.
    ASSERT_TRUE(ParseRoomAddress(line.substr(11, line.find(' ', 11) - 11), &ip, &room_port)) << line;
    EasySocket udp(EasySocket::kDatagram);
    std::vector<uint8_t> q = BuildRoomQuery(0);
    udp.SendTo(q.data(), static_cast<int>(q.size()), EsMakeAddress(ip, room_port), 100);
    uint8_t reply[16];
    int got = 0;
    // Any result but ES_NO_ERROR within 300 ms counts as silence, so a timeout and a refused port
    // both pass.
    EXPECT_NE(udp.ReceiveFrom(reply, sizeof reply, static_cast<sockaddr_in*>(nullptr), &got, 300), ES_NO_ERROR)
        << line;
  }
  std::filesystem::remove_all(dir);
  SetOnlineDiagnosticSink({});
}

}  // namespace
}  // namespace kv
