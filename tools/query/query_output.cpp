#include "query_output.h"

#include <algorithm>
#include <charconv>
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
// (to_chars: printf's "%.3f" digits at a fraction of its cost.)
void FormatPingMs(const CServerInfo& s, char* buf, size_t size) {
  const double ms = s.svping > 0 && s.svping < 1e6 ? s.svping * 1000.0 : 0.0;
  const auto r = std::to_chars(buf, buf + size - 1, ms, std::chars_format::fixed, 3);
  *r.ptr = '\0';
}

std::string PingMs(const CServerInfo& s) {
  char buf[48];
  FormatPingMs(s, buf, sizeof buf);
  return buf;
}

}  // namespace

std::u32string DecodeServerText(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t len = 0;
    char32_t cp = 0, min = 0;
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      // Not UTF-8 after all: the whole text is Latin-1.
      out.assign(p, p + n);
      return out;
    }
    out += cp;
    i += len;
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  auto escape = [&](unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
  };
  for (char32_t c : DecodeServerText(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      escape(static_cast<unsigned>(c));
    } else {
      const unsigned v = static_cast<unsigned>(c) - 0x10000;
      escape(0xD800 + (v >> 10));
      escape(0xDC00 + (v & 0x3FF));
    }
  }
  return out + "\"";
}

// Terminal columns a character takes: 0 for combining marks, 2 for the wide
// East Asian ranges and emoji, else 1.
int ColumnsOf(char32_t c) {
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D)
    return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

std::string TableCell(std::string_view text, size_t width) {
  std::string out;
  // Printable ASCII, the common case, is one column a byte as it stands.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    out.assign(text.substr(0, width));
    out.append(width - out.size(), ' ');
    return out;
  }
  size_t used = 0;
  for (char32_t c : DecodeServerText(text)) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = '?';
    const size_t cols = static_cast<size_t>(ColumnsOf(c));
    if (used + cols > width) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    used += cols;
  }
  out.append(width - used, ' ');
  return out;
}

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
  std::string line;
  // A cell appended to the row in place, right-aligned (numbers) or not.
  auto cell = [&](std::string_view text, size_t width, bool right) {
    const size_t start = line.size();
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
      text = text.substr(0, width);
      line.append(text);
      line.append(width - text.size(), ' ');
    } else {
      line += TableCell(text, width);
    }
    if (!right) return;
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
  row("ADDRESS", "NAME", "MAP", "PLAYERS", "PING", "STATUS");
  std::string addr;
  for (const CServerInfo* s : servers) {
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
      std::string cell = TableCell(t, 2 * DecodeServerText(t).size());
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
