// A datagram socket on 127.0.0.1 that keeps its port across exchanges, for
// speaking the join handshake and heartbeats to the test servers.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "game_protocol.h"
#include "server_replies.h"

namespace kv {

// Owns one socket from construction to destruction. Copying is disabled because two objects would
// close the same descriptor.
class GamePeer {
 public:
  GamePeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, so the system picks a free one; getsockname then
    // tells which.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~GamePeer() { close(fd_); }
  GamePeer(const GamePeer&) = delete;
  GamePeer& operator=(const GamePeer&) = delete;

  uint16_t port() const { return port_; }
  int fd() const { return fd_; }

  // The result of sendto is not looked at; a datagram that gets lost shows up as an empty Receive.
  void Send(uint16_t to, const std::string& bytes, const char* ip = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(to);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram within `ms`, with its sender's port; "" when none came.
  std::string Receive(int ms = 2000, uint16_t* from_port = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout and a failed poll both give "", and so does a datagram without content.
    if (poll(&p, 1, ms) <= 0) return {};
    // A datagram longer than 8192 bytes is cut to that length.
    char buf[8192];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return {};
    if (from_port) *from_port = ntohs(from.sin_port);
    return std::string(buf, size_t(n));
  }
  eng::GameDatagram Exchange(uint16_t to, const std::string& bytes, int ms = 2000) {
    // The next datagram to arrive is taken as the reply, whoever sent it, so earlier ones should
    // be read first. After a timeout the parser gets zero bytes.
    Send(to, bytes);
    std::string reply = Receive(ms);
    return eng::ParseGameDatagram(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
  }
  // Both steps of joining; the last answer.
  eng::GameDatagram Join(uint16_t to, const std::string& name, const std::string& password = "") {
    std::string info;
    eng::AddInfoPair(info, "name", name);
    if (!password.empty()) eng::AddInfoPair(info, "password", password);
    // The first request carries number 0. A challenge is answered by repeating the request with
    // its number; any other answer, such as a refusal, is returned at once.
    eng::GameDatagram c = Exchange(to, eng::JoinDatagram(0, info));
    if (c.kind != eng::GameMessage::kChallenge) return c;
    return Exchange(to, eng::JoinDatagram(c.number, info));
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Four 0xFF bytes, the word and a closing zero byte, which is part of the datagram.
inline std::string QueryWord(const std::string& word) { return std::string("\xFF\xFF\xFF\xFF") + word + '\0'; }

}  // namespace kv
