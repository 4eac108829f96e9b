#include "query_output.h"

#include <cstdio>
#include <ostream>

#include "base/utf8.h"
#include "browser/server_info.h"

namespace kv {

namespace {

const char* StatusName(int status) {
  static const char* kNames[] = {"Idle",          "Queued",      "SocketOpen",      "ConnectFailed", "Connected",
                                 "PingSent",      "PingAnswered", "InfoSent",       "InfoAnswered",  "PlayersSent",
                                 "PlayersAnswered", "RulesSent",  "RulesAnswered",  "Done"};
  return status >= 0 && status <= Done ? kNames[status] : "Unknown";
}

std::string Char(char c) { return c ? std::string(1, c) : std::string(); }

// Loopback round trips are well under a millisecond: keep the fraction.
std::string PingMs(const CServerInfo& s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s.svping > 0 && s.svping < 1e6 ? s.svping * 1000.0 : 0.0);
  return buf;
}

}  // namespace

void PrintServersJson(const std::vector<CServerInfo*>& servers, bool pinged, bool players, bool rules,
                      std::ostream& out) {
  out << "[";
  bool first = true;
  for (const CServerInfo* s : servers) {
    out << (first ? "\n" : ",\n") << "  {";
    first = false;
    out << "\"address\": " << JsonString(s->address) << ", \"port\": " << s->port << ", \"name\": " << JsonString(s->name)
        << ", \"map\": " << JsonString(s->map) << ", \"dir\": " << JsonString(s->dir)
        << ", \"game\": " << JsonString(s->game) << ", \"currentplayers\": " << s->currentplayers
        << ", \"maxplayers\": " << s->maxplayers << ", \"protocol\": " << s->protocol
        << ", \"svtype\": " << JsonString(Char(s->svtype)) << ", \"svos\": " << JsonString(Char(s->svos))
        << ", \"password\": " << (s->password ? "true" : "false") << ", \"secure\": " << (s->secure ? "true" : "false")
        << ", \"proxy\": " << (s->proxy ? "true" : "false") << ", \"svping\": " << PingMs(*s)
        << ", \"packetloss\": ";
    if (pinged)
      out << s->packetloss;
    else
      out << "null";
    out << ", \"noresponse\": " << (s->noresponse ? "true" : "false")
        << ", \"status\": " << JsonString(StatusName(s->status));
    if (players) {
      out << ", \"players\": [";
      bool pf = true;
      for (const auto& p : s->players) {
        if (!p) continue;
        out << (pf ? "" : ", ") << "{\"id\": " << p->id << ", \"name\": " << JsonString(p->name)
            << ", \"frags\": " << p->frags << ", \"time\": " << p->time << "}";
        pf = false;
      }
      out << "]";
    }
    if (rules) {
      out << ", \"rules\": {";
      // Rules are held front-first, newest first: print in the server's order.
      bool rf = true;
      for (auto it = s->rules.rbegin(); it != s->rules.rend(); ++it) {
        out << (rf ? "" : ", ") << JsonString(it->key) << ": " << JsonString(it->value);
        rf = false;
      }
      out << "}";
    }
    out << "}";
  }
  out << (servers.empty() ? "]\n" : "\n]\n");
}

void PrintServersTable(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out) {
  // Cells are cut and padded by characters, not bytes, so columns line up
  // whatever the names hold. The last column is not padded.
  auto row = [&](std::string_view addr, std::string_view name, std::string_view map, std::string_view count,
                 std::string_view ping, std::string_view status) {
    std::string count_cell = TerminalCell(count, 7), ping_cell = TerminalCell(ping, 8);
    // Numbers are right-aligned.
    auto right = [](std::string cell) {
      const size_t end = cell.find_last_not_of(' ');
      const size_t pad = end == std::string::npos ? cell.size() : cell.size() - end - 1;
      return std::string(pad, ' ') + cell.substr(0, cell.size() - pad);
    };
    out << TerminalCell(addr, 21) << ' ' << TerminalCell(name, 32) << ' ' << TerminalCell(map, 16) << ' ' << right(count_cell)
        << ' ' << right(ping_cell) << ' ' << status << "\n";
  };
  row("ADDRESS", "NAME", "MAP", "PLAYERS", "PING", "STATUS");
  for (const CServerInfo* s : servers) {
    std::string addr = s->address + ":" + std::to_string(s->port);
    std::string count = std::to_string(s->currentplayers) + "/" + std::to_string(s->maxplayers);
    std::string ping = s->noresponse ? "-" : PingMs(*s);
    row(addr, s->name, s->map, count, ping, s->noresponse ? "no response" : StatusName(s->status));
    // Whole, but with control characters made harmless.
    auto plain = [](std::string_view t) {
      std::string cell = TerminalCell(t, 2 * DecodeText(t).size());
      const size_t end = cell.find_last_not_of(' ');
      cell.resize(end == std::string::npos ? 0 : end + 1);
      return cell;
    };
    if (players)
      for (const auto& p : s->players)
        if (p)
          out << "    player " << p->id << " " << plain(p->name) << " frags " << p->frags << " time " << p->time << "\n";
    if (rules)
      for (auto it = s->rules.rbegin(); it != s->rules.rend(); ++it)
        out << "    rule " << plain(it->key) << " = " << plain(it->value) << "\n";
  }
}

}  // namespace kv
