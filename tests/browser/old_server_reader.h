// Temporary: the CToken-based reader as it was, to check the new one against.
#pragma once
#include <strings.h>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include "browser/server_file.h"
#include "content/token.h"
namespace kv::oldreader {
namespace {
// The file's tokens, knowing which were quoted: only bare braces and bare
// words are the file's structure, so a text that reads "}" or "server" (a
// rule a server sent, say) is a text and never ends a block.
class FileTokens {
 public:
  explicit FileTokens(std::string_view text) : tok_(text) {
    tok_.SetQuotedMode(true);
    tok_.SetCommentMode(true);
  }
  void SetUnescape(bool on) { unescape_ = on; }

  // The next token; false only when the text is used up (an empty quoted
  // value in the middle of the text is a valid, empty token).
  bool Next(std::string& out) {
    start_ = tok_.Cursor();
    quoted_ = StartsQuoted();
    out = tok_.NextToken();
    if (out.empty() && tok_.AtEnd() && !quoted_) return false;
    if (quoted_ && unescape_) out = Unescape(out);
    return true;
  }
  bool quoted() const { return quoted_; }
  // A bare token of this word (any case).
  bool Bare(const std::string& t, const char* word) const { return !quoted_ && strcasecmp(t.c_str(), word) == 0; }
  // Puts the last token back.
  void Unread() { tok_.SetCursor(start_); }

 private:
  // Where the next token starts, skipped as the reader skips.
  bool StartsQuoted() const {
    std::string_view text = tok_.Text();
    size_t i = tok_.Cursor();
    for (;;) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
      if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '/') {
        while (i < text.size() && text[i] != '\n') ++i;
        continue;
      }
      return i < text.size() && text[i] == '"';
    }
  }

  static std::string Unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\' || i + 1 == s.size()) {
        out += s[i];
        continue;
      }
      char c = s[++i];
      out += c == 'q' ? '"' : c == '0' ? '\0' : c;
    }
    return out;
  }

  CToken tok_;
  size_t start_ = 0;
  bool quoted_ = false;
  bool unescape_ = false;
};

// Against a literal: the length rules out nearly every key of the long
// field chain before a character is compared.
template <size_t N>
bool Is(const std::string& a, const char (&b)[N]) {
  static_assert(N > 1);
  return a.size() == N - 1 && (a[0] | 0x20) == (b[0] | 0x20) && strncasecmp(a.data(), b, N - 1) == 0;
}

// Texts the quoted format cannot hold as they are: a double quote ends the
// token and a zero byte ends the text. A file that says so at its top holds
// them escaped: \q for ", \0 for a zero byte, \\ for a backslash.
constexpr const char* kEscapesKey = "escapes";

class BlockReader {
 public:
  BlockReader(FileTokens& tok, std::string& error) : tok_(tok), error_(error) {}

  bool Brace() {
    std::string t;
    tok_.Next(t);  // the end of the text is reported as an empty token
    if (t != "{" || tok_.quoted()) {
      error_ = "Expecting '{', got '" + t + "'";
      return false;
    }
    return true;
  }

  bool Server(CServerInfo& r) {
    if (!Brace()) return false;
    bool players_seen = false;
    std::string key, value;
    for (;;) {
      if (!Key(key)) return false;
      if (tok_.Bare(key, "}")) return true;
      if (Is(key, "rules")) {
        if (!Rules(r)) return false;
        continue;
      }
      if (Is(key, "players")) {
        if (players_seen || !Players(r)) return false;
        players_seen = true;
        continue;
      }
      if (!Value(value)) return false;
      Field(r, key, value);
    }
  }

 private:
  // A key, or the block's closing brace. A bare "server" or "{" here means
  // the block was cut short: it is put back, so the block that follows is
  // read as its own and not hidden in this one.
  bool Key(std::string& key) {
    if (!tok_.Next(key)) return false;
    if (tok_.Bare(key, "server") || tok_.Bare(key, "{")) {
      tok_.Unread();
      return false;
    }
    return true;
  }
  bool Value(std::string& value) {
    if (!tok_.Next(value)) return false;
    if (!tok_.quoted() && (value == "{" || value == "}" || Is(value, "server"))) {
      tok_.Unread();
      return false;
    }
    return true;
  }

  bool Rules(CServerInfo& r) {
    if (!Brace()) return false;
    std::string key, value;
    for (;;) {
      if (!Key(key)) return false;
      if (tok_.Bare(key, "}")) return true;
      if (!Value(value)) return false;
      r.AddRule(key, value);
    }
  }

  bool Players(CServerInfo& r) {
    std::string t;
    if (!Value(t)) return false;
    long n = std::strtol(t.c_str(), nullptr, 10);
    // A count the writer never produces means the file is damaged.
    if (n < 0 || n > kMaxPlayerSlots) return false;
    r.fullmax = static_cast<int>(n);
    r.AllocatePlayers(r.maxplayers);
    std::string brace;
    if (!tok_.Next(brace) || !tok_.Bare(brace, "{")) return false;
    for (;;) {
      if (!Key(t)) return false;
      if (tok_.Bare(t, "}")) return true;
      if (!Is(t, "player")) return false;
      if (!Value(t)) return false;
      long i = std::strtol(t.c_str(), nullptr, 10);
      if (i < 0 || i >= n) return false;
      auto p = std::make_unique<CPlayerInfo>();
      if (!Player(*p)) return false;
      r.players[static_cast<size_t>(i)] = std::move(p);
    }
  }

  bool Player(CPlayerInfo& p) {
    if (!Brace()) return false;
    std::string key, value;
    for (;;) {
      if (!Key(key)) return false;
      if (tok_.Bare(key, "}")) return true;
      if (!Value(value)) return false;
      int v = std::atoi(value.c_str());
      if (Is(key, "name")) p.name = value;
      else if (Is(key, "id")) p.id = v;
      else if (Is(key, "colors")) p.colors = v;
      else if (Is(key, "frags")) p.frags = v;
      else if (Is(key, "time")) p.time = v;
    }
  }

  static void Field(CServerInfo& r, const std::string& key, const std::string& value) {
    const int i = std::atoi(value.c_str());
    const bool flag = i != 0;
    const char* k = key.c_str();
    if (Is(key, "address")) r.address = value;
    else if (Is(key, "port")) r.port = i;
    else if (Is(key, "name")) r.name = value;
    else if (Is(key, "map")) r.map = value;
    else if (Is(key, "game")) r.game = value;
    else if (Is(key, "dir")) r.dir = value;
    else if (Is(key, "url")) r.url = value;
    else if (Is(key, "dl")) r.dl = value;
    else if (Is(key, "maxplayers")) r.maxplayers = i;
    else if (Is(key, "currentplayers")) r.currentplayers = i;
    else if (Is(key, "protocol")) r.protocol = i;
    else if (Is(key, "favorite")) r.favorite = flag;
    else if (Is(key, "ipx")) r.ipx = flag;
    else if (Is(key, "mod")) r.mod = flag;
    else if (Is(key, "version")) r.version = i;
    else if (Is(key, "size")) r.size = i;
    else if (Is(key, "svtype")) r.svtype = value.empty() ? '\0' : value[0];
    else if (Is(key, "svos")) r.svos = value.empty() ? '\0' : value[0];
    else if (Is(key, "password")) r.password = flag;
    else if (Is(key, "secure")) r.secure = flag;
    else if (Is(key, "svonly")) r.svonly = flag;
    else if (Is(key, "cldll")) r.cldll = flag;
    else if (Is(key, "lan")) r.lan = flag;
    else if (Is(key, "svping")) r.svping = std::atof(value.c_str());
    else if (Is(key, "noresponse")) r.noresponse = flag;
    else if (Is(key, "packetloss")) r.packetloss = static_cast<float>(std::atof(value.c_str()));
    else if (Is(key, "status")) r.status = i;
    else if (Is(key, "filtered")) r.filtered = flag;
    else if (Is(key, "fullmax")) r.fullmax = std::clamp(i, 0, kMaxPlayerSlots);
    else if (Is(key, "kvversion")) r.SetKvVersion(value);
    else if (Is(key, "proxy")) r.proxy = flag;
    else if (Is(key, "proxytarget")) r.proxytarget = flag;
    else if (Is(key, "proxyaddress")) r.SetProxyAddress(value, false);
    else if (key.size() == 6 && strncasecmp(k, "ping", 4) == 0) {
      int slot = std::atoi(k + 4);
      if (slot >= 0 && slot < kPingHistorySize) r.ping_history[slot] = std::atof(value.c_str());
    }
  }

  FileTokens& tok_;
  std::string& error_;
};

}  // namespace

inline ServerFileContents OldParseServerFile(std::string_view text) {
  ServerFileContents out;
  FileTokens tok(text);
  std::string t;
  if (!tok.Next(t) || !tok.Bare(t, "{")) return out;
  out.result = ServerFileResult::Ok;
  std::string error;
  BlockReader reader(tok, error);
  auto damaged = [&] {
    out.result = ServerFileResult::BlockFailed;
    if (out.damaged_blocks++ == 0) out.error = error;
  };
  // After a damaged block its leftovers (closing braces too) are skipped up
  // to the next "server" followed by "{".
  bool resync = false;
  for (;;) {
    if (!tok.Next(t)) break;
    if (tok.Bare(t, "}") && !resync) {
      // The list's end, unless more follows: then a block before it had a
      // brace too many, and the rest is read rather than dropped unseen.
      std::string more;
      if (!tok.Next(more)) break;
      tok.Unread();
      error.clear();
      damaged();
      resync = true;
      continue;
    }
    if (!resync && tok.quoted() && t == kEscapesKey) {
      std::string value;
      if (tok.Next(value)) tok.SetUnescape(value == "1");
      continue;
    }
    if (!tok.Bare(t, "server")) continue;
    std::string brace;
    bool block = tok.Next(brace) && tok.Bare(brace, "{");
    tok.Unread();
    if (resync) {
      if (!block) continue;
      resync = false;
    }
    auto r = std::make_unique<CServerInfo>("?", 27015);
    error.clear();
    if (!reader.Server(*r)) {
      damaged();
      resync = true;
      continue;
    }
    out.records.push_back(std::move(r));
  }
  return out;
}

namespace {
std::string Escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '"') out += "\\q";
    else if (c == '\0') out += "\\0";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

void Line(std::string& out, int tabs, const char* key, const std::string& value) {
  out.append(static_cast<size_t>(tabs), '\t');
  out += '"';
  out += key;
  out += "\" \"";
  out += Escaped(value);
  out += "\"\r\n";
}
void Line(std::string& out, int tabs, const char* key, long long v) { Line(out, tabs, key, std::to_string(v)); }
void LineF(std::string& out, int tabs, const char* key, double v) {
  // printf's "%f" digits, without its cost.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, 6);
  *r.ptr = '\0';
  Line(out, tabs, key, buf);
}
std::string Char(char c) { return c == '\0' ? std::string() : std::string(1, c); }
std::string Two(const char* word, int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %02i", word, n);
  return buf;
}

}  // namespace

inline std::string OldFormatServerBlock(const CServerInfo& r) {
  std::string o = "\tserver\r\n\t{\r\n";
  Line(o, 2, "address", r.address);
  Line(o, 2, "port", r.port);
  Line(o, 2, "name", r.name);
  Line(o, 2, "map", r.map);
  Line(o, 2, "game", r.game);
  Line(o, 2, "dir", r.dir);
  Line(o, 2, "url", r.url);
  Line(o, 2, "dl", r.dl);
  Line(o, 2, "maxplayers", r.maxplayers);
  Line(o, 2, "currentplayers", r.currentplayers);
  Line(o, 2, "protocol", r.protocol);
  Line(o, 2, "favorite", r.favorite);
  Line(o, 2, "ipx", r.ipx);
  Line(o, 2, "mod", r.mod);
  Line(o, 2, "version", r.version);
  Line(o, 2, "size", r.size);
  Line(o, 2, "svtype", Char(r.svtype));
  Line(o, 2, "svos", Char(r.svos));
  Line(o, 2, "password", r.password);
  Line(o, 2, "secure", r.secure);
  Line(o, 2, "svonly", r.svonly);
  Line(o, 2, "cldll", r.cldll);
  Line(o, 2, "lan", r.lan);
  LineF(o, 2, "svping", r.svping);
  Line(o, 2, "noresponse", r.noresponse);
  LineF(o, 2, "packetloss", r.packetloss);
  Line(o, 2, "status", r.status);
  Line(o, 2, "filtered", r.filtered);
  Line(o, 2, "fullmax", std::clamp(r.fullmax, 0, kMaxPlayerSlots));
  Line(o, 2, "kvversion", r.kvversion.substr(0, kKvVersionMax));
  Line(o, 2, "proxy", r.proxy);
  Line(o, 2, "proxytarget", r.proxytarget);
  Line(o, 2, "proxyaddress", r.proxyaddress);
  for (int i = 0; i < kPingHistorySize; ++i) {
    if (r.ping_history[i] == 0.0) continue;
    char key[16];
    std::snprintf(key, sizeof key, "ping%02i", i);
    LineF(o, 2, key, r.ping_history[i]);
  }
  if (!r.rules.empty()) {
    o += "\t\trules\r\n\t\t{\r\n";
    for (const RuleEntry& e : r.rules) {
      o += "\t\t\t\"" + Escaped(e.key) + "\" \"" + Escaped(e.value) + "\"\r\n";
    }
    o += "\t\t}\r\n";
  }
  if (r.has_players) {
    // The slot count is the array's real size, so indices always fit it.
    const int n = static_cast<int>(r.players.size());
    o += "\t\t" + Two("players", n) + "\r\n\t\t{\r\n";
    for (int i = 0; i < n; ++i) {
      const CPlayerInfo* p = r.players[static_cast<size_t>(i)].get();
      if (!p) continue;
      o += "\t\t\t" + Two("player", i) + "\r\n\t\t\t{\r\n";
      Line(o, 4, "name", p->name);
      Line(o, 4, "id", p->id);
      Line(o, 4, "colors", p->colors);
      Line(o, 4, "frags", p->frags);
      Line(o, 4, "time", p->time);
      o += "\t\t\t}\r\n";
    }
    o += "\t\t}\r\n";
  }
  o += "\t}\r\n";
  return o;
}

inline std::string OldFormatServerFile(CServerInfo* head) {
  std::string out = "{\r\n\t\"" + std::string("escapes") + "\" \"1\"\r\n";
  for (CServerInfo* r = head; r; r = r->next) out += OldFormatServerBlock(*r);
  out += "}\r\n";
  return out;
}

inline std::string Describe(const CServerInfo& a) {
  std::string s;
  auto add = [&](const std::string& k, const std::string& v) { s += k + "=" + v + "|"; };
  auto num = [&](const std::string& k, double v) {
    char b[64];
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::snprintf(b, sizeof b, "%016llx", (unsigned long long)bits);
    add(k, b);
  };
  add("address", a.address); add("port", std::to_string(a.port)); add("name", a.name); add("map", a.map);
  add("game", a.game); add("dir", a.dir); add("url", a.url); add("dl", a.dl);
  add("maxp", std::to_string(a.maxplayers)); add("curp", std::to_string(a.currentplayers));
  add("proto", std::to_string(a.protocol)); add("fav", std::to_string(a.favorite)); add("ipx", std::to_string(a.ipx));
  add("mod", std::to_string(a.mod)); add("ver", std::to_string(a.version)); add("size", std::to_string(a.size));
  add("svtype", std::to_string(int(a.svtype))); add("svos", std::to_string(int(a.svos)));
  add("pw", std::to_string(a.password)); add("sec", std::to_string(a.secure)); add("svonly", std::to_string(a.svonly));
  add("cldll", std::to_string(a.cldll)); add("lan", std::to_string(a.lan)); num("svping", a.svping);
  add("nores", std::to_string(a.noresponse)); num("loss", a.packetloss); add("status", std::to_string(a.status));
  add("filt", std::to_string(a.filtered)); add("fullmax", std::to_string(a.fullmax)); add("kv", a.kvversion);
  add("proxy", std::to_string(a.proxy)); add("ptarget", std::to_string(a.proxytarget)); add("paddr", a.proxyaddress);
  add("pip", std::to_string(a.proxy_ip)); add("pport", std::to_string(a.proxy_port));
  for (int i = 0; i < kPingHistorySize; ++i) num("ping" + std::to_string(i), a.ping_history[i]);
  for (const RuleEntry& e : a.rules) add("rule:" + e.key, e.value);
  add("hasp", std::to_string(a.has_players)); add("np", std::to_string(a.players.size()));
  for (size_t i = 0; i < a.players.size(); ++i) {
    const CPlayerInfo* p = a.players[i].get();
    if (!p) continue;
    add("p" + std::to_string(i), p->name + "," + std::to_string(p->id) + "," + std::to_string(p->colors) + "," +
                                     std::to_string(p->frags) + "," + std::to_string(p->time));
  }
  return s;
}

}  // namespace kv::oldreader
