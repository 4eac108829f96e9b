/*
 * Turns the dedicated server's argument list into a KvdsOptions. The arguments are joined into one
 * text and split again, then one loop takes a command word at a time with the values after it,
 * checks them and stores them in the server settings. A value that cannot be used ends the parse
 * with a message, and settings stored before that point stay in the output. No port or file is
 * opened here: the password marker, the comm file name and the LAN port are only recorded for the
 * caller to act on.
 */
#include "kvds_options.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>

#include "game_files.h"

namespace kv {

// The ranges and defaults in this text are typed by hand, so a change to the constants in the
// header or to the defaults in ParseKvdsOptions needs a change here too.
const char kKvdsUsage[] =
    "usage: kvds [-vellum] [+sv_lan 0|1] [+maxplayers N] [+sv_password TEXT|@stdin] [+hostname NAME]\n"
    "            [+map MAP] [-game DIR] [+port N] [+ip ADDRESS] [+setmaster enable|disable]\n"
    "            [-comm FILE] [-lanport N] [-lanbroadcast ADDRESS]\n"
    "Runs a dedicated server until it is interrupted. It answers the server queries and\n"
    "the join handshake on its port; without +sv_lan 1 it announces itself to the masters\n"
    "of the comm list (orbcomm.lst of the game directory, else of tessaly). Its rules are\n"
    "the settings of game.cfg (the game directory's, else tessaly's), which the launcher's\n"
    "advanced server options write; settings named *password* are never shown.\n"
    "  +hostname=NAME     one argument: the whole NAME, even one that reads like a switch\n"
    "  +maxplayers N      1 to 32 (default 8)\n"
    "  +sv_password @stdin  read the password from the first line of standard input\n"
    "  +map MAP           a map of maps/ in the game directory or tessaly (default outpost)\n"
    "  +port N            0 to 65535, 0 for any free port; default the first free of the\n"
    "                     ten ports from the LAN base port (-lanport, $KORVANE_LAN_PORT, 27015)\n"
    "  +ip ADDRESS        the address to serve on (default all)\n"
    "Exit codes: 0 stopped, 1 the server could not start, 2 bad command line.\n";

namespace {

// A switch is '+' or '-' and a letter: "-1" is a value.
bool IsSwitch(const std::string& w) {
  // The cast is needed because isalpha is undefined for negative char values, which bytes of UTF-8
  // text can be.
  return w.size() > 1 && (w[0] == '+' || w[0] == '-') && std::isalpha(static_cast<unsigned char>(w[1]));
}

// Decides whether a switch-like word after +sv_password or +hostname is that command's value. A
// word missing from this list is taken as the password or name instead of being run as a command.
bool IsKnownCommand(const std::string& w) {
  for (const char* c : {"-vellum", "+sv_lan", "+maxplayers", "+sv_password", "+hostname", "+map", "-game", "+port",
                        "-port", "+ip", "+setmaster", "-comm", "-lanport", "-lanbroadcast", "--help", "-h"})
    if (w == c) return true;
  return false;
}

// Accepts a word only if strtol uses all of it and the number lies in lo..hi; otherwise *v is left
// alone. "27015x" stops at the x and fails, and a number too big for long is clamped to LONG_MAX,
// which the ranges used here refuse.
bool ToInt(const std::string& w, long lo, long hi, long* v) {
  if (w.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(w.c_str(), &end, 10);
  if (*end != '\0' || n < lo || n > hi) return false;
  *v = n;
  return true;
}

}  // namespace

// The flag have marks that a word has begun even if it holds no characters, so "" yields an empty
// word while a run of blanks yields none. Quotes inside a word do not end it: ab"c d"e becomes abc
// de. An unclosed quote runs to the end of the text.
std::vector<std::string> SplitCommandWords(const std::string& text) {
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (have) words.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur.push_back(c);
      have = true;
    }
  }
  if (have) words.push_back(cur);
  return words;
}

bool ParseKvdsOptions(const std::vector<std::string>& args, KvdsOptions* out, std::string* error) {
  // Arguments may arrive already split (blanks inside a word) or as one
  // text with quotes: joining with quotes around blank-holding words and
  // splitting again reads both the same way.
  // "+hostname=NAME" is one argument that is never read as switches: the
  // launcher passes every server name that way.
  constexpr std::string_view kNameArg = "+hostname=";
  std::string whole_name;
  std::string text;
  for (const auto& a : args) {
    // Taken out before the joining, so blanks, quotes and leading signs in the name never reach
    // the splitter.
    if (a.compare(0, kNameArg.size(), kNameArg) == 0) {
      whole_name = a.substr(kNameArg.size());
      continue;
    }
    // The argument a b is wrapped in quotes and comes back as one word, while an argument that
    // already holds quotes, such as +map "x", is left to be split by them. An empty argument
    // becomes "" and survives as an empty value.
    bool blank = a.empty() || (a.find_first_of(" \t") != std::string::npos && a.find('"') == std::string::npos);
    text += blank ? "\"" + a + "\" " : a + " ";
  }
  std::vector<std::string> w = SplitCommandWords(text);

  auto& s = out->server;
  // Defaults go in before the loop, so a command overwrites just its own field and the later of
  // two equal commands counts.
  s.port = kKvdsDefaultPort;
  s.game_dir = "opl";  // this edition's own game directory unless -game names another
  s.max_players = 8;
  s.hostname = "Korvane Dedicated Server";
  s.map = "outpost";
  s.type = 'd';
  s.announce = true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };

  for (size_t i = 0; i < w.size(); ++i) {
    const std::string& cmd = w[i];
    // The command's arguments: the following words up to the next switch.
    std::vector<std::string> values;
    size_t j = i + 1;
    while (j < w.size() && !IsSwitch(w[j])) values.push_back(w[j++]);
    // A password or host name may itself start with '-' or '+'; the launcher
    // always gives these commands exactly one argument.
    if ((cmd == "+sv_password" || cmd == "+hostname") && values.empty() && j < w.size() && !IsKnownCommand(w[j]))
      values.push_back(w[j++]);
    // Only the first value is used. A command without one sees an empty string, which the number
    // and address checks refuse.
    const std::string v = values.empty() ? std::string() : values[0];
    long n = 0;
    if (cmd == "--help" || cmd == "-h" || cmd == "-help" || cmd == "-?") {
      out->help = true;
    } else if (cmd == "-vellum") {
      out->vellum = true;
    } else if (cmd == "+sv_lan") {
      if (v != "0" && v != "1") return fail("bad +sv_lan value \"" + v + "\": use 0 or 1");
      s.lan = v == "1";
    } else if (cmd == "+maxplayers") {
      if (!ToInt(v, kKvdsMinPlayers, kKvdsMaxPlayers, &n))
        return fail("bad +maxplayers value \"" + v + "\": use a number from " + std::to_string(kKvdsMinPlayers) +
                    " to " + std::to_string(kKvdsMaxPlayers));
      s.max_players = static_cast<int>(n);
    } else if (cmd == "+sv_password") {
      // The marker itself is never stored as the password. Both fields are set each time, so a
      // later plain +sv_password undoes an earlier @stdin.
      out->password_from_stdin = v == "@stdin";
      s.password = out->password_from_stdin ? std::string() : v.substr(0, 127);
    } else if (cmd == "+hostname") {
      if (!v.empty()) s.hostname = v.substr(0, 63);
    } else if (cmd == "+map") {
      if (!eng::PlainMapName(v)) return fail("bad +map value \"" + v + "\": use a map name such as outpost");
      s.map = v;
    } else if (cmd == "-game") {
      // The dot is refused on top of the map name rule, which rules out directory names such as
      // "..".
      if (!eng::PlainMapName(v) || v.find('.') != std::string::npos || v.size() > 63)
        return fail("bad -game value \"" + v + "\": use a game directory name such as opl");
      s.game_dir = v;
    } else if (cmd == "+port" || cmd == "-port") {
      if (!ToInt(v, 0, 65535, &n))
        return fail("bad " + cmd + " value \"" + v + "\": use a number from 0 to 65535 (0: any free port)");
      s.port = static_cast<uint16_t>(n);
      // Makes the caller try this one port instead of ten in a row.
      out->port_given = true;
    } else if (cmd == "+ip") {
      in_addr a{};
      // The parsed address is thrown away: the call is a syntax check, and the text is what gets
      // stored.
      if (inet_pton(AF_INET, v.c_str(), &a) != 1) return fail("bad +ip address \"" + v + "\": use a dotted IPv4 address");
      s.bind_ip = v;
    } else if (cmd == "+setmaster") {
      if (v != "enable" && v != "disable") return fail("bad +setmaster value \"" + v + "\": use enable or disable");
      s.announce = v == "enable";
    } else if (cmd == "-comm") {
      if (v.empty()) return fail("-comm needs a file name");
      out->comm_file = v;
    } else if (cmd == "-lanport") {
      // The upper bound leaves room for ten ports in a row: starting at 65526, the last is 65535.
      if (!ToInt(v, 1, 65535 - 9, &n)) return fail("bad -lanport value \"" + v + "\": use a number from 1 to 65526");
      out->lan_port = v;
    } else if (cmd == "-lanbroadcast") {
      in_addr a{};
      if (inet_pton(AF_INET, v.c_str(), &a) != 1)
        return fail("bad -lanbroadcast address \"" + v + "\": use a dotted IPv4 address");
      s.lan_broadcast = v;
    } else {
      out->ignored.push_back(cmd);
    }
    // The loop's ++i then lands on j, the next command.
    i = j - 1;
  }
  // Applied after the loop, so this form wins over a separate +hostname wherever the two stand. An
  // empty NAME changes nothing.
  if (!whole_name.empty()) s.hostname = whole_name.substr(0, 63);
  return true;
}

}  // namespace kv
