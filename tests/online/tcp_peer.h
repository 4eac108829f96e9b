// In-process TCP peers on 127.0.0.1 for the Lodestar tests.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace kv {

// A listening socket on an ephemeral loopback port.
inline int ListenLoopback(uint16_t* port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  *port = ntohs(a.sin_port);
  return s;
}

// Waits up to 2 s for a connection.
inline int AcceptOne(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, 2000) != 1) return -1;
  return ::accept(listener, nullptr, nullptr);
}

// Serves connections on a thread: reads one frame from each, sends what
// `reply` makes of it (nothing: just closes) and closes. Stops after
// `max_connections` or when destroyed; every wait is bounded.
class FramePeer {
 public:
  using Reply = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& frame)>;

  FramePeer(Reply reply, int max_connections) : reply_(std::move(reply)) {
    listener_ = ListenLoopback(&port_);
    thread_ = std::thread([this, max_connections] { Serve(max_connections); });
  }
  ~FramePeer() {
    stop_ = true;
    thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void Serve(int max_connections) {
    for (int loops = 0; loops < 300 && !stop_ && connections_ < max_connections; ++loops) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      std::vector<uint8_t> frame;
      uint8_t buf[4096];
      for (int reads = 0; reads < 100; ++reads) {
        if (frame.size() >= 4) {
          uint32_t len = frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<uint32_t>(frame[3]) << 24;
          if (frame.size() >= len) break;
        }
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) != 1) break;
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        frame.insert(frame.end(), buf, buf + n);
      }
      std::vector<uint8_t> out = reply_(frame);
      if (!out.empty()) (void)::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  Reply reply_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace kv
