// The servers the player joined last, newest first, with when: kept in the
// settings store (section "Recent Servers") so the browser can show them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr size_t kMaxRecentServers = 20;

struct RecentServer {
  std::string address;
  int port = 0;
  std::string name;
  int64_t joined = 0;  // seconds since 1970
};

std::vector<RecentServer> LoadRecentServers();
// The stored form, a line a server: what the settings value holds.
std::vector<RecentServer> ParseRecentServers(std::string_view text);
std::string FormatRecentServers(const std::vector<RecentServer>& list);
// Puts the server first (once: an earlier entry for it goes), keeps the
// newest kMaxRecentServers. False when the settings could not be written.
bool RememberJoinedServer(const std::string& address, int port, const std::string& name, int64_t when);
bool IsRecentServer(const std::vector<RecentServer>& recent, const std::string& address, int port);

}  // namespace kv
