#include "kvds_options.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace kv {

namespace {

bool IsSwitch(const std::string& w) { return !w.empty() && (w[0] == '+' || w[0] == '-'); }

bool IsKnownCommand(const std::string& w) {
  for (const char* c : {"-vellum", "+sv_lan", "+maxplayers", "+sv_password", "+hostname", "+map", "-game", "+port",
                        "-port", "+ip"})
    if (w == c) return true;
  return false;
}

bool ToInt(const std::string& w, long lo, long hi, long* v) {
  if (w.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(w.c_str(), &end, 10);
  if (*end != '\0' || n < lo || n > hi) return false;
  *v = n;
  return true;
}

}  // namespace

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
  std::string text;
  for (const auto& a : args) {
    bool blank = a.empty() || (a.find_first_of(" \t") != std::string::npos && a.find('"') == std::string::npos);
    text += blank ? "\"" + a + "\" " : a + " ";
  }
  std::vector<std::string> w = SplitCommandWords(text);

  auto& s = out->server;
  s.port = kKvdsDefaultPort;
  s.dir = "opl";  // this edition's own game directory unless -game names another
  s.max_players = 8;
  s.name = "Korvane Dedicated Server";
  s.map = "harbor";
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
    const std::string v = values.empty() ? std::string() : values[0];
    long n = 0;
    if (cmd == "-vellum") {
      // Content comes from plain files here.
    } else if (cmd == "+sv_lan") {
      out->lan = v == "1";
    } else if (cmd == "+maxplayers") {
      if (!ToInt(v, 1, 255, &n)) return fail("bad +maxplayers value \"" + v + "\"");
      s.max_players = static_cast<int>(n);
    } else if (cmd == "+sv_password") {
      s.password = !v.empty();
    } else if (cmd == "+hostname") {
      if (!v.empty()) s.name = v;
    } else if (cmd == "+map") {
      if (!v.empty()) s.map = v;
    } else if (cmd == "-game") {
      if (!v.empty()) s.dir = v.substr(0, 63);
    } else if (cmd == "+port" || cmd == "-port") {
      if (!ToInt(v, 0, 65535, &n)) return fail("bad port \"" + v + "\"");
      s.port = static_cast<uint16_t>(n);
      out->port_given = true;
    } else if (cmd == "+ip") {
      in_addr a{};
      if (inet_pton(AF_INET, v.c_str(), &a) != 1) return fail("bad +ip address \"" + v + "\"");
      out->bind_address = v;
    } else {
      out->ignored.push_back(cmd);
    }
    i = j - 1;
  }
  s.type = 'd';
  return true;
}

}  // namespace kv
