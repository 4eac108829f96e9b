// Every test binary and fuzzer links the network guard: a name lookup or a
// packet for another host ends the process with a message, so a parser that
// starts resolving names fails the suite instead of querying the resolver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "browser/server_info.h"

namespace kv::test {
namespace {

sockaddr_in Address(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  return a;
}

TEST(NetGuardDeathTest, LookupsAndOffHostPacketsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  addrinfo* res = nullptr;
  EXPECT_DEATH(getaddrinfo("example.org", nullptr, nullptr, &res), "name lookup of example.org");
  EXPECT_DEATH(gethostbyname("example.org"), "name lookup of example.org");
  uint32_t ip = 0;
  int port = 0;
  EXPECT_DEATH(ResolveHostPort("relay.example:27020", 27015, &ip, &port, true), "name lookup of relay.example");
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_in far = Address(0x0A000001, 9);  // 10.0.0.1
  EXPECT_DEATH(sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&far), sizeof far), "datagram to 10.0.0.1");
  EXPECT_DEATH(connect(fd, reinterpret_cast<const sockaddr*>(&far), sizeof far), "connection to 10.0.0.1");

  // Numeric addresses, "localhost" and loopback pass.
  ASSERT_EQ(getaddrinfo("127.0.0.1", "27015", nullptr, &res), 0);
  freeaddrinfo(res);
  EXPECT_FALSE(ResolveHostPort("relay.example:27020", 27015, &ip, &port));  // no lookup without asking
  EXPECT_EQ(port, 27020);
  const sockaddr_in lo = Address(0x7F000001, 9);
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&lo), sizeof lo), 0);
  const sockaddr_in broadcast = Address(0x7FFFFFFF, 9);
  EXPECT_EQ(sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast), -1);  // connected
  close(fd);
}

}  // namespace
}  // namespace kv::test
