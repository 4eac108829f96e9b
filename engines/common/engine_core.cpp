#include "engine_core.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "mods/mod_registry.h"

namespace kv::eng {

namespace {

struct Core {
  std::unique_ptr<Renderer> renderer;
  EngineServices* services = nullptr;
  SDL_Window** window = nullptr;
  Console console;
  Client client;
  std::string game_dir = "tessaly";
  std::map<int, std::string> binds;
  std::map<std::string, std::string> userinfo;
  VideoDescription video{};
  int state = 0;
  bool initialised = false, hidden = false, starting = false, suspended = false;
  bool escape = false, quit = false;
  int mouse = 0;
  bool keys[256] = {};
  uint32_t frames = 0;
};

Core* g_core = nullptr;
// Whatever is left when the module is unloaded without Shutdown.
struct Cleanup {
  ~Cleanup() { delete g_core; }
} g_cleanup;

// The renderer exists from the first call: video starts before Initialise.
Core& C() {
  if (!g_core) {
    g_core = new Core;
    g_core->renderer.reset(CreateRenderer());
  }
  return *g_core;
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Names the engine accepts for maps, saves and game directories.
bool PlainName(const std::string& s) {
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
  std::stringstream parts(s);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

void Print(const std::string& text) { C().console.Print(text); }

int KeyByName(const std::string& name) {
  static const std::map<std::string, int> kNames = {
      {"TAB", 9}, {"ENTER", 13}, {"ESCAPE", 27}, {"SPACE", 32}, {"BACKSPACE", 127}, {"UPARROW", 128},
      {"DOWNARROW", 129}, {"LEFTARROW", 130}, {"RIGHTARROW", 131}, {"ALT", 132}, {"CTRL", 133}, {"SHIFT", 134},
      {"F1", 135}, {"F2", 136}, {"F3", 137}, {"F4", 138}, {"F5", 139}, {"F6", 140}, {"F7", 141}, {"F8", 142},
      {"F9", 143}, {"F10", 144}, {"F11", 145}, {"F12", 146}, {"INS", 147}, {"DEL", 148}, {"PGDN", 149},
      {"PGUP", 150}, {"HOME", 151}, {"END", 152}, {"MWHEELDOWN", 239}, {"MWHEELUP", 240}, {"PAUSE", 255}};
  if (name.size() == 1) return std::tolower(static_cast<unsigned char>(name[0]));
  std::string upper;
  for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
  auto it = kNames.find(upper);
  return it == kNames.end() ? -1 : it->second;
}

std::string SavePath(const std::string& name) { return C().game_dir + "/save/" + name + ".sav"; }

void RegisterBuiltins() {
  Console& con = C().console;
  con.SetVar("name", "Player");
  con.SetVar("maxplayers", "1");
  con.SetVar("cl_timeout", "4");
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
  con.Register("connect", [](const Args& a) {
    if (a.size() < 2) {
      Print("usage: connect <server>\n");
      return;
    }
    double timeout = std::atof(C().console.Var("cl_timeout").c_str());
    if (C().client.Connect(a[1], Now(), timeout)) Print("Connecting to " + a[1] + "...\n");
    else Print(std::string(C().client.status().message) + "\n");
  });
  con.Register("disconnect", [](const Args&) {
    C().client.Disconnect();
    Print("Disconnected\n");
  });
  con.Register("map", [](const Args& a) {
    if (a.size() < 2 || !PlainName(a[1])) {
      Print("usage: map <name>\n");
      return;
    }
    int max = std::atoi(C().console.Var("maxplayers").c_str());
    C().client.StartMap(a[1], max < 1 ? 1 : max);
    Print("Local game on " + a[1] + "\n");
  });
  con.Register("quit", [](const Args&) { C().quit = true; });
  con.Register("exec", [](const Args& a) {
    if (a.size() < 2 || !SafeRelativePath(a[1])) {
      Print("usage: exec <file in the game directory>\n");
      return;
    }
    std::ifstream in(C().game_dir + "/" + a[1], std::ios::binary);
    if (!in) {
      Print("couldn't exec " + a[1] + "\n");
      return;
    }
    std::string text;
    text.resize(1 << 20);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    Print("execing " + a[1] + "\n");
    C().console.Run(text, 1);
  });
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
  // The launcher hides the console before handing over; this engine never draws it over a game.
  con.Register("hideconsole", [](const Args&) {});
  con.Register("gg", [](const Args& a) { Print("gamegauge " + (a.size() > 1 ? a[1] : std::string()) + "\n"); });
}

// "+word args" of the command line become console commands.
void QueueCommandLine(const std::string& line) {
  Args words = Tokenize(line);
  std::string command;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    bool starts = w.size() > 1 && w[0] == '+';
    if (starts || (w.size() > 1 && w[0] == '-')) {
      if (!command.empty()) C().console.Queue(command + "\n");
      command = starts ? w.substr(1) : std::string();
    } else if (!command.empty()) {
      command += " " + w;
    }
    if (w == "-game" && i + 1 < words.size() && PlainName(words[i + 1])) C().game_dir = words[i + 1];
  }
  if (!command.empty()) C().console.Queue(command + "\n");
}

// --- interface entries --------------------------------------------------------

void ExecuteCommand(const char* text) {
  if (text) C().console.Queue(text);
}
void RegisterCommand(const char* name, CommandHandler handler) {
  if (name && handler) C().console.RegisterExternal(name, handler);
}
int CommandArgCount() { return int(C().console.CurrentArgs().size()); }
const char* CommandArg(int i) {
  const Args& a = C().console.CurrentArgs();
  return i >= 0 && size_t(i) < a.size() ? a[size_t(i)].c_str() : "";
}
void VPrint(const char* format, va_list ap) {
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
  std::snprintf(buffer, sizeof buffer, "%g", double(value));
  C().console.SetVar(name, buffer);
}
int32_t VariableNumber(const char* name) {
  return name ? int32_t(std::atof(C().console.Var(name).c_str())) : 0;
}
const char* VariableText(const char* name) {
  if (!name) return "";
  const std::string* v = C().console.FindVar(name);
  return v ? v->c_str() : "";
}
void ResumeNotice() {}
int QueryClientStatus(ClientStatus* record, int) {
  if (!record || !C().initialised) return 0;
  *record = C().client.status();
  return 1;
}
void SetHidden(int hidden) { C().hidden = hidden != 0; }
void SetEngineState(int state) { C().state = state; }
void ConnectNotice(int number) { ConsoleDebugPrint("connect notice %d\n", number); }
int IsSuspended() { return C().suspended ? 1 : 0; }

int Frame(float, int state, int* result) {
  Core& c = C();
  if (result) *result = 0;
  c.state = state;
  ++c.frames;
  c.console.Execute();
  if (c.services && c.services->MusicUpdate) c.services->MusicUpdate();
  std::string news = c.client.Poll(Now());
  if (!news.empty()) Print(news);
  if (c.quit) return kStateQuit;
  if (c.escape) {
    c.escape = false;
    if (state == kStateFront) return kStateBehind;
  }
  if (state == kStateFront && !c.hidden && c.renderer) {
    Screen s;
    s.frame = c.frames;
    const ClientStatus& st = c.client.status();
    if (st.connection_state == kConnLoading) {
      s.kind = Screen::kLoading;
      s.lines[0] = c.console.Var("scr_connectmsg");
      s.lines[1] = c.console.Var("scr_connectmsg1");
      s.lines[2] = c.console.Var("scr_connectmsg2");
      for (auto& l : s.lines)
        if (l == "0") l.clear();
      if (s.lines[0].empty()) s.lines[0] = st.message;
    } else if (st.connection_state == kConnInGame) {
      s.kind = Screen::kGame;
      s.title = c.client.map();
    }
    c.renderer->Draw(s, c.services);
  }
  return state == kStateJustFront ? kStateFront : state;
}

void Shutdown() {
  Print("Engine shut down\n");
  if (g_core && g_core->renderer) g_core->renderer->HardwareShutdown();
  delete g_core;
  g_core = nullptr;
}

int Initialise(const char* command_line, void*, intptr_t, EngineServices* services, void** window, int) {
  Core& c = C();
  if (!c.renderer->AllowInitialise()) return 0;
  c.services = services;
  c.window = reinterpret_cast<SDL_Window**>(window);
  std::string line = command_line ? command_line : "";
  RegisterBuiltins();
  QueueCommandLine(line);
  if (line.find("-condebug") != std::string::npos) {
    mkdir(c.game_dir.c_str(), 0755);
    c.console.OpenLog(c.game_dir + "/console.log");
    Print("command line: " + line + "\n");
  }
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
void MouseButtons(int bits) { C().mouse = bits; }
void ActivateInput() {}
void ClearKeys() { std::memset(C().keys, 0, sizeof C().keys); }

void KeyEvent(int key, int down) {
  Core& c = C();
  key &= 255;
  bool was_down = c.keys[key];
  c.keys[key] = down != 0;
  if (!down || was_down) return;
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
  if (!(in >> map) || !PlainName(map)) {
    Print(std::string("Can't load ") + name + "\n");
    return;
  }
  C().client.StartMap(map, 1);
  Print(std::string("Loaded ") + name + " (" + map + ")\n");
}

int SaveNamed(const char* name, const char* comment) {
  Core& c = C();
  const ClientStatus& st = c.client.status();
  if (!name || !PlainName(name) || !st.local_game || st.max_players > 1) return 0;
  mkdir(c.game_dir.c_str(), 0755);
  mkdir((c.game_dir + "/save").c_str(), 0755);
  std::ofstream out(SavePath(name), std::ios::trunc);
  out << c.client.map() << "\n" << (comment ? comment : "") << "\n";
  if (!out) return 0;
  Print(std::string("Saved ") + name + " (" + (comment ? comment : "") + ")\n");
  return 1;
}

void Nothing() {}
void NothingInt(int) {}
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
  if (g_core && g_core->renderer) g_core->renderer->HardwareShutdown();
}
void HardwarePresent(intptr_t) {
  if (g_core && g_core->renderer) g_core->renderer->HardwarePresent();
}
void Direct3DSetup(void*) {}

}  // namespace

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

KV_ENGINE_EXPORT void KV_GetEngineAPI(kv::EngineInterface* table) {
  if (table) kv::eng::FillInterface(table);
}

KV_ENGINE_EXPORT int KV_EngineEntry(void*, uint32_t reason, void*) { return reason == 1 ? 1 : 0; }
