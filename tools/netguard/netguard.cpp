// Tests and fuzzers stay on this machine: the resolver here is off the
// machine, and every peer a test needs runs on 127.0.0.1. A name lookup, or a
// connection or datagram for another host, is therefore a fault in the test or
// in the code under test; each one ends the process with a message naming it.
// Numeric addresses and "localhost" (answered from the hosts file) pass.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Refuse(const char* what, const char* detail) {
  std::fprintf(stderr, "netguard: %s %s: tests and fuzzers make no name lookups and talk to loopback only\n", what,
               detail);
  std::fflush(stderr);
  std::abort();
}

bool Numeric(const char* host) {
  in_addr a4;
  in6_addr a6;
  return inet_pton(AF_INET, host, &a4) == 1 || inet_pton(AF_INET6, host, &a6) == 1;
}

void CheckHost(const char* host) {
  if (host && !Numeric(host) && std::strcmp(host, "localhost") != 0) Refuse("name lookup of", host);
}

// Loopback, the any-address (which means this host), or a socket address
// that is not an Internet one (local sockets, "disconnect").
void CheckPeer(const char* what, const sockaddr* sa, socklen_t len) {
  if (!sa || len < sizeof(sa_family_t)) return;
  char text[INET6_ADDRSTRLEN] = "?";
  if (sa->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    const uint32_t ip = ntohl(in->sin_addr.s_addr);
    if ((ip >> 24) == 127 || ip == 0) return;
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    Refuse(what, text);
  }
  if (sa->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    const in6_addr& a = in6->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return;
    if (IN6_IS_ADDR_V4MAPPED(&a) && (a.s6_addr[12] == 127 || (a.s6_addr[12] | a.s6_addr[13] | a.s6_addr[14] | a.s6_addr[15]) == 0))
      return;
    inet_ntop(AF_INET6, &a, text, sizeof text);
    Refuse(what, text);
  }
}

template <typename F>
F Real(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) Refuse("no system function", name);
  return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  CheckHost(node);
  static auto real = Real<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
  return real(node, service, hints, res);
}

hostent* gethostbyname(const char* name) {
  CheckHost(name);
  static auto real = Real<hostent* (*)(const char*)>("gethostbyname");
  return real(name);
}

hostent* gethostbyname2(const char* name, int af) {
  CheckHost(name);
  static auto real = Real<hostent* (*)(const char*, int)>("gethostbyname2");
  return real(name, af);
}

int gethostbyname_r(const char* name, hostent* ret, char* buf, size_t len, hostent** result, int* err) {
  CheckHost(name);
  static auto real =
      Real<int (*)(const char*, hostent*, char*, size_t, hostent**, int*)>("gethostbyname_r");
  return real(name, ret, buf, len, result, err);
}

int connect(int fd, const sockaddr* addr, socklen_t len) {
  CheckPeer("connection to", addr, len);
  static auto real = Real<int (*)(int, const sockaddr*, socklen_t)>("connect");
  return real(fd, addr, len);
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr, socklen_t len) {
  CheckPeer("datagram to", addr, len);
  static auto real = Real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  return real(fd, buf, n, flags, addr, len);
}

}  // extern "C"
