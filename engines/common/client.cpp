#include "client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "info_reply.h"

namespace kv::eng {

ClientStatus Client::Fresh() {
  ClientStatus s;
  std::memset(&s, 0, sizeof s);
  s.connection_state = kConnNotConnected;
  return s;
}

void Client::Reset() {
  CloseSocket();
  status_ = Fresh();
  map_.clear();
  address_.clear();
}

void Client::CloseSocket() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

void Client::SetMessage(const std::string& text) {
  std::memset(status_.message, 0, sizeof status_.message);
  std::memcpy(status_.message, text.data(), std::min(text.size(), sizeof status_.message - 1));
}

namespace {

bool Resolve(const std::string& address, sockaddr_in& out) {
  std::string host = address;
  int port = 27015;
  if (size_t colon = address.rfind(':'); colon != std::string::npos) {
    host = address.substr(0, colon);
    std::string p = address.substr(colon + 1);
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(p);
    if (port <= 0 || port > 65535) return false;
  }
  if (host.empty() || host.size() > 255) return false;
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

bool Client::Connect(const std::string& address, double now, double timeout) {
  Disconnect();
  sockaddr_in peer{};
  if (!Resolve(address, peer)) {
    SetMessage("Connection failed: bad server address " + address.substr(0, 64));
    return false;
  }
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) {
    SetMessage("Connection failed: no network");
    return false;
  }
  peer_ = peer;
  address_ = address;
  timeout_ = timeout > 0 ? timeout : 4;
  started_ = now;
  answered_ = false;
  status_.connection_state = kConnLoading;
  status_.local_game = 0;
  std::memcpy(status_.server_ip, &peer_.sin_addr, 4);
  SetMessage("Connecting to " + address + "...");
  SendRequest(now);
  return true;
}

void Client::SendRequest(double now) {
  const std::string request = InfoRequest();
  sendto(socket_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
  last_send_ = now;
}

std::string Client::Poll(double now) {
  if (answered_) {
    // One frame of loading after the answer, then the game.
    answered_ = false;
    status_.connection_state = kConnInGame;
    status_.game_in_progress = 1;
    SetMessage("");
    return "Connected to " + address_ + "\n";
  }
  if (socket_ < 0) return {};
  uint8_t buffer[4096];
  for (int i = 0; i < 16; ++i) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    if (from.sin_addr.s_addr != peer_.sin_addr.s_addr || from.sin_port != peer_.sin_port) continue;
    std::string info;
    if (!ParseInfoReply(buffer, size_t(n), info)) continue;
    CloseSocket();
    map_ = InfoValue(info, "map");
    std::string max = InfoValue(info, "max");
    status_.max_players = max.empty() ? 0 : std::atoi(max.c_str());
    answered_ = true;
    SetMessage("Loading " + (map_.empty() ? std::string("map") : map_) + "...");
    return {};
  }
  if (now - started_ >= timeout_) {
    CloseSocket();
    status_.connection_state = kConnNotConnected;
    status_.game_in_progress = 0;
    SetMessage("Connection failed: server " + address_ + " did not answer");
    return std::string(status_.message) + "\n";
  }
  if (now - last_send_ >= timeout_ / 4) SendRequest(now);
  return {};
}

void Client::Disconnect() {
  CloseSocket();
  answered_ = false;
  status_.connection_state = kConnNotConnected;
  status_.game_in_progress = 0;
  status_.local_game = 0;
  status_.max_players = 0;
  std::memset(status_.server_ip, 0, 4);
  map_.clear();
}

void Client::StartMap(const std::string& map, int max_players) {
  Disconnect();
  map_ = map;
  status_.local_game = 1;
  status_.max_players = max_players;
  status_.connection_state = kConnInGame;
  status_.game_in_progress = 1;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  std::memcpy(status_.server_ip, loopback, 4);
  SetMessage("");
}

}  // namespace kv::eng
