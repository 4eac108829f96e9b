/*
 * Turns the text of a test network config into a TestNetworkSpec, in one pass and without
 * backtracking. Text is split into words; the top-level loop picks a section by its first word,
 * and that section's handler reads key words until the closing brace, each key taking its own
 * values from the same reader. Master, directory, factory and mod server settings go straight into
 * the plan, while a server or room is built in a local and appended once its section has closed.
 * Each step returns false on failure, so the first error message stops the whole parse and the
 * plan keeps what was stored before it.
 */
#include "testnet_config.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <optional>

#include "content/token.h"

namespace kv {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : tok_(text) {
    // Both modes are set before any word is read: names such as "Harbor Nights" hold blanks, and
    // the format allows // comments.
    tok_.SetQuotedMode(true);
    tok_.SetCommentMode(true);
  }

  // Next word; nullopt at the end of the text ("" is a real, empty word).
  std::optional<std::string> Next() {
    const std::string& t = tok_.NextToken();
    if (t.empty() && tok_.AtEnd()) return std::nullopt;
    return t;
  }

 private:
  CToken tok_;
};

// Accepts a word only if strtol consumes all of it, so "12x" and "abc" both fail at the *end test.
// A number too large for long comes back as LONG_MAX or LONG_MIN and is then left to the range
// check. *out is written only on success.
bool ParseInt(const std::string& w, long lo, long hi, long* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseDouble(const std::string& w, double lo, double hi, double* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(w.c_str(), &end);
  // The range test is written as a negation so that "nan", which strtod accepts, is refused:
  // comparisons with NaN are false. "inf" fails against hi.
  if (*end != '\0' || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

bool ParseAddress(const std::string& w, TestServerAddress* a) {
  auto colon = w.find(':');
  if (colon == std::string::npos) return false;
  std::string host = w.substr(0, colon);
  long port = 0;
  in_addr ip{};
  if (inet_pton(AF_INET, host.c_str(), &ip) != 1 || !ParseInt(w.substr(colon + 1), 1, 65535, &port)) return false;
  a->host = host;
  a->port = static_cast<uint16_t>(port);
  return true;
}

// ParseTestnetConfig fills this by aggregate initialization, so the order of the three fields
// matters.
struct Parser {
  Reader r;
  TestNetworkSpec* plan;
  std::string* error;

  // Returns false in every case, so callers can write "return Fail(...)" or end a condition with
  // it. The error pointer may be null.
  bool Fail(const std::string& why) {
    if (error) *error = why;
    return false;
  }

  // Fails only at the end of the text; a quoted empty word counts as a value. The what argument
  // completes the message, as in: end of file where a number was expected.
  bool Word(std::string* w, const char* what) {
    auto t = r.Next();
    if (!t) return Fail(std::string("end of file where ") + what + " was expected");
    *w = *t;
    return true;
  }

  bool Int(long lo, long hi, long* v, const std::string& key) {
    std::string w;
    if (!Word(&w, "a number")) return false;
    if (!ParseInt(w, lo, hi, v)) return Fail("bad value \"" + w + "\" for " + key);
    return true;
  }

  bool Flag(bool* b, const std::string& key) {
    long v;
    if (!Int(0, 1, &v, key)) return false;
    *b = v != 0;
    return true;
  }

  bool Char(char* c, const std::string& key) {
    std::string w;
    if (!Word(&w, "a letter")) return false;
    if (w.size() != 1) return Fail("bad value \"" + w + "\" for " + key);
    *c = w[0];
    return true;
  }

  bool Address(TestServerAddress* a, const std::string& key) {
    std::string w;
    if (!Word(&w, "an address")) return false;
    if (!ParseAddress(w, a)) return Fail("bad address \"" + w + "\" for " + key);
    return true;
  }

  // 0 is allowed; Server() relies on it to tell a given port from none.
  bool Port(uint16_t* port, const std::string& key) {
    long v;
    if (!Int(0, 65535, &v, key)) return false;
    *port = static_cast<uint16_t>(v);
    return true;
  }

  // Runs `key` for every word up to "}".
  template <typename F>
  bool Section(const char* name, F key) {
    std::string w;
    if (!Word(&w, "\"{\"")) return false;
    if (w != "{") return Fail(std::string("\"{\" expected after ") + name);
    for (;;) {
      if (!Word(&w, "\"}\"")) return false;
      if (w == "}") return true;
      if (!key(w)) return false;
    }
  }

  // Writes directly into the plan's single master, so a second master section amends the first: a
  // repeated setting takes the last value, and the address lists grow.
  bool Master() {
    auto& m = plan->master;
    m.enabled = true;
    return Section("master", [&](const std::string& k) {
      long v;
      TestServerAddress a;
      if (k == "port") return Port(&m.port, k);
      // The comma expression stores the value and yields true, and && runs it only after Int has
      // succeeded. "batch 50" stores 50; "batch 0" fails the range and leaves batch_size alone.
      // The same form is used for the other narrowed numbers, whose limits make each cast
      // lossless.
      if (k == "batch") return Int(1, 1000, &v, k) && ((m.batch_size = static_cast<int>(v)), true);
      if (k == "duplicates") return Flag(&m.duplicates, k);
      if (k == "outofdate") return Flag(&m.out_of_date, k);
      if (k == "silent") return Flag(&m.silent, k);
      if (k == "stuck") return Int(0, 0x7FFFFFFF, &v, k) && ((m.stuck_sequence = static_cast<int32_t>(v)), true);
      if (k == "endless") return Flag(&m.endless, k);
      if (k == "modloop") return Flag(&m.mod_info_loop, k);
      if (k == "dirflood") return Int(0, 1000, &v, k) && ((m.directory_flood = static_cast<int>(v)), true);
      if (k == "extra") return Address(&a, k) && (m.extra_servers.push_back(a), true);
      if (k == "lodestar") return Address(&a, k) && (m.lodestar_servers.push_back(a), true);
      if (k == "master") return Address(&a, k) && (m.masters.push_back(a), true);
      if (k == "listing") return Int(1, 86400, &v, k) && ((m.listing_seconds = static_cast<int>(v)), true);
      return Fail("unknown master key \"" + k + "\"");
    });
  }

  bool Server() {
    // Collected here first, so a section that fails adds no server to the plan.
    TestGameServerSpec s;
    long copies = 1;
    bool ok = Section("server", [&](const std::string& k) {
      long v;
      double d;
      std::string w;
      if (k == "name") return Word(&s.name, "a name");
      if (k == "map") return Word(&s.map, "a map");
      if (k == "dir") return Word(&s.dir, "a game directory");
      if (k == "description") return Word(&s.description, "a description");
      if (k == "max") return Int(0, 255, &v, k) && ((s.max_players = static_cast<int>(v)), true);
      if (k == "protocol") return Int(0, 1000, &v, k) && ((s.protocol = static_cast<int>(v)), true);
      if (k == "type") return Char(&s.type, k);
      if (k == "os") return Char(&s.os, k);
      if (k == "password") {
        // "0" for none; any other word is the password joins must give.
        if (!Word(&w, "a password")) return false;
        s.password = w != "0";
        s.password_text = s.password ? w : std::string();
        return true;
      }
      if (k == "lan") return Flag(&s.lan, k);
      if (k == "secure") return Flag(&s.secure, k);
      if (k == "port") return Port(&s.port, k);
      if (k == "latency") return Int(0, 60000, &v, k) && ((s.latency_ms = static_cast<int>(v)), true);
      if (k == "loss") {
        if (!Word(&w, "a share")) return false;
        if (!ParseDouble(w, 0, 1, &d)) return Fail("bad value \"" + w + "\" for loss");
        s.loss = d;
        return true;
      }
      if (k == "silent") return Flag(&s.silent, k);
      if (k == "twice") return Flag(&s.twice, k);
      if (k == "rules") return Flag(&s.answer_rules, k);
      if (k == "playersreply") return Flag(&s.answer_players, k);
      if (k == "announced") return Int(-1, 255, &v, k) && ((s.announced_players = static_cast<int>(v)), true);
      if (k == "copies") return Int(1, kTestnetMaxServers, &copies, k);
      // Takes three words in fixed order: name, frags, seconds, as in player "Vex" 12 301.5. The
      // player is appended only when all three are good, and a 256th is refused.
      if (k == "player") {
        TestPlayerSpec p;
        if (!Word(&p.name, "a player name") || !Int(-1000000, 1000000, &v, k)) return false;
        p.frags = static_cast<int>(v);
        if (!Word(&w, "seconds")) return false;
        if (!ParseDouble(w, 0, 1e7, &d)) return Fail("bad value \"" + w + "\" for player time");
        p.seconds = static_cast<float>(d);
        if (s.players.size() >= 255) return Fail("too many players");
        s.players.push_back(p);
        return true;
      }
      // The last player's schedule, in seconds after the network started.
      if (k == "arrives" || k == "leaves") {
        // The schedule goes to players.back(), which is undefined on an empty vector, so a player
        // must come first in the section.
        if (s.players.empty()) return Fail("\"" + k + "\" comes after a player");
        if (!Word(&w, "seconds")) return false;
        if (!ParseDouble(w, 0, 1e7, &d)) return Fail("bad value \"" + w + "\" for " + k);
        (k == "arrives" ? s.players.back().arrives : s.players.back().leaves) = d;
        return true;
      }
      if (k == "rule") {
        std::string key, value;
        if (!Word(&key, "a rule name") || !Word(&value, "a rule value")) return false;
        if (s.rules.size() >= 1000) return Fail("too many rules");
        s.rules.emplace_back(key, value);
        return true;
      }
      return Fail("unknown server key \"" + k + "\"");
    });
    if (!ok) return false;
    // Counts all copies before adding any: with 19,990 servers in the plan, "copies 10" passes and
    // "copies 11" is refused.
    if (plan->servers.size() + static_cast<size_t>(copies) > kTestnetMaxServers) return Fail("too many servers");
    // A single server keeps its plain name; the " #1" suffix appears only from two copies up.
    if (copies == 1) {
      plan->servers.push_back(s);
      return true;
    }
    for (long i = 0; i < copies; ++i) {
      TestGameServerSpec c = s;
      c.name = s.name + " #" + std::to_string(i + 1);
      // With port 27015 and "copies 3" the copies get 27015, 27016 and 27017. Port 0 stays 0 in
      // each copy.
      if (s.port) {
        // The sum is computed as a long, so it can't wrap before the test. From port 65530 with
        // "copies 10" the seventh copy fails, and the six before it are already in the plan.
        if (s.port + i > 65535) return Fail("copies run past port 65535");
        c.port = static_cast<uint16_t>(s.port + i);
      }
      plan->servers.push_back(std::move(c));
    }
    return true;
  }

  bool Directory() {
    auto& d = plan->directory;
    d.enabled = true;
    return Section("directory", [&](const std::string& k) {
      long v;
      if (k == "port") return Port(&d.port, k);
      if (k == "status") return Int(-32768, 32767, &v, k) && ((d.status = static_cast<int16_t>(v)), true);
      if (k == "silent") return Flag(&d.silent, k);
      if (k == "entry") {
        TestDirectoryEntrySpec e;
        if (!Char(&e.type, k)) return false;
        if (e.type != 'S' && e.type != 'D') return Fail("entry type must be S or D");
        // The words must come in this order. The address is taken as plain text, without the IPv4
        // check that Address() makes. Whichever read fails has set the error already, hence the
        // bare return.
        if (!Word(&e.path, "a path") || !Word(&e.name, "a name") || !Word(&e.display_name, "a display name") ||
            !Word(&e.address, "an address") || !Port(&e.port, k))
          return false;
        d.entries.push_back(e);
        return true;
      }
      return Fail("unknown directory key \"" + k + "\"");
    });
  }

  // A mod server with a catalogue of its own (the demo's built-in one is
  // used only without a config file).
  bool ModServer() {
    auto& m = plan->mod_server;
    m.enabled = true;
    return Section("modserver", [&](const std::string& k) {
      long v;
      if (k == "port") return Port(&m.port, k);
      if (k == "perpage") return Int(1, 100, &v, k) && ((m.per_page = static_cast<int>(v)), true);
      if (k == "silent") return Flag(&m.silent, k);
      if (k == "stuck") return Int(0, 0x7FFFFFFF, &v, k) && ((m.stuck_key = static_cast<int32_t>(v)), true);
      if (k == "cut") return Int(0, 2048, &v, k) && ((m.cut_bytes = static_cast<int>(v)), true);
      if (k == "mod") {
        std::string game, dir;
        if (!Word(&game, "a game name") || !Word(&dir, "a game directory")) return false;
        if (m.catalogue.size() >= 1000) return Fail("too many mods");
        // The file gives only the name and directory; the version is fixed at "1". mod "Hammer
        // Fall" hammer becomes game=Hammer Fall, gamedir=hammer, version=1.
        m.catalogue.push_back({{"game", game}, {"gamedir", dir}, {"version", "1"}});
        return true;
      }
      return Fail("unknown modserver key \"" + k + "\"");
    });
  }

  bool Factory() {
    auto& f = plan->factory;
    f.enabled = true;
    return Section("factory", [&](const std::string& k) {
      long v;
      if (k == "port") return Port(&f.port, k);
      if (k == "status") return Int(-32768, 32767, &v, k) && ((f.status = static_cast<int16_t>(v)), true);
      if (k == "started") return Port(&f.started_port, k);
      return Fail("unknown factory key \"" + k + "\"");
    });
  }

  // A chat room, registered with this network's directory.
  bool Room() {
    TestChatRoomConfig room;
    bool ok = Section("room", [&](const std::string& k) {
      long v;
      // Word() accepts a quoted empty word, so the name needs its own test for emptiness.
      if (k == "name") return Word(&room.name, "a room name") && (!room.name.empty() || Fail("empty room name"));
      if (k == "port") return Port(&room.port, k);
      if (k == "password") return Word(&room.password, "a password");
      if (k == "path") return Word(&room.path, "a directory path");
      if (k == "max") return Int(1, 4096, &v, k) && ((room.max_users = static_cast<int>(v)), true);
      if (k == "legacy") return Int(0, 1, &v, k) && ((room.legacy_peer = v != 0), true);
      return Fail("unknown room key \"" + k + "\"");
    });
    if (!ok) return false;
    // Checked after the section has been read in full, so mistakes inside a 65th room are reported
    // before the limit is.
    if (plan->chat.rooms.size() >= 64) return Fail("too many rooms");
    plan->chat.rooms.push_back(room);
    return true;
  }

  bool Run() {
    // The loop tests whether a word was found, not whether it is empty. Running out of text is the
    // normal end here, between sections, while inside one Word() makes it an error. An empty text
    // therefore succeeds and changes nothing.
    while (auto w = r.Next()) {
      long v;
      bool ok;
      if (*w == "master") ok = Master();
      else if (*w == "server") ok = Server();
      else if (*w == "directory") ok = Directory();
      else if (*w == "factory") ok = Factory();
      else if (*w == "modserver") ok = ModServer();
      else if (*w == "room") ok = Room();
      else if (*w == "seed") ok = Int(0, 0x7FFFFFFF, &v, "seed") && ((plan->seed = static_cast<uint32_t>(v)), true);
      else ok = Fail("unknown section \"" + *w + "\"");
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace

// The plan isn't cleared first: settings are laid over what the caller passes in, and keys that
// don't appear keep their values. For "seed 7 room { name Lobby" the result is false, with seed 7
// stored and no room added. On success *error is left as it was.
bool ParseTestnetConfig(std::string_view text, TestNetworkSpec* plan, std::string* error) {
  Parser p{Reader(text), plan, error};
  return p.Run();
}

}  // namespace kv
