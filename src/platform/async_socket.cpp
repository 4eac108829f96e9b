#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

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

int MapError(int e) { return e == ENETDOWN ? CAsyncSocket::kErrNetDown : e; }

}  // namespace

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
  if (++g_open > g_peak) g_peak = g_open;
  return AsyncSelect(events);
}

bool CAsyncSocket::Connect(const std::string& host, int port) {
  if (fd_ < 0 || port < 0 || port > 65535) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
      last_error_ = EHOSTUNREACH;
      return false;
    }
    sa.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
  }
  if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    last_error_ = MapError(errno);
    return false;
  }
  return true;
}

bool CAsyncSocket::AsyncSelect(long events) {
  if (fd_ < 0) return false;
  events_ = events;
  read_armed_ = (events & FD_READ) != 0;
  return true;
}

void CAsyncSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    --g_open;
  }
  read_armed_ = false;
}

uint16_t CAsyncSocket::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

int CAsyncSocket::Receive(void* buf, int len) {
  if (fd_ < 0 || len < 0) return -1;
  read_armed_ = (events_ & FD_READ) != 0;
  ssize_t n = recv(fd_, buf, static_cast<size_t>(len), 0);
  if (n < 0) last_error_ = MapError(errno);
  return static_cast<int>(n);
}

int CAsyncSocket::Send(const void* buf, int len) {
  if (fd_ < 0 || len < 0) return -1;
  ssize_t n = send(fd_, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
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
  read_armed_ = (events_ & FD_READ) != 0;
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

int CAsyncSocket::OpenCount() { return g_open; }
int CAsyncSocket::PeakOpenCount() { return g_peak; }
void CAsyncSocket::ResetPeakOpenCount() { g_peak = g_open; }

bool AnySocketAwaitingRead() {
  for (auto& [id, s] : Registry())
    if (s->fd_ >= 0 && s->read_armed_) return true;
  return false;
}

int PumpSocketEvents(int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  for (auto& [id, s] : Registry()) {
    if (s->fd_ >= 0 && s->read_armed_) {
      fds.push_back({s->fd_, POLLIN, 0});
      ids.push_back(id);
    }
  }
  if (fds.empty()) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return 0;
  }
  int ready = poll(fds.data(), fds.size(), timeout_ms < 0 ? 0 : timeout_ms);
  if (ready <= 0) return 0;
  int delivered = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    auto it = Registry().find(ids[i]);
    if (it == Registry().end()) continue;
    CAsyncSocket* s = it->second;
    if (s->fd_ != fds[i].fd || !s->read_armed_) continue;
    int error = 0;
    if (fds[i].revents & POLLERR) {
      int e = 0;
      socklen_t el = sizeof e;
      // A refused datagram (nothing listens on the port) also lands here; only
      // a dead network is worth telling the handler about.
      if (getsockopt(s->fd_, SOL_SOCKET, SO_ERROR, &e, &el) == 0 && e == ENETDOWN) {
        error = CAsyncSocket::kErrNetDown;
      } else if (!(fds[i].revents & POLLIN)) {
        continue;
      }
    }
    s->read_armed_ = false;
    s->OnReceive(error);
    ++delivered;
  }
  return delivered;
}

}  // namespace kv
