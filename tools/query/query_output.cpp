#include "query_output.h"

#include <cstdio>
#include <ostream>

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

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void PrintServersJson(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out) {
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
        << ", \"packetloss\": " << s->packetloss << ", \"noresponse\": " << (s->noresponse ? "true" : "false")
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
  char line[512];
  std::snprintf(line, sizeof line, "%-21s %-32s %-16s %7s %8s %s\n", "ADDRESS", "NAME", "MAP", "PLAYERS", "PING",
                "STATUS");
  out << line;
  for (const CServerInfo* s : servers) {
    std::string addr = s->address + ":" + std::to_string(s->port);
    std::string count = std::to_string(s->currentplayers) + "/" + std::to_string(s->maxplayers);
    std::string ping = s->noresponse ? "-" : PingMs(*s);
    std::snprintf(line, sizeof line, "%-21.21s %-32.32s %-16.16s %7s %8s %s\n", addr.c_str(), s->name.c_str(),
                  s->map.c_str(), count.c_str(), ping.c_str(), s->noresponse ? "no response" : StatusName(s->status));
    out << line;
    if (players)
      for (const auto& p : s->players)
        if (p) out << "    player " << p->id << " " << p->name << " frags " << p->frags << " time " << p->time << "\n";
    if (rules)
      for (auto it = s->rules.rbegin(); it != s->rules.rend(); ++it) out << "    rule " << it->key << " = " << it->value << "\n";
  }
}

}  // namespace kv
