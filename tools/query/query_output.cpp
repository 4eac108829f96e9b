/*
 * Prints refreshed server records as a JSON array or as a table with fixed column widths. Both
 * printers take the servers in the caller's order, leave none out, and share the status names and
 * the ping format. Players and rules follow a server's own fields when asked for; empty player
 * slots are skipped and rules are walked from the back. Nothing is kept between calls, and the
 * records are only read.
 */
#include "query_output.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>

#include "base/utf8.h"
#include "browser/server_info.h"

namespace kv {

namespace {

// Indexed by the status value, so the names must stay in the order of the enum and end with Done;
// a new status needs its name at the same place. Values outside that range give "Unknown" instead
// of a read past the array.
const char* StatusName(int status) {
  static const char* kNames[] = {"Idle",          "Queued",      "SocketOpen",      "ConnectFailed", "Connected",
                                 "PingSent",      "PingAnswered", "InfoSent",       "InfoAnswered",  "PlayersSent",
                                 "PlayersAnswered", "RulesSent",  "RulesAnswered",  "Done"};
  return status >= 0 && status <= Done ? kNames[status] : "Unknown";
}

// A zero character becomes an empty string; a string of length one would carry the NUL into the
// JSON.
std::string Char(char c) { return c ? std::string(1, c) : std::string(); }

// Loopback round trips are well under a millisecond: keep the fraction.
// (to_chars: printf's "%.3f" digits at a fraction of its cost.)
void FormatPingMs(const CServerInfo& s, char* buf, size_t size) {
  // svping is in seconds: 0.0125 prints as 12.500. Zero, negative, NaN and values from 1e6 up
  // print as 0.000, which also bounds the text to 14 characters, well inside the 48-byte buffers
  // of the callers.
  const double ms = s.svping > 0 && s.svping < 1e6 ? s.svping * 1000.0 : 0.0;
  // to_chars writes no terminator, so one byte of the buffer is held back for it.
  const auto r = std::to_chars(buf, buf + size - 1, ms, std::chars_format::fixed, 3);
  *r.ptr = '\0';
}

std::string PingMs(const CServerInfo& s) {
  char buf[48];
  FormatPingMs(s, buf, sizeof buf);
  return buf;
}

}  // namespace

void PrintServersJson(const std::vector<CServerInfo*>& servers, bool pinged, bool players, bool rules,
                      std::ostream& out) {
  out << "[";
  bool first = true;
  for (const CServerInfo* s : servers) {
    // The separator goes before each item but the first, so no comma trails the last one.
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
    // Without the request the key is left out altogether; with it, a server without players gets
    // an empty array.
    if (players) {
      out << ", \"players\": [";
      bool pf = true;
      for (const auto& p : s->players) {
        if (!p) continue;
        out << (pf ? "" : ", ") << "{\"id\": " << p->id << ", \"name\": " << JsonString(p->name)
            << ", \"frags\": " << p->frags << ", \"time\": " << p->time << "}";
        // Cleared only after an entry is written, so null slots at the front do not cause a
        // leading comma.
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
  // An empty list closes on the same line as "[]".
  out << (servers.empty() ? "]\n" : "\n]\n");
}

void PrintServersTable(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out) {
  // Cells are cut and padded by characters, not bytes, so columns line up
  // whatever the names hold. The last column is not padded.
  std::string line;
  // A cell appended to the row in place, right-aligned (numbers) or not.
  auto cell = [&](std::string_view text, size_t width, bool right) {
    // The row is one shared string; this marks where the cell begins so that the alignment below
    // moves nothing before it.
    const size_t start = line.size();
    // Printable ASCII takes one column a byte, so plain cutting and padding is right. Other text
    // goes to TerminalCell.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
      // Cut first, so the padding count below cannot go under zero.
      text = text.substr(0, width);
      line.append(text);
      line.append(width - text.size(), ' ');
    } else {
      line += TerminalCell(text, width);
    }
    if (!right) return;
    // Right alignment moves the padding from the back of the cell to its front: "3/16" padded to 7
    // becomes three blanks, then "3/16". The search may run back into earlier cells when this one
    // is blank; text_end is then the start and nothing moves.
    const size_t end = line.find_last_not_of(' ');
    const size_t text_end = end == std::string::npos || end < start ? start : end + 1;
    std::rotate(line.begin() + static_cast<std::ptrdiff_t>(start), line.begin() + static_cast<std::ptrdiff_t>(text_end),
                line.end());
  };
  // One write a row: the stream's cost is per item, not per byte.
  auto row = [&](std::string_view addr, std::string_view name, std::string_view map, std::string_view count,
                 std::string_view ping, std::string_view status) {
    line.clear();
    cell(addr, 21, false);
    line += ' ';
    cell(name, 32, false);
    line += ' ';
    cell(map, 16, false);
    line += ' ';
    cell(count, 7, true);
    line += ' ';
    cell(ping, 8, true);
    line += ' ';
    line += status;
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  };
  // The headings go through the same lambda as the servers, so a changed width moves both.
  row("ADDRESS", "NAME", "MAP", "PLAYERS", "PING", "STATUS");
  std::string addr;
  for (const CServerInfo* s : servers) {
    // Two ints with signs, the slash and the terminator need 24 bytes at most.
    char count[32], ping[48];
    addr.assign(s->address);
    addr += ':';
    addr += std::to_string(s->port);
    std::snprintf(count, sizeof count, "%d/%d", s->currentplayers, s->maxplayers);
    if (s->noresponse)
      std::snprintf(ping, sizeof ping, "-");
    else
      FormatPingMs(*s, ping, sizeof ping);
    row(addr, s->name, s->map, count, ping, s->noresponse ? "no response" : StatusName(s->status));
    // Whole, but with control characters made harmless.
    auto plain = [](std::string_view t) {
      // Twice the decoded length leaves room for characters two columns wide, so nothing is cut.
      // The padding this adds is then trimmed, along with blanks at the end of the text itself.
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
