/*
 * Keeps a server record's derived values in line with their sources: the player array with
 * fullmax, svping and packetloss with ping_history, the proxy IP and port with the proxy text. The
 * launcher settings supply the ping count and the version a new record starts with.
 * ResolveHostPort does the address work for SetProxyAddress and can also be called alone.
 */
#include "browser/server_info.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "browser/query_socket.h"
#include "base/launcher.h"

namespace kv {

namespace {
std::atomic<unsigned> g_serial{0};
}

// At least 1, because ComputePingStats divides by it, and at most the length of ping_history,
// which is indexed up to it.
int PingCount() { return std::clamp(Launcher().ping_count, 1, kPingHistorySize); }

CServerInfo::CServerInfo(std::string addr, int p) : address(std::move(addr)), port(p) {
  pings_left = PingCount();
  SetKvVersion(Launcher().product_version);
  serial = ++g_serial;
}

// Defined here, where query_socket.h is included, since the unique_ptr needs the full socket type
// to delete it.
CServerInfo::~CServerInfo() = default;

void CServerInfo::FreePlayers() {
  players.clear();
  has_players = false;
}

void CServerInfo::AllocatePlayers(int max_players) {
  FreePlayers();
  // Clamped before the cast below, as a negative fullmax would turn into a huge size.
  fullmax = std::clamp(fullmax, 0, kMaxPlayerSlots);
  players.resize(static_cast<size_t>(fullmax));
  has_players = true;
  maxplayers = max_players;
}

void CServerInfo::AddRule(std::string key, std::string value) {
  rules.insert(rules.begin(), RuleEntry{std::move(key), std::move(value)});
}

void CServerInfo::ComputePingStats() {
  const int n = PingCount();
  double best = 9999.0;
  int count = 0;
  // An entry of 0.0 counts as unanswered. With n = 4 and entries 0.05, 0, 0.03, 0, svping becomes
  // 0.03 and packetloss 50.
  for (int i = 0; i < n; ++i) {
    if (ping_history[i] != 0.0) {
      ++count;
      best = std::min(best, ping_history[i]);
    }
  }
  if (count > 0) {
    svping = best;
    packetloss = static_cast<float>((n - count) * 100.0 / n);
  } else {
    svping = 0.0;
    packetloss = 100.0f;
  }
}

void CServerInfo::CloseSocket() { socket.reset(); }

void CServerInfo::SetKvVersion(std::string_view text) {
  kvversion.assign(text.substr(0, kKvVersionMax));
}

void CServerInfo::SetProxyAddress(std::string_view text, bool allow_lookup) {
  proxyaddress.assign(text);
  uint32_t ip = 0;
  int p = kDefaultProxyPort;
  if (!ResolveHostPort(text, kDefaultProxyPort, &ip, &p, allow_lookup)) ip = 0;
  proxy_ip = ip;
  proxy_port = p;
}

bool ResolveHostPort(std::string_view text, int default_port, uint32_t* ip, int* port, bool allow_lookup) {
  std::string host(text);
  *port = default_port;
  if (auto colon = host.find(':'); colon != std::string::npos) {
    // A port outside 1 to 65535 falls back to the default, as with ":70000". The host is cut at
    // the colon only afterwards, since the digits are read from the same string.
    long v = std::strtol(host.c_str() + colon + 1, nullptr, 10);
    *port = (v > 0 && v <= 65535) ? static_cast<int>(v) : default_port;
    host.resize(colon);
  }
  if (host.empty()) return false;
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
    *ip = a.s_addr;
    return true;
  }
  if (!allow_lookup) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  *ip = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(res);
  return true;
}

}  // namespace kv
