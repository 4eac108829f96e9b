/*
 * Keeps the list of joined servers as a single settings value and converts it both ways. No list
 * is held in memory between calls: RememberJoinedServer loads the stored one, changes it and
 * writes it all back. The order of the lines is the order of the list, so newest first survives a
 * round trip. Parsing drops bad or repeated lines and keeps the rest.
 */
#include "browser/recent_servers.h"

#include <algorithm>
#include <cstdlib>

#include "platform/settings_store.h"
#include "platform/text_util.h"

namespace kv {

namespace {

constexpr const char* kSection = "Recent Servers";

// The whole list is one value, so a join costs one write of the settings:
// a line a server, "address TAB port TAB joined TAB name", the texts (any
// bytes a server sent) escaped as the settings files escape theirs.
bool ParseLine(std::string_view line, RecentServer* r) {
  // Positions of the first three tabs. "host TAB 27015 TAB 900 TAB Hall" gives 4, 10 and 14, so
  // the port is 5 characters from 5 and the name starts at 15.
  size_t t[3];
  size_t from = 0;
  for (size_t& pos : t) {
    pos = line.find('\t', from);
    if (pos == std::string_view::npos) return false;
    from = pos + 1;
  }
  r->address = UnescapeLineText(line.substr(0, t[0]));
  const std::string port(line.substr(t[0] + 1, t[1] - t[0] - 1));
  const std::string when(line.substr(t[1] + 1, t[2] - t[1] - 1));
  char* end = nullptr;
  const long p = std::strtol(port.c_str(), &end, 10);
  // A number must fill its whole field: "27015x" leaves end on the x and is refused. An empty
  // field would pass that test, hence its own check.
  if (port.empty() || *end || p < 1 || p > 65535 || r->address.empty()) return false;
  r->port = static_cast<int>(p);
  const long long joined = std::strtoll(when.c_str(), &end, 10);
  if (when.empty() || *end) return false;
  r->joined = joined;
  r->name = UnescapeLineText(line.substr(t[2] + 1));
  return true;
}

}  // namespace

std::vector<RecentServer> ParseRecentServers(std::string_view text) {
  std::vector<RecentServer> list;
  size_t pos = 0;
  while (pos < text.size() && list.size() < kMaxRecentServers) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    RecentServer r;
    // The first of two entries for a server wins, which is the newer one. Dropped lines do not
    // count towards the limit.
    if (ParseLine(text.substr(pos, end - pos), &r) && !IsRecentServer(list, r.address, r.port))
      list.push_back(std::move(r));
    pos = end + 1;
  }
  return list;
}

std::string FormatRecentServers(const std::vector<RecentServer>& list) {
  std::string text;
  for (const RecentServer& r : list)
    text += EscapeLineText(r.address) + '\t' + std::to_string(r.port) + '\t' + std::to_string(r.joined) + '\t' +
            EscapeLineText(r.name) + '\n';
  return text;
}

std::vector<RecentServer> LoadRecentServers() { return ParseRecentServers(ReadSettingText(kSection, "Servers", "")); }

bool IsRecentServer(const std::vector<RecentServer>& recent, const std::string& address, int port) {
  return std::any_of(recent.begin(), recent.end(),
                     [&](const RecentServer& r) { return r.port == port && r.address == address; });
}

bool RememberJoinedServer(const std::string& address, int port, const std::string& name, int64_t when) {
  std::vector<RecentServer> list = LoadRecentServers();
  // Erased before the insert, so rejoining a listed server in a full list goes from 20 to 19 and
  // back, losing no other entry.
  std::erase_if(list, [&](const RecentServer& r) { return r.port == port && r.address == address; });
  list.insert(list.begin(), {address, port, name, when});
  if (list.size() > kMaxRecentServers) list.resize(kMaxRecentServers);
  return WriteSettingText(kSection, "Servers", FormatRecentServers(list));
}

}  // namespace kv
