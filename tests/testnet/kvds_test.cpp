#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "kvds_options.h"
#include "udp_probe.h"

namespace kv {
namespace {

TEST(KvdsOptions, ReadsTheLaunchersCommandLine) {
  KvdsOptions o;
  ASSERT_TRUE(ParseKvdsOptions({"-vellum", "+sv_lan", "1", "+maxplayers", "12", "+sv_password", "", "+hostname",
                                "My Server", "+map", "quarry", "-game", "outpost", "+exec", "x.cfg"},
                               &o, nullptr));
  EXPECT_TRUE(o.lan);
  EXPECT_EQ(o.server.max_players, 12);
  EXPECT_FALSE(o.server.password);
  EXPECT_EQ(o.server.name, "My Server");
  EXPECT_EQ(o.server.map, "quarry");
  EXPECT_EQ(o.server.dir, "outpost");
  EXPECT_EQ(o.server.port, kKvdsDefaultPort);
  EXPECT_EQ(o.ignored, std::vector<std::string>{"+exec"});
}

TEST(KvdsOptions, OneQuotedTextReadsTheSame) {
  KvdsOptions o;
  std::vector<std::string> words =
      SplitCommandWords(" +maxplayers 8 +sv_password \"secret\" +hostname \"-=Clan=- Base\" +map harbor +port 0");
  ASSERT_TRUE(ParseKvdsOptions(words, &o, nullptr));
  EXPECT_TRUE(o.server.password);
  EXPECT_EQ(o.server.name, "-=Clan=- Base");
  EXPECT_EQ(o.server.port, 0);
}

TEST(KvdsOptions, RefusesUnusableValues) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"+maxplayers", "lots"}, {"+port", "70000"}, {"+ip", "nowhere"}, {"+maxplayers", "0"}}) {
    KvdsOptions o;
    std::string error;
    EXPECT_FALSE(ParseKvdsOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(Kvds, ProgramAnswersInfoQueries) {
  // A free port: bind, note it, release it for the child.
  EasySocket probe(EasySocket::kDatagram);
  ASSERT_EQ(probe.Open(), ES_NO_ERROR);
  sockaddr_in a = EsMakeAddress(htonl(INADDR_LOOPBACK), 0);
  ASSERT_EQ(::bind(probe.Handle(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(probe.Handle(), reinterpret_cast<sockaddr*>(&a), &len);
  probe.Close();
  std::string port = std::to_string(ntohs(a.sin_port));

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(KV_GAME_DIR "/kvds", "kvds", "+hostname", "Child Server", "+map", "relay", "+ip", "127.0.0.1", "+port",
          port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  CMessageBuffer reply(8192);
  bool answered = false;
  for (int i = 0; i < 50 && !answered; ++i) answered = Probe(ntohs(a.sin_port), Query("infostring\n"), reply, 100);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(answered);
  reply.ReadLong();
  EXPECT_STREQ(reply.ReadString(), "infostringresponse");
  std::string info = reply.ReadString();
  EXPECT_NE(info.find("\\hostname\\Child Server"), std::string::npos);
  EXPECT_NE(info.find("\\map\\relay"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kv
