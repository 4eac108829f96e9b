#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace kv {

namespace {

// Live sockets by id, so a notification never reaches a socket that an
// earlier handler of the same pump deleted.
std::unordered_map<uint64_t, CAsyncSocket*>& Registry() {
  static std::unordered_map<uint64_t, CAsyncSocket*> r;
  return r;
}
uint64_t g_next_id = 0;
int g_open = 0;
int g_peak = 0;
int g_armed = 0;  // open sockets waiting for a read notification

// One epoll set for every socket, so a pump costs what it delivers rather
// than how many sockets are open. Watching is level-triggered and switched
// off lazily: a socket disarmed by a delivery is normally armed again by its
// handler's Receive, so the kernel is only told when one is found disarmed
// with something still queued.
int EpollFd() {
  static int fd = epoll_create1(EPOLL_CLOEXEC);
  return fd;
}

int MapError(int e) { return e == ENETDOWN ? CAsyncSocket::kErrNetDown : e; }

}  // namespace

void CAsyncSocket::SetArmed(bool armed) {
  if (armed != read_armed_) g_armed += armed ? 1 : -1;
  read_armed_ = armed;
  if (armed && !watching_ && fd_ >= 0) Watch(true);
}

void CAsyncSocket::Watch(bool on) {
  epoll_event ev{};
  ev.events = on ? static_cast<uint32_t>(EPOLLIN) : 0u;
  ev.data.u64 = id_;
  if (epoll_ctl(EpollFd(), registered_ ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd_, &ev) == 0) {
    registered_ = true;
    watching_ = on;
  }
}

CAsyncSocket::CAsyncSocket() : id_(++g_next_id) { Registry()[id_] = this; }

CAsyncSocket::~CAsyncSocket() {
  Close();
  Registry().erase(id_);
}

bool CAsyncSocket::Create(uint16_t port, long events) {
  Close();
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    last_error_ = MapError(errno);
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    last_error_ = MapError(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  watching_ = registered_ = false;
  if (++g_open > g_peak) g_peak = g_open;
  return AsyncSelect(events);
}

namespace {

// A dotted address, or a name looked up.
bool ResolvePeer(const std::string& host, int port, sockaddr_in* sa) {
  if (port < 0 || port > 65535) return false;
  *sa = sockaddr_in{};
  sa->sin_family = AF_INET;
  sa->sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &sa->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  sa->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

}  // namespace

bool CAsyncSocket::Connect(const std::string& host, int port) {
  if (fd_ < 0 || port < 0 || port > 65535) return false;
  sockaddr_in sa{};
  if (!ResolvePeer(host, port, &sa)) {
    last_error_ = EHOSTUNREACH;
    return false;
  }
  if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    last_error_ = MapError(errno);
    peer_ip_ = 0;
    peer_port_ = 0;
    connected_ = false;
    return false;
  }
  peer_ip_ = sa.sin_addr.s_addr;
  peer_port_ = sa.sin_port;
  connected_ = true;
  return true;
}

bool CAsyncSocket::SetPeer(const std::string& host, int port) {
  if (fd_ < 0) return false;
  sockaddr_in sa{};
  if (!ResolvePeer(host, port, &sa)) {
    last_error_ = EHOSTUNREACH;
    return false;
  }
  if (connected_) {
    // Let go of the peer the system holds, or sendto would still go there.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    connect(fd_, &unspec, sizeof unspec);
    connected_ = false;
  }
  peer_ip_ = sa.sin_addr.s_addr;
  peer_port_ = sa.sin_port;
  return true;
}

void KeepArrivalStampsOn() {
  static const int keeper = [] {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return fd;
  }();
  (void)keeper;
}

void CAsyncSocket::StampArrivals() {
  KeepArrivalStampsOn();
  const int on = 1;
  stamped_ = fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

bool CAsyncSocket::AsyncSelect(long events) {
  if (fd_ < 0) return false;
  events_ = events;
  SetArmed((events & FD_READ) != 0);
  return true;
}

void CAsyncSocket::Close() {
  SetArmed(false);
  if (fd_ >= 0) {
    ::close(fd_);  // leaves the epoll set with it
    fd_ = -1;
    --g_open;
  }
  watching_ = registered_ = false;
  peer_ip_ = 0;
  peer_port_ = 0;
  connected_ = stamped_ = false;
}

uint16_t CAsyncSocket::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

int CAsyncSocket::Receive(void* buf, int len) {
  if (fd_ < 0 || len < 0) return -1;
  SetArmed((events_ & FD_READ) != 0);
  arrival_age_ = 0.0;
  // A socket with a peer hears only that peer; what another sent (or sent
  // before the socket was given this peer) is dropped.
  for (int tries = 0; tries < 64; ++tries) {
    sockaddr_in from{};
    iovec iov{buf, static_cast<size_t>(len)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (stamped_) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
    }
    ssize_t n = recvmsg(fd_, &msg, 0);
    if (n < 0) {
      last_error_ = MapError(errno);
      return -1;
    }
    if (peer_port_ != 0 && (from.sin_addr.s_addr != peer_ip_ || from.sin_port != peer_port_)) continue;
    if (stamped_) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec at{}, now{};
        std::memcpy(&at, CMSG_DATA(c), sizeof at);
        clock_gettime(CLOCK_REALTIME, &now);
        const double age = static_cast<double>(now.tv_sec - at.tv_sec) + static_cast<double>(now.tv_nsec - at.tv_nsec) * 1e-9;
        // The stamp is on the wall clock: a step of that clock since (the
        // time service setting it) would give nonsense, taken as no age.
        arrival_age_ = age > 0.0 && age < 60.0 ? age : 0.0;
      }
    }
    return static_cast<int>(n);
  }
  last_error_ = EAGAIN;
  return -1;
}

int CAsyncSocket::Send(const void* buf, int len) {
  if (fd_ < 0 || len < 0) return -1;
  ssize_t n;
  if (!connected_ && peer_port_ != 0) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = peer_port_;
    sa.sin_addr.s_addr = peer_ip_;
    n = sendto(fd_, buf, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } else {
    n = send(fd_, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
  }
  if (n < 0) last_error_ = MapError(errno);
  return static_cast<int>(n);
}

int CAsyncSocket::SendTo(const void* buf, int len, uint32_t ip_net, uint16_t port_host) {
  if (fd_ < 0 || len < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port_host);
  sa.sin_addr.s_addr = ip_net;
  ssize_t n = sendto(fd_, buf, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (n < 0) last_error_ = MapError(errno);
  return static_cast<int>(n);
}

int CAsyncSocket::ReceiveFrom(void* buf, int len, uint32_t* ip_net, uint16_t* port_host) {
  if (fd_ < 0 || len < 0) return -1;
  SetArmed((events_ & FD_READ) != 0);
  sockaddr_in sa{};
  socklen_t sl = sizeof sa;
  ssize_t n = recvfrom(fd_, buf, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&sa), &sl);
  if (n < 0) {
    last_error_ = MapError(errno);
  } else {
    if (ip_net) *ip_net = sa.sin_addr.s_addr;
    if (port_host) *port_host = ntohs(sa.sin_port);
  }
  return static_cast<int>(n);
}

int CAsyncSocket::DiscardPending() {
  if (fd_ < 0) return 0;
  char scrap[1];
  int dropped = 0;
  // Bounded: a flood arriving while we drain is left to the reader.
  for (int i = 0; i < 1024; ++i) {
    ssize_t n = recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC);
    if (n >= 0) {
      ++dropped;
      continue;
    }
    if (errno == EINTR || errno == ECONNREFUSED) continue;
    break;
  }
  return dropped;
}

int FreeDescriptors() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return -1;
  const long long limit = rl.rlim_cur == RLIM_INFINITY ? INT32_MAX : static_cast<long long>(rl.rlim_cur);
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return errno == EMFILE || errno == ENFILE ? 0 : -1;
  // A new descriptor takes a free number below the limit: those open above
  // it (inherited) take nothing from the count.
  long long below = -1;  // the listing's own descriptor
  while (const dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long long fd = std::strtoll(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0' && fd < limit) ++below;
  }
  closedir(dir);
  return static_cast<int>(std::clamp<long long>(limit - below, 0, INT32_MAX));
}

bool OutOfSockets(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

int CAsyncSocket::OpenCount() { return g_open; }
int CAsyncSocket::PeakOpenCount() { return g_peak; }
void CAsyncSocket::ResetPeakOpenCount() { g_peak = g_open; }

bool AnySocketAwaitingRead() { return g_armed > 0; }
int SocketWaitFd() { return EpollFd(); }

int PumpSocketEvents(int timeout_ms) {
  const int ep = EpollFd();
  if (ep < 0 || g_armed == 0) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return 0;
  }
  epoll_event events[256];
  const int ready = epoll_wait(ep, events, 256, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready <= 0) return 0;
  int delivered = 0;
  for (int i = 0; i < ready; ++i) {
    auto it = Registry().find(events[i].data.u64);
    if (it == Registry().end()) continue;
    CAsyncSocket* s = it->second;
    if (s->fd_ < 0) continue;
    if (!s->read_armed_) {
      // Delivered before and left unread: quiet until armed again.
      s->Watch(false);
      continue;
    }
    const uint32_t revents = events[i].events;
    int error = 0;
    if (revents & EPOLLERR) {
      int e = 0;
      socklen_t el = sizeof e;
      // A refused datagram (nothing listens on the port) also lands here; only
      // a dead network is worth telling the handler about. Reading the error
      // clears it.
      if (getsockopt(s->fd_, SOL_SOCKET, SO_ERROR, &e, &el) == 0 && e == ENETDOWN) {
        error = CAsyncSocket::kErrNetDown;
      } else if (!(revents & EPOLLIN)) {
        continue;
      }
    }
    s->SetArmed(false);
    s->OnReceive(error);
    ++delivered;
  }
  return delivered;
}

}  // namespace kv
