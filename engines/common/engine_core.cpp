/*
 * Implements the functions a launcher calls through the table that KV_GetEngineAPI fills, working
 * on one shared Core reached through C(). Console text is the hub: bound keys, typed lines,
 * launcher calls and the command line only queue text, and Frame runs it, polls the client, acts
 * on the flags that commands and keys have set, and then draws. Initialise registers the built-in
 * commands before it queues the config file and the command line, so their effects appear with the
 * first Frame. Shutdown ends the game and the server before it deletes the Core. Nothing here
 * locks, so calls must not overlap between threads.
 */
#include "engine_core.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "game_files.h"
#include "game_protocol.h"
#include "listen_server.h"
#include "mods/mod_registry.h"

namespace kv::eng {

namespace {

// All the state of the engine, so that deleting one object resets everything. The interface
// functions and the console commands both read and write it, and most hand-overs between them are
// plain flags that Frame picks up.
struct Core {
  std::unique_ptr<Renderer> renderer;
  // Owned by the launcher and kept as a bare pointer from Initialise on. Frame uses it again and
  // again, so it must outlive the engine. It may be null.
  EngineServices* services = nullptr;
  SDL_Window** window = nullptr;
  Console console;
  Client client;
  ListenServer server;
  bool announce = false;  // setmaster enable
  std::string command_line;
  std::string game_dir = "tessaly";
  // The console drawn over the screen and its command line.
  bool console_open = false;
  std::string input;
  std::vector<std::string> history;
  // Position in history that the arrow keys move. A value equal to history.size() means a fresh
  // line, not a recalled one.
  size_t history_at = 0;
  // How many of the newest console lines are skipped when drawing; 0 shows the latest output.
  int scroll = 0;
  // Key number to command text. It is ordered by number, which decides what KeyFor finds when
  // several keys run the same command.
  std::map<int, std::string> binds;
  std::map<std::string, std::string> userinfo;
  VideoDescription video{};
  int state = 0;
  bool initialised = false, hidden = false, starting = false, suspended = false;
  // Requests set by commands or keys and consumed in Frame: quit ends the engine, quit_asked makes
  // the launcher ask the player, and escape goes to the menu.
  bool escape = false, quit = false, quit_asked = false;
  int mouse = 0;
  // Which keys are held. KeyEvent masks its key to 0..255 before indexing, so the size must stay
  // 256.
  bool keys[256] = {};
  uint32_t frames = 0;
  int shots = 0;      // +attack presses in this game
  bool show_scores = false;  // +showscores held
  double local_started = 0;  // when the local game began
  // Compared with the text of the current screen so that the log gets a line only when something
  // visible has changed.
  std::string shown;  // the text of the last screen drawn
};

// Null before the first C() and again after Shutdown. Code that must not bring a Core to life
// tests this pointer instead of calling C().
Core* g_core = nullptr;
// Whatever is left when the module is unloaded without Shutdown.
struct Cleanup {
  // Also catches a Core made after Shutdown: UnloadNotice prints through C(), which builds a new
  // one if none is there.
  ~Cleanup() { delete g_core; }
} g_cleanup;

// The renderer exists from the first call: video starts before Initialise.
Core& C() {
  // Creation on demand means that any call through C() after Shutdown starts over with a fresh
  // Core, with no commands registered and the default game directory.
  if (!g_core) {
    g_core = new Core;
    g_core->renderer.reset(CreateRenderer());
  }
  return *g_core;
}

// Seconds on a steady clock, so timeouts and play times don't jump when the system time is
// changed. The starting point is arbitrary; only differences between two values mean anything.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Names the engine accepts for maps, saves and game directories.
bool PlainName(const std::string& s) {
  // Refusing a leading dot rules out "." and "..", and the slash is not among the accepted
  // characters below, so the name stays a single path component when it is joined to a directory.
  if (s.empty() || s.size() > 64 || s[0] == '.') return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// A relative path inside the game directory, with no way out of it.
bool SafeRelativePath(const std::string& s) {
  if (s.empty() || s.size() > 128 || s[0] == '/' || s.find('\\') != std::string::npos ||
      s.find(':') != std::string::npos)
    return false;
  // Checks the path piece by piece: "cfg/video.cfg" passes, while "cfg/../x" fails on ".." and
  // "cfg//x" on the empty piece. A dot inside a longer name is fine.
  std::stringstream parts(s);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

void Print(const std::string& text) { C().console.Print(text); }

// Every name the launcher's key list gives (and so every key its controls
// dialog can bind), at the number of its slot there.
const std::map<std::string, int>& KeyNames() {
  static const std::map<std::string, int> kNames = [] {
    std::map<std::string, int> n = {
        {"TAB", 9}, {"ENTER", 13}, {"ESCAPE", 27}, {"SPACE", 32}, {"BACKSPACE", 127}, {"UPARROW", 128},
        {"DOWNARROW", 129}, {"LEFTARROW", 130}, {"RIGHTARROW", 131}, {"ALT", 132}, {"CTRL", 133}, {"SHIFT", 134},
        {"INS", 147}, {"DEL", 148}, {"PGDN", 149}, {"PGUP", 150}, {"HOME", 151}, {"END", 152},
        {"KP_HOME", 160}, {"KP_UPARROW", 161}, {"KP_PGUP", 162}, {"KP_LEFTARROW", 163}, {"KP_5", 164},
        {"KP_RIGHTARROW", 165}, {"KP_END", 166}, {"KP_DOWNARROW", 167}, {"KP_PGDN", 168}, {"KP_ENTER", 169},
        {"KP_INS", 170}, {"KP_DEL", 171}, {"KP_SLASH", 172}, {"KP_MINUS", 173}, {"KP_PLUS", 174},
        {"CAPSLOCK", 175}, {"MWHEELDOWN", 239}, {"MWHEELUP", 240}, {"PAUSE", 255}};
    // The numbered keys fill runs of slots: F1 to F12 are 135 to 146, MOUSE1 to MOUSE5 are 200 to
    // 204, JOY1 to JOY4 are 207 to 210, and AUX5 to AUX32 follow at 211 to 238. MouseButtons
    // relies on MOUSE1 being 200.
    for (int i = 1; i <= 12; ++i) n["F" + std::to_string(i)] = 134 + i;
    for (int i = 1; i <= 5; ++i) n["MOUSE" + std::to_string(i)] = 199 + i;
    for (int i = 1; i <= 4; ++i) n["JOY" + std::to_string(i)] = 206 + i;
    for (int i = 5; i <= 32; ++i) n["AUX" + std::to_string(i)] = 206 + i;
    return n;
  }();
  return kNames;
}

// A single character is its own key, in lower case, so "A" and "a" both give 97. Longer names are
// looked up without regard to case. Returns -1 for an unknown or empty name, which bind must test
// before using the number.
int KeyByName(const std::string& name) {
  const auto& kNames = KeyNames();
  if (name.size() == 1) return std::tolower(static_cast<unsigned char>(name[0]));
  std::string upper;
  for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
  auto it = kNames.find(upper);
  return it == kNames.end() ? -1 : it->second;
}

// The name a key is bound by, as the key list spells it.
std::string KeyName(int key) {
  // The name table goes first because some named keys, such as SPACE at 32, have no readable
  // character. Other printable keys are given as capitals, which KeyByName turns back into the
  // same number. A key with neither gives "".
  for (const auto& [name, number] : KeyNames())
    if (number == key) return name;
  if (key > 32 && key < 127) return std::string(1, char(std::toupper(key)));
  return {};
}

// The first key bound to `command`, "" when none is.
std::string KeyFor(const std::string& command) {
  // Walks the bindings in order of key number, so of two keys with the same command the lower
  // number wins. The whole bound text must match, apart from case.
  for (const auto& [key, bound] : C().binds)
    if (strcasecmp(bound.c_str(), command.c_str()) == 0) return KeyName(key);
  return {};
}

// Puts the name into the path unchecked; callers must have passed it through PlainName first.
std::string SavePath(const std::string& name) { return WriteDir(C().game_dir) + "/save/" + name + ".sav"; }

// LAN settings come from the launcher's switches, else the environment.
std::string LanSetting(const char* option, const char* variable) {
  std::string v = SwitchValue(C().command_line, option);
  if (v.empty())
    if (const char* env = std::getenv(variable)) v = env;
  return v;
}

// The port must be a whole number from 1 to 65526, which leaves nine higher port numbers above it.
// Anything else, such as "", "27015x" or 65530, falls back to 27015.
uint16_t LanBasePort() {
  const std::string v = LanSetting("-lanport", "KORVANE_LAN_PORT");
  char* end = nullptr;
  long port = std::strtol(v.c_str(), &end, 10);
  return !v.empty() && *end == '\0' && port > 0 && port <= 65535 - 9 ? uint16_t(port) : uint16_t(27015);
}

// A file given with -comm wins. Otherwise "-vellum" anywhere in the command line, even as part of
// a longer word, picks the other list.
std::string CommListName() {
  std::string file = SwitchValue(C().command_line, "-comm");
  if (file.empty()) file = C().command_line.find("-vellum") != std::string::npos ? "vellumcomm.lst" : "orbcomm.lst";
  return file;
}

void PrintServerEvents() {
  for (const auto& line : C().server.TakeEvents()) Print(line + "\n");
}

// Does nothing when no server runs, so callers use it without checking first.
void StopServer(const std::string& reason) {
  if (!C().server.running()) return;
  C().server.Stop(reason);
  Print("Server stopped\n");
}

// A game of more than one player is a listen server others can join.
bool StartServer(const std::string& map, int max_players) {
  Core& c = C();
  // Gathers the settings from console variables, the command line and the settings file. A field
  // that is not assigned here keeps the default of HostSettings, as bind_ip does when "ip" is
  // unset or empty.
  HostSettings s;
  s.map = map;
  s.game_dir = c.game_dir;
  s.max_players = max_players;
  s.hostname = c.console.Var("hostname");
  if (s.hostname.empty()) s.hostname = "Korvane Server";
  s.password = c.console.Var("sv_password");
  // The word "none" in any case means no password, here as in the connect command.
  if (strcasecmp(s.password.c_str(), "none") == 0) s.password.clear();
  s.type = 'l';
  s.lan = std::atoi(c.console.Var("sv_lan").c_str()) != 0;
  s.announce = c.announce;
  s.local_player = CleanPeerText(c.console.Var("name"), 31);
  if (s.local_player.empty()) s.local_player = "Player";
  const std::string* ip = c.console.FindVar("ip");
  if (ip && !ip->empty()) s.bind_ip = *ip;
  // A "port" variable asks for exactly that port: one try, and an error if the text is not a whole
  // number from 0 to 65535. Without the variable the base LAN port is used with the default number
  // of tries. FindVar is used rather than Var because it tells an unset variable from an empty
  // one.
  if (const std::string* port = c.console.FindVar("port")) {
    char* end = nullptr;
    long p = std::strtol(port->c_str(), &end, 10);
    if (port->empty() || *end || p < 0 || p > 65535) {
      Print("Couldn't start the server: bad port \"" + *port + "\"\n");
      return false;
    }
    s.port = uint16_t(p);
    s.port_tries = 1;
  } else {
    s.port = LanBasePort();
  }
  s.lan_broadcast = LanSetting("-lanbroadcast", "KORVANE_LAN_BROADCAST");
  double interval = std::atof(c.console.Var("sv_heartbeat").c_str());
  if (interval > 0) s.heartbeat_interval = interval;
  // The master list is read only for a server that is to be announced and is not a LAN game. If no
  // list is found, the server still starts and the player is told.
  if (s.announce && !s.lan) {
    std::string where;
    s.masters = LoadCommListMasters(".", c.game_dir, CommListName(), &where);
    if (where.empty()) Print("No comm list " + CommListName() + ": the server is not announced\n");
  }
  // The options the create-server dialog wrote are the server's rules.
  std::string settings_file;
  s.rules = LoadServerSettings(".", c.game_dir, &settings_file);
  if (!settings_file.empty()) Print("Server settings from " + settings_file + "\n");
  std::string error;
  // On failure the reason goes to the client as well, so that the idle screen shows it as its
  // notice, not just the console.
  if (!c.server.Start(s, &error)) {
    c.client.Fail("Couldn't start the server: " + error);
    Print(c.client.notice() + "\n");
    return false;
  }
  Print("Server \"" + s.hostname + "\" on " + map + ", port " + std::to_string(c.server.port()) + ", " +
        std::to_string(s.max_players) + " players" + (s.lan ? ", LAN game" : s.announce ? ", announced" : "") + "\n");
  PrintServerEvents();
  return true;
}

void RegisterBuiltins() {
  // Sets the defaults first, so that queued text from the config file and the command line can
  // override them later. "password", "ip" and "port" get no default on purpose of the lookups
  // above: being unset has its own meaning there. The handlers capture nothing and fetch the Core
  // on each call.
  Console& con = C().console;
  con.SetVar("name", "Player");
  con.SetVar("maxplayers", "1");
  con.SetVar("cl_timeout", "4");
  con.SetVar("hostname", "Korvane Server");
  con.SetVar("sv_password", "");
  con.SetVar("sv_lan", "0");
  // Frame treats "0" in these three as no text, so this default shows nothing.
  con.SetVar("scr_connectmsg", "0");
  con.SetVar("scr_connectmsg1", "0");
  con.SetVar("scr_connectmsg2", "0");
  // The launcher's music follows these every frame.
  con.SetVar("bgmvolume", "1");
  con.SetVar("MP3Volume", "0.8");
  con.Register("name", [](const Args& a) {
    if (a.size() < 2) {
      Print("\"name\" is \"" + C().console.Var("name") + "\"\n");
      return;
    }
    C().console.SetVar("name", a[1]);
    C().userinfo["name"] = a[1];
  });
  // Leaves any hosted game before joining another. The launcher's "password" variable is sent
  // along, and the client's notice explains a failed start.
  con.Register("connect", [](const Args& a) {
    if (a.size() < 2) {
      Print("usage: connect <server>\n");
      return;
    }
    Core& c = C();
    StopServer("Server shut down.");
    double timeout = std::atof(c.console.Var("cl_timeout").c_str());
    std::string password = c.console.Var("password");
    if (strcasecmp(password.c_str(), "none") == 0) password.clear();
    if (c.client.Connect(a[1], c.console.Var("name"), password, Now(), timeout))
      Print("Connecting to " + a[1] + "...\n");
    else
      Print(c.client.notice() + "\n");
  });
  con.Register("disconnect", [](const Args&) {
    C().client.Disconnect();
    StopServer("Server shut down.");
    Print("Disconnected\n");
  });
  // Checks the name and the map file before anything new begins. A missing map still ends the
  // current game, and the client then holds the reason for the idle screen.
  con.Register("map", [](const Args& a) {
    Core& c = C();
    if (a.size() < 2 || !PlainMapName(a[1])) {
      Print("usage: map <name>\n");
      return;
    }
    if (!MapExists(".", c.game_dir, a[1])) {
      c.client.Disconnect();
      StopServer("Server shut down.");
      c.client.Fail("Map " + a[1] + " not found.");
      Print("Map " + a[1] + " not found: no maps/" + a[1] + ".bsp in " + c.game_dir + " or tessaly\n");
      return;
    }
    // Text that is not a number reads as 0 and is raised to 1, and 100 is lowered to 32. Above 1 a
    // listen server is needed, and if it can't start, the local game is not started either.
    int max = std::clamp(std::atoi(c.console.Var("maxplayers").c_str()), 1, 32);
    c.client.Disconnect();
    if (max > 1) {
      if (!StartServer(a[1], max)) return;
    } else {
      StopServer("Server shut down.");
    }
    c.client.StartMap(a[1], max);
    c.local_started = Now();
    Print((max > 1 ? "Listen server game on " : "Local game on ") + a[1] + "\n");
  });
  con.Register("setmaster", [](const Args& a) {
    if (a.size() < 2 || (a[1] != "enable" && a[1] != "disable")) {
      Print(std::string("usage: setmaster enable|disable (now ") + (C().announce ? "enabled" : "disabled") + ")\n");
      return;
    }
    C().announce = a[1] == "enable";
  });
  con.Register("status", [](const Args&) {
    Core& c = C();
    if (c.server.running()) {
      Print("server: " + c.server.InfoString() + " port " + std::to_string(c.server.port()) + "\n");
      for (const auto& p : c.server.Players()) Print("  " + p.name + "  " + std::to_string(int(p.seconds)) + " s\n");
      for (const auto& m : c.server.AcknowledgingMasters()) Print("  listed on master " + m + "\n");
    } else if (c.client.remote()) {
      Print("connected to " + c.client.hostname() + ", map " + c.client.map() + "\n");
    } else {
      Print("not connected\n");
    }
  });
  con.Register("toggleconsole", [](const Args&) { C().console_open = !C().console_open; });
  // Only sets flags, apart from leaving the game. Frame runs the console before it looks at the
  // flags, so the request is answered in the same frame.
  con.Register("quit", [](const Args& a) {
    // The window's close box: the launcher asks the player (result 4).
    if (a.size() > 1 && a[1] == "prompt") {
      C().quit_asked = true;
      return;
    }
    C().client.Disconnect();
    StopServer("Server shut down.");
    C().quit = true;
  });
  con.Register("exec", [](const Args& a) {
    if (a.size() < 2 || !SafeRelativePath(a[1])) {
      Print("usage: exec <file in the game directory>\n");
      return;
    }
    std::ifstream in;
    // The writable directory comes first, so a file the player's settings were saved to hides one
    // of the same name in the game directory.
    for (const std::string& dir : {WriteDir(C().game_dir), C().game_dir}) {
      in.open(dir + "/" + a[1], std::ios::binary);
      if (in) break;
      in.clear();
    }
    if (!in) {
      Print("couldn't exec " + a[1] + "\n");
      return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || size_t(size) > Console::kMaxFileBytes) {
      Print("couldn't exec " + a[1] + ": the file is too large\n");
      return;
    }
    std::string text(size_t(size), '\0');
    in.read(text.data(), size);
    // Keeps only the bytes that were really read, in case the file got shorter after its size was
    // taken.
    text.resize(size_t(in.gcount()));
    Print("execing " + a[1] + "\n");
    // Runs the file at once instead of queueing it. Text queued behind an exec, such as the
    // command line after config.cfg, therefore comes after the file's own commands and can
    // override them.
    C().console.Run(text, 1);
  });
  con.Register("unbindall", [](const Args&) { C().binds.clear(); });
  // With only a key it shows the binding; with more words it joins them with single blanks and
  // replaces what was bound. "bind f say hi" binds "say hi" to key 102.
  con.Register("bind", [](const Args& a) {
    if (a.size() < 2) {
      Print("usage: bind <key> [command]\n");
      return;
    }
    int key = KeyByName(a[1]);
    if (key < 0) {
      Print("\"" + a[1] + "\" isn't a valid key\n");
      return;
    }
    if (a.size() == 2) {
      auto it = C().binds.find(key);
      Print("\"" + a[1] + "\" = \"" + (it == C().binds.end() ? "" : it->second) + "\"\n");
      return;
    }
    std::string command;
    for (size_t i = 2; i < a.size(); ++i) command += (i > 2 ? " " : "") + a[i];
    C().binds[key] = command;
  });
  con.Register("setinfo", [](const Args& a) {
    if (a.size() < 3) {
      for (const auto& [k, v] : C().userinfo) Print(k + " " + v + "\n");
      return;
    }
    if (a[1].find('\\') != std::string::npos || a[2].find('\\') != std::string::npos) {
      Print("Can't use keys or values with a \\\n");
      return;
    }
    C().userinfo[a[1]] = a[2];
  });
  con.Register("echo", [](const Args& a) {
    std::string line;
    for (size_t i = 1; i < a.size(); ++i) line += (i > 1 ? " " : "") + a[i];
    Print(line + "\n");
  });
  con.Register("togglemenu", [](const Args&) { C().escape = true; });
  // The demo's one action: the launcher binds Fire to it.
  con.Register("+attack", [](const Args&) { ++C().shots; });
  con.Register("-attack", [](const Args&) {});
  // The two halves of a held key: KeyEvent queues the "+" form on press and the "-" form on
  // release. The client is told both times, since the list of a joined server's players is needed
  // only while the board shows.
  con.Register("+showscores", [](const Args&) {
    C().show_scores = true;
    C().client.WantPlayers(true, Now());
  });
  con.Register("-showscores", [](const Args&) {
    C().show_scores = false;
    C().client.WantPlayers(false, Now());
  });
  // The launcher hides the console once a join has worked.
  con.Register("hideconsole", [](const Args&) { C().console_open = false; });
  con.Register("gg", [](const Args& a) { Print("gamegauge " + (a.size() > 1 ? a[1] : std::string()) + "\n"); });
}

// "+word args" of the command line become console commands.
void QueueCommandLine(const std::string& line) {
  // Kept whole because LanSetting and CommListName look up their switches in it later.
  C().command_line = line;
  // The game directory has to be settled first, as the config file below is looked for in it. The
  // last valid -game wins, and a name PlainName refuses is ignored.
  Args words = Tokenize(line);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-game" && PlainName(words[i + 1])) C().game_dir = words[i + 1];
  // The player's settings (name, bindings, user information) come from the
  // game's config file, as the launcher wrote it; the command line's words
  // run after it and win.
  if (std::ifstream(WriteDir(C().game_dir) + "/config.cfg") || std::ifstream(C().game_dir + "/config.cfg"))
    C().console.Queue("exec config.cfg\n");
  std::string command;
  // A "+word" opens a command, plain words extend it, and the next "+" or "-" word closes it. From
  // "-game foo +map dust +name Bob" come "map dust" and "name Bob"; "foo" belongs to no command
  // and is dropped. A lone "+" or "-" counts as a plain word.
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    bool starts = w.size() > 1 && w[0] == '+';
    if (starts || (w.size() > 1 && w[0] == '-')) {
      if (!command.empty()) C().console.Queue(command + "\n");
      command = starts ? w.substr(1) : std::string();
    } else if (!command.empty()) {
      command += " " + w;
    }
    if (w == "-console" || w == "-toconsole") C().console_open = true;
  }
  // The last command has no following switch to close it, so it is queued here.
  if (!command.empty()) C().console.Queue(command + "\n");
}

// The scoreboard of the game in front: a listen server's own list, the
// joined server's answer, or the player alone in a local game.
Scoreboard GameBoard() {
  Core& c = C();
  const double now = Now();
  std::vector<ReplyPlayer> players;
  // Index of the player's own entry. It stays 0 for a listen server and a local game; only a
  // joined server's answer changes it.
  int own = 0;
  std::string where, note;
  bool listed = true;
  if (c.server.running()) {
    players = c.server.Players();
    for (auto& p : players) p.name = CleanPeerText(p.name, 31);
    where = CleanPeerText(c.console.Var("hostname"), 63);
  } else if (c.client.remote()) {
    Client::PlayerList list = c.client.players(now);
    players = std::move(list.players);
    own = list.own;
    listed = list.listed;
    where = c.client.hostname();
    if (list.silent)
      note = list.listed ? "No answer from the server: the list is from before" : "No answer from the server";
    else if (!list.listed)
      note = "Asking the server for its players...";
  } else {
    // A local game has no list to ask for, so one entry is made up: the player's cleaned name, a
    // score of 0 and the time since the map command ran.
    std::string name = CleanPeerText(c.console.Var("name"), 31);
    players.push_back({name.empty() ? std::string("Player") : name, 0, float(now - c.local_started)});
  }
  Scoreboard board = BuildScoreboard(players, own);
  const size_t count = players.size();
  board.heading = where.empty() ? std::string("Players") : where;
  // No count before the server has given one.
  if (listed) board.heading += "   " + std::to_string(count) + (count == 1 ? " player" : " players");
  // Says so when the list is empty, unless a note about a silent or pending answer is already
  // there.
  if (note.empty() && count == 0) note = "The server lists no players";
  board.note = note;
  return board;
}

// One scoreboard row as text, for the screen line in the log.
std::string ScoreRowText(const ScoreRow& r) {
  return std::to_string(r.rank) + ". " + r.name + "  " + std::to_string(r.frags) + "  " + PlayTime(r.seconds) +
         (r.own ? "  (you)" : "");
}

// --- interface entries --------------------------------------------------------

void ExecuteCommand(const char* text) {
  // Queued as given, with no newline added, and run by the next Frame rather than inside this
  // call.
  if (text) C().console.Queue(text);
}
void RegisterCommand(const char* name, CommandHandler handler) {
  if (name && handler) C().console.RegisterExternal(name, handler);
}
int CommandArgCount() { return int(C().console.CurrentArgs().size()); }
// An index out of range gives "", not null. The pointer leads into the console's own words, so a
// handler must copy the text if it needs it after its command has ended.
const char* CommandArg(int i) {
  const Args& a = C().console.CurrentArgs();
  return i >= 0 && size_t(i) < a.size() ? a[size_t(i)].c_str() : "";
}
void VPrint(const char* format, va_list ap) {
  // Longer messages are cut to 2047 characters, which also loses a newline at their end.
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format, ap);
  Print(buffer);
}
void ConsolePrint(const char* format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  VPrint(format, ap);
  va_end(ap);
}
// Silent unless the log file is open; otherwise the text takes the same way as ConsolePrint.
void ConsoleDebugPrint(const char* format, ...) {
  if (!format || !C().console.logging()) return;
  va_list ap;
  va_start(ap, format);
  VPrint(format, ap);
  va_end(ap);
}
void SetVariableText(const char* name, const char* text) {
  if (name && text) C().console.SetVar(name, text);
}
void SetVariableNumber(const char* name, float value) {
  if (!name) return;
  char buffer[64];
  // Six significant digits: 0.5 becomes "0.5" and 1234567 becomes "1.23457e+06", which
  // VariableNumber reads back as 1234570.
  std::snprintf(buffer, sizeof buffer, "%g", double(value));
  C().console.SetVar(name, buffer);
}
// Drops the fraction, so "0.8" gives 0; VariableText has the full value.
int32_t VariableNumber(const char* name) {
  return name ? int32_t(std::atof(C().console.Var(name).c_str())) : 0;
}
// Gives "" for an unset variable. The pointer is into the stored value, so it must not be kept
// across a change of that variable.
const char* VariableText(const char* name) {
  if (!name) return "";
  const std::string* v = C().console.FindVar(name);
  return v ? v->c_str() : "";
}
void ResumeNotice() {}
// Returns 0 and leaves the record untouched until Initialise has succeeded.
int QueryClientStatus(ClientStatus* record, int) {
  if (!record || !C().initialised) return 0;
  *record = C().client.status();
  return 1;
}
void SetHidden(int hidden) { C().hidden = hidden != 0; }
void SetEngineState(int state) { C().state = state; }
void ConnectNotice(int number) { ConsoleDebugPrint("connect notice %d\n", number); }
int IsSuspended() { return C().suspended ? 1 : 0; }

// One turn of the engine. The return value is the state the launcher should go to, and *result,
// when given, is 0 or the code 4 for a quit that needs the player's answer. Console, music and
// network run in every state; only the drawing depends on being in front.
int Frame(float, int state, int* result) {
  Core& c = C();
  if (result) *result = 0;
  c.state = state;
  ++c.frames;
  // Has to come first: the commands set the flags, the variables and the client state that the
  // rest of this function reads.
  c.console.Execute();
  if (c.services && c.services->MusicUpdate) c.services->MusicUpdate();
  PrintServerEvents();
  std::string news = c.client.Poll(Now());
  if (!news.empty()) Print(news);
  if (c.quit) return kStateQuit;
  if (c.quit_asked) {
    c.quit_asked = false;
    if (result) *result = 4;
    // When the engine is not in front, the state is left alone, but the launcher still gets the 4.
    if (state == kStateFront || state == kStateJustFront) return kStateBehind;
  }
  // Cleared in any state, so an old request can't send the player to the menu once the engine is
  // back in front.
  if (c.escape) {
    c.escape = false;
    if (state == kStateFront) return kStateBehind;
  }
  if (state == kStateFront && !c.hidden && c.renderer) {
    Screen s;
    s.frame = c.frames;
    const ClientStatus& st = c.client.status();
    // The launcher's connect texts are shown from its first request (a
    // master asked for the list, with no connection yet) to the game.
    std::string connect[3] = {c.console.Var("scr_connectmsg"), c.console.Var("scr_connectmsg1"),
                              c.console.Var("scr_connectmsg2")};
    bool have_connect = false;
    for (auto& l : connect) {
      if (l == "0") l.clear();
      have_connect = have_connect || !l.empty();
    }
    const bool joining = st.connection_state == kConnConnecting || st.connection_state == kConnConnected ||
                         st.connection_state == kConnLoading;
    // Chooses the screen by priority: connecting texts or a join in progress, then a running game,
    // then the idle screen with the client's notice. A leftover connect text therefore covers the
    // game until it is cleared or set to "0".
    if (have_connect || joining) {
      s.kind = Screen::kLoading;
      for (int i = 0; i < 3; ++i) s.lines[i] = connect[i];
      if (s.lines[0].empty()) s.lines[0] = st.message;
    } else if (st.connection_state == kConnInGame) {
      s.kind = Screen::kGame;
      s.title = c.client.map();
      if (c.server.running())
        s.lines[0] = "Hosting \"" + c.console.Var("hostname") + "\" on port " + std::to_string(c.server.port());
      else if (c.client.remote())
        s.lines[0] = c.client.hostname() + "  (" + c.client.address() + ")";
      // Negative means there is no measurement yet, and a dash is shown for it.
      const double ping = c.client.ping_ms();
      char ping_text[32];
      std::snprintf(ping_text, sizeof ping_text, "%.1f ms", ping);
      s.lines[1] = "Map " + c.client.map() + "   Slots " + std::to_string(st.max_players) +
                   (c.client.remote() ? "   Ping " + (ping < 0 ? std::string("-") : std::string(ping_text)) : "") +
                   "   Shots " + std::to_string(c.shots);
      const std::string scores_key = KeyFor("+showscores");
      s.lines[2] = "Escape: menu   ~: console   " + (scores_key.empty() ? std::string() : scores_key + ": scores   ") +
                   "Korvane demo engine: no world is drawn";
      if (c.show_scores) {
        s.scores = true;
        s.board = GameBoard();
      }
    } else {
      s.notice = c.client.notice();
    }
    // Describes the screen as one line for the log. The frame number is left out, since it would
    // make each frame look like a change.
    std::string text = s.kind == Screen::kLoading ? "loading" : s.kind == Screen::kGame ? "game" : "idle";
    for (const auto& l : s.lines) text += " | " + l;
    if (s.scores) {
      text += " | scores: " + s.board.heading;
      for (const auto& r : s.board.rows) text += " | " + ScoreRowText(r);
      if (s.board.more) text += " | ... and " + std::to_string(s.board.more) + " more";
      if (!s.board.note.empty()) text += " | " + s.board.note;
    }
    if (!s.notice.empty()) text += " | " + s.notice;
    if (text != c.shown) {
      c.shown = text;
      c.console.LogOnly("screen: " + text + "\n");
    }
    if (c.console_open) {
      s.console = true;
      const auto& lines = c.console.lines();
      // Shows at most 40 lines, ending `scroll` lines before the newest. With 100 lines and a
      // scroll of 8, end is 92 and begin is 52. If the output has shrunk below the scroll, end is
      // 0 and no lines are copied.
      size_t end = lines.size() > size_t(c.scroll) ? lines.size() - size_t(c.scroll) : 0;
      size_t begin = end > 40 ? end - 40 : 0;
      s.console_lines.assign(lines.begin() + long(begin), lines.begin() + long(end));
      s.input = c.input;
    }
    c.renderer->Draw(s, c.services);
  }
  // The just-in-front state lasts for one frame, after which normal front frames begin.
  return state == kStateJustFront ? kStateFront : state;
}

// The game and the server end while the console and the renderer still exist, as stopping prints.
// Printing goes through C(), so a Core is there for the lines below even if the engine was never
// started, and it is deleted with the rest.
void Shutdown() {
  if (g_core) {
    g_core->client.Disconnect();
    StopServer("Server shut down.");
  }
  Print("Engine shut down\n");
  if (g_core && g_core->renderer) g_core->renderer->HardwareShutdown();
  delete g_core;
  g_core = nullptr;
}

int Initialise(const char* command_line, void*, intptr_t, EngineServices* services, void** window, int) {
  Core& c = C();
  // A renderer that refuses ends the start before any command is registered or any service is
  // stored.
  if (!c.renderer->AllowInitialise()) return 0;
  c.services = services;
  c.window = reinterpret_cast<SDL_Window**>(window);
  std::string line = command_line ? command_line : "";
  RegisterBuiltins();
  QueueCommandLine(line);
  if (line.find("-condebug") != std::string::npos) {
    // Must follow QueueCommandLine, which picks the game directory the log is written to.
    const std::string dir = WriteDir(c.game_dir);
    mkdir(dir.c_str(), 0755);
    c.console.OpenLog(dir + "/console.log");
    Print("command line: " + MaskedLine(line) + "\n");
  }
  // Both the services table and each of its entries may be null, so each is tested before the
  // call.
  if (services && services->RegisterCdCommand) services->RegisterCdCommand();
  // The mod record is walked here directly; its layout is shared with the launcher.
  if (services && services->FindMod) {
    if (const ModRecord* mod = services->FindMod(c.game_dir.c_str())) {
      for (const ModPair* p = mod->pairs; p; p = p->next)
        if (p->key && p->value && std::strcmp(p->key, "game") == 0) {
          Print(std::string("Game: ") + p->value + "\n");
          break;
        }
    }
  }
  Print(std::string("Engine initialised (") + c.renderer->name() + ")\n");
  c.initialised = true;
  return 1;
}

void CaptureMouse() {}
void ResetInput() { C().mouse = 0; }
void ReleaseMouse() {}
void KeyEvent(int key, int down);

// Buttons are keys MOUSE1 to MOUSE5 (bits 1 left, 2 right, 4 middle, 8 and
// 16 the extra ones): a change of a bit presses or releases its key, so
// what the player bound to them runs.
void MouseButtons(int bits) {
  // XOR leaves just the buttons that changed. Going from 1 to 3 gives 2, so only MOUSE2, key 201,
  // is pressed, and the held MOUSE1 gets no second event.
  const int was = C().mouse;
  C().mouse = bits;
  for (int b = 0; b < 5; ++b)
    if (((was ^ bits) >> b) & 1) KeyEvent(200 + b, (bits >> b) & 1);
}
void ActivateInput() {}
void ClearKeys() { std::memset(C().keys, 0, sizeof C().keys); }

// The character a key gives with or without shift (a US layout).
char KeyChar(int key, bool shift) {
  // Returns 0 for keys without a printable character, which ConsoleKey then ignores. It also keeps
  // key 0 away from the strchr below, which would match the end of the string.
  if (key < 32 || key > 126) return 0;
  if (!shift) return char(key);
  if (key >= 'a' && key <= 'z') return char(key - 'a' + 'A');
  // The two strings pair up by position, '1' with '!' and '/' with '?', so they must keep the same
  // length and order.
  static const char kPlain[] = "1234567890-=[];'`\\,./";
  static const char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  if (const char* at = std::strchr(kPlain, key)) return kShifted[at - kPlain];
  return char(key);
}

// Edits the line being typed. The numbers are the slots in KeyNames: 13 Enter, 127 Backspace, 128
// and 129 Up and Down, 149 and 150 Page Down and Page Up; 134 is Shift.
void ConsoleKey(int key) {
  Core& c = C();
  const bool shift = c.keys[134];
  switch (key) {
    case 13: {
      std::string line;
      line.swap(c.input);
      // The echo is masked because console output also goes to the log; the queue below gets the
      // real line.
      Print("]" + MaskedLine(line) + "\n");
      if (!line.empty()) {
        // Entering the same line twice running stores it once. Beyond 64 entries the oldest goes,
        // and history_at is set after this so that it matches the final size.
        if (c.history.empty() || c.history.back() != line) c.history.push_back(line);
        if (c.history.size() > 64) c.history.erase(c.history.begin());
        c.console.Queue(line + "\n");
      }
      c.history_at = c.history.size();
      c.scroll = 0;
      return;
    }
    case 127:
      if (!c.input.empty()) c.input.pop_back();
      return;
    case 128:
      if (c.history_at > 0) c.input = c.history[--c.history_at];
      return;
    case 129:
      // Moving past the newest entry returns to an empty line. With three entries, Down at index 2
      // clears the input and sets the position to 3.
      if (c.history_at + 1 < c.history.size()) c.input = c.history[++c.history_at];
      else c.history_at = c.history.size(), c.input.clear();
      return;
    case 150: c.scroll = std::min<int>(c.scroll + 8, int(c.console.lines().size())); return;
    case 149: c.scroll = std::max(c.scroll - 8, 0); return;
    default: break;
  }
  if (char ch = KeyChar(key, shift); ch && c.input.size() < 255) c.input.push_back(ch);
}

// Takes a key going down or up. Releases are handled before the console check, so a "+" command
// held when the console opens is still ended. Presses go to the console while it is open;
// otherwise Escape asks for the menu and other keys run their bindings.
void KeyEvent(int key, int down) {
  Core& c = C();
  key &= 255;
  bool was_down = c.keys[key];
  c.keys[key] = down != 0;
  if (!down) {
    // As the game's bindings work: a "+command" key runs "-command" when let go.
    auto it = c.binds.find(key);
    if (was_down && it != c.binds.end() && it->second.size() > 1 && it->second[0] == '+')
      c.console.Queue("-" + it->second.substr(1) + "\n");
    return;
  }
  // A repeated press of a key already held is ignored, so a binding runs once per press.
  if (was_down) return;
  if (key == '`') {
    c.console_open = !c.console_open;
    return;
  }
  if (c.console_open) {
    if (key == 27) c.console_open = false;
    else ConsoleKey(key);
    return;
  }
  if (key == 27) {
    c.escape = true;
    return;
  }
  auto it = c.binds.find(key);
  if (it != c.binds.end()) c.console.Queue(it->second + "\n");
}

void LoadNamedSave(const char* name) {
  if (!name || !PlainName(name)) return;
  std::ifstream in(SavePath(name));
  std::string map;
  // The first word of the file is the map. It is checked like any other name, because the file's
  // contents may have changed since it was written.
  if (!(in >> map) || !PlainName(map)) {
    Print(std::string("Can't load ") + name + "\n");
    return;
  }
  C().client.StartMap(map, 1);
  Print(std::string("Loaded ") + name + " (" + map + ")\n");
}

// Saves only a local game for one player, as the map name on the first line and the comment on the
// second. LoadNamedSave reads just the map, so no progress within it is kept. Returns 1 when
// saved, else 0.
int SaveNamed(const char* name, const char* comment) {
  Core& c = C();
  const ClientStatus& st = c.client.status();
  if (!name || !PlainName(name) || !st.local_game || st.max_players > 1) return 0;
  // mkdir makes one level at a time, hence two calls. Their results are ignored because the
  // directories usually exist already; a real failure shows up when the file can't be opened.
  mkdir(WriteDir(c.game_dir).c_str(), 0755);
  mkdir((WriteDir(c.game_dir) + "/save").c_str(), 0755);
  std::ofstream out(SavePath(name), std::ios::trunc);
  out << c.client.map() << "\n" << (comment ? comment : "") << "\n";
  if (!out) return 0;
  Print(std::string("Saved ") + name + " (" + (comment ? comment : "") + ")\n");
  return 1;
}

// Stand behind the entries that have no work to do here, so that the launcher finds a callable
// function in those slots.
void Nothing() {}
void NothingInt(int) {}
// Clears the launcher's pointers, so it sees that there is no sound device instead of reading old
// values.
void SoundOutput(void** a, void** b) {
  if (a) *a = nullptr;
  if (b) *b = nullptr;
}
void* SoundActive() { return nullptr; }
void SetSuspended(int s) { C().suspended = s != 0; }
void SetStarting(int s) { C().starting = s != 0; }
void UnloadNotice() { Print("Engine unloading\n"); }
double Clock() { return Now(); }
void VideoChanged(const VideoDescription* v) {
  if (v) C().video = *v;
}
void WindowMessageHook(void*, unsigned, uintptr_t, intptr_t) {}
int HardwareVideoInit(void* window, intptr_t* w1, intptr_t* w2, int, const char*, const char*) {
  return C().renderer ? C().renderer->HardwareInit(static_cast<SDL_Window*>(window), w1, w2) : 0;
}
void HardwareVideoShutdown(void*, intptr_t, intptr_t) {
  // Tests g_core instead of calling C(), so that a late call after Shutdown doesn't create a new
  // renderer just to close it. HardwarePresent does the same.
  if (g_core && g_core->renderer) g_core->renderer->HardwareShutdown();
}
void HardwarePresent(intptr_t) {
  if (g_core && g_core->renderer) g_core->renderer->HardwarePresent();
}
void Direct3DSetup(void*) {}

}  // namespace

// The table's memory is the caller's, and it is filled field by field. An entry added to
// EngineInterface needs its line here too, or the slot keeps whatever the caller had in it.
void FillInterface(EngineInterface* t) {
  t->version = kInterfaceVersion;
  t->zero = 0;
  t->size = kInterfaceSize;
  t->ExecuteCommand = ExecuteCommand;
  t->RegisterCommand = RegisterCommand;
  t->CommandArgCount = CommandArgCount;
  t->CommandArg = CommandArg;
  t->ConsolePrint = ConsolePrint;
  t->ConsoleDebugPrint = ConsoleDebugPrint;
  t->SetVariableText = SetVariableText;
  t->SetVariableNumber = SetVariableNumber;
  t->VariableNumber = VariableNumber;
  t->VariableText = VariableText;
  t->ResumeNotice = ResumeNotice;
  t->QueryClientStatus = QueryClientStatus;
  t->SetHidden = SetHidden;
  t->SetEngineState = SetEngineState;
  t->ConnectNotice = ConnectNotice;
  t->IsSuspended = IsSuspended;
  t->Frame = Frame;
  t->Shutdown = Shutdown;
  t->Initialise = Initialise;
  t->CaptureMouse = CaptureMouse;
  t->ResetInput = ResetInput;
  t->ReleaseMouse = ReleaseMouse;
  t->MouseButtons = MouseButtons;
  t->ActivateInput = ActivateInput;
  t->ClearKeys = ClearKeys;
  t->KeyEvent = KeyEvent;
  t->LoadNamedSave = LoadNamedSave;
  t->SoundBlock = Nothing;
  t->SoundClear = Nothing;
  t->SoundOutput = SoundOutput;
  t->SoundActive = SoundActive;
  t->SoundUnblock = Nothing;
  t->SaveNamed = SaveNamed;
  t->SetDisplayHidden = NothingInt;
  t->SetSuspended = SetSuspended;
  t->SetStarting = SetStarting;
  t->UnloadNotice = UnloadNotice;
  t->VideoStarted = Nothing;
  t->VideoStarting = NothingInt;
  t->Deactivating = NothingInt;
  t->Clock = Clock;
  t->data50 = 0;
  t->VideoChanged = VideoChanged;
  t->WindowMessageHook = WindowMessageHook;
  t->ActivateNotice = NothingInt;
  t->DeactivateNotice = Nothing;
  t->HardwareVideoReady = Nothing;
  t->HardwareVideoInit = HardwareVideoInit;
  t->HardwareVideoShutdown = HardwareVideoShutdown;
  t->Direct3DSetup = Direct3DSetup;
  t->HardwarePresent = HardwarePresent;
}

}  // namespace kv::eng

// Only hands out the functions; the Core is not created until one of them needs it. A null table
// is ignored.
KV_ENGINE_EXPORT void KV_GetEngineAPI(kv::EngineInterface* table) {
  if (table) kv::eng::FillInterface(table);
}

// Answers 1 for reason 1 and 0 for any other, and sets nothing up.
KV_ENGINE_EXPORT int KV_EngineEntry(void*, uint32_t reason, void*) { return reason == 1 ? 1 : 0; }
