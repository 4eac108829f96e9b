#include "shell/app.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "config/audio_device.h"
#include "config/music.h"
#include "config/profile.h"
#include "content/file_layer.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "content/worker_queue.h"
#include "engine/engine.h"
#include "mods/mod_download.h"
#include "mods/mod_registry.h"
#include "online/server_lists.h"
#include "platform/atomic_file.h"
#include "platform/settings_store.h"
#include "shell/dialog_wiring.h"
#include "shell/install_info.h"
#include "base/launcher.h"
#include "shell/launcher_settings.h"
#include "shell/main_menu.h"
#include "shell/profile_wiring.h"
#include "base/param_text.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/startup_probe.h"
#include "platform/window.h"
#include "ui/prompt_dlg.h"

namespace kv {

namespace {

// The fallback text file that stands where the resource module was loaded.
constexpr const char* kResourceFile = "kv_res.lst";
constexpr const char* kLockName = "KORVANELAUNCHER";
// The longest music start-up waits for the menu's first picture.
constexpr int kMusicStartLimitMs = 3000;

void ClearReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) ::chmod(path.c_str(), st.st_mode | S_IWUSR);
}

bool SocketLayerWorks() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

long long DescriptorLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 64;
  return rl.rlim_cur == RLIM_INFINITY ? INT32_MAX : static_cast<long long>(rl.rlim_cur);
}

// Switching the game directory during a game asks first (text 240) and
// leaves that game; the search path switch is the registry's own.
void InstallModActivationHooks() {
  ModActivationHooks hooks;
  hooks.game_in_progress = [] {
    ClientStatus s;
    return QueryClientStatus(s) && s.connection_state == kConnInGame && s.game_in_progress != 0;
  };
  hooks.confirm_switch = [] { return ShowText(0, 240) == kPromptOk; };
  hooks.disconnect = [] { ExecuteCommand("disconnect\n"); };
  hooks.save_profile = [] { SaveProfile(); };
  hooks.after_switch = [](const ModRecord*) {
    ProfileFollowsGameDirectory();
    // An engine started in the old game directory would go on working there:
    // it is unloaded, and the next start runs it with the new "-game".
    if (EngineLoaded()) {
      SelectEngine(nullptr, 0);
      SetHostState(kStateStopped);
    }
    if (CKVMainDlg* menu = CKVMainDlg::Current()) menu->ReloadSkin();
  };
  SetModActivationHooks(hooks);
}

// Saves cut short by a kill or a crash leave their temporary files (as big
// as the file they were to replace). Holding both locks, no other launcher
// writes here: what a gone writer left is removed.
void RemoveStaleSaveTemporaries(const std::string& base) {
  RemoveStaleTemporaries(Settings().KeyFolder());
  RemoveStaleTemporaries(base);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(base, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) RemoveStaleTemporaries(it->path());
}

}  // namespace

CNetGameApp::CNetGameApp(AppOptions options) : options_(std::move(options)) {
  ResetLauncher();
  LauncherValues& l = Launcher();
  if (options_.base_dir.empty()) {
    l.base_dir = GameDataDirectory();
    l.program_dir = ExecutableDirectory();
  } else {
    l.base_dir = options_.base_dir;
  }
  l.user_dir = options_.user_dir.empty() ? DefaultUserDirectory() : options_.user_dir;
  if (l.user_dir == l.base_dir) l.user_dir.clear();
  if (options_.lock_dir.empty()) options_.lock_dir = SingleInstanceLock::DefaultDir();
  // The clock needs no calibration here; content access reads little-endian
  // files on its own.
}

CNetGameApp::~CNetGameApp() { ExitInstance(); }

bool CNetGameApp::Stop(const char* step) {
  stopped_at_ = step;
  exit_status_ = kExitStartFailed;
  return false;
}

// Another launcher of this user holds the lock: it is asked to come to the
// front, and this one says why it ends.
void CNetGameApp::ReportRunningLauncher() {
  const auto answer = SingleInstanceLock::AskHolderToRaise(kLockName, options_.lock_dir, options_.raise_timeout_ms);
  const std::string lock = SingleInstanceLock::LockPath(kLockName, options_.lock_dir).string();
  std::string text = "Another Korvane launcher is already running for this user (lock " + lock + ")";
  switch (answer) {
    case SingleInstanceLock::RaiseAnswer::kRaised: text += "; it has been brought to the front."; break;
    case SingleInstanceLock::RaiseAnswer::kNoAnswer: text += "; it did not answer the request to come to the front."; break;
    case SingleInstanceLock::RaiseAnswer::kNoListener:
      text += "; it cannot be asked to come to the front (no socket " +
              SingleInstanceLock::SocketPath(kLockName, options_.lock_dir).string() + ").";
      break;
  }
  std::fprintf(stderr, "Korvane: %s\n", text.c_str());
  // Nothing came forward: the player sees why this launcher did not open.
  if (answer != SingleInstanceLock::RaiseAnswer::kRaised) SystemMessageBox(text, "Korvane", false);
  stopped_at_ = "lock";
  exit_status_ = kExitAlreadyRunning;
}

bool CNetGameApp::InitInstance(int argc, const char* const* argv) {
  LauncherValues& l = Launcher();
  const std::string& base = l.base_dir;

  NoteStartupStep("main");
  if (!LoadResourceTexts(base + "/" + kResourceFile)) {
    SystemMessageBox("Could not load KV_Res.dll");
    return Stop("resource");
  }
  Settings().SelectKey("Tessaly");
  if (!l.user_dir.empty()) {
    // The player's game folder: every file the launcher, the engine and
    // kvds write goes there; the engine and kvds learn it from the variable.
    if (!CreatePath(l.user_dir + "/" + l.base_game_dir + "/")) {
      SystemMessageBox("Cannot create the game folder " + l.user_dir + ": " + std::strerror(errno));
      return Stop("user folder");
    }
    ::setenv("KORVANE_USER_DIR", l.user_dir.c_str(), 1);
  } else {
    ClearReadOnly(base + "/meridian.inf");
  }
  ClearReadOnly(WriteRoot() + "/tessaly/config.cfg");
  l.run_updater = false;

  NoteStartupStep("resource texts");
  if (!lock_.Acquire(kLockName, options_.lock_dir)) {
    // A lock that cannot even be opened is no sign of another launcher.
    if (!lock_.held_elsewhere()) {
      SystemMessageBox("Cannot open the lock file " + SingleInstanceLock::LockPath(kLockName, options_.lock_dir).string() +
                       ": " + std::strerror(errno));
      return Stop("lock");
    }
    ReportRunningLauncher();
    return false;
  }

  {
    std::error_code ec;
    std::filesystem::create_directories(Settings().root(), ec);
  }
  // A folder that cannot hold the lock only costs this check; its writes
  // fail on their own and say so.
  if (!settings_lock_.Acquire(kLockName, Settings().root(), false) && settings_lock_.held_elsewhere()) {
    const std::string text = "Another Korvane launcher is already using the settings folder " +
                             Settings().root().string() + "; two launchers would lose each other's settings.";
    std::fprintf(stderr, "Korvane: %s\n", text.c_str());
    SystemMessageBox(text, "Korvane", false);
    stopped_at_ = "settings lock";
    exit_status_ = kExitAlreadyRunning;
    return false;
  }

  RemoveStaleSaveTemporaries(base);

  NoteStartupStep("lock");
  ParamTextProblems problems;
  SetParamText(BuildParamText(argc, argv, &problems));
  for (const auto& name : problems.missing)
    SystemMessageBox("Parameter file '" + name + "' not found, skipping...");
  for (const auto& name : problems.too_large)
    SystemMessageBox("Parameter file '" + name + "' is too long for the command line, skipping...");
  if (problems.cut) SystemMessageBox("The command line is too long; its end was left out.");

  if (FindSwitch("-game")) RemoveSwitch("-game");
  SetSwitch("-game", "opl");
  l.game_dir = "opl";

  NoteStartupStep("parameter text");
  if (!StartContent()) {
    SystemMessageBox("VELLUM VFS failed to initialize: " + LastContentError().text);
    return Stop("content");
  }
  InitSearchPath();

  NoteStartupStep("search path");
  LoadColourTable();
  LoadTextTable();

  NoteStartupStep("colour and text tables");
  const InstallInfo info = ReadInstallInfo(base, FindSwitch("-vellum") != nullptr);
  l.product_version = info.version;
  l.product_ident = info.ident;

  NoteStartupStep("install info");
  // The main menu's button strip is loaded with the skins.
  RemoveStaleModStaging(base);
  LoadModRegistry(base);
  NoteStartupStep("mod registry");
  InstallModActivationHooks();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (::chdir(base.c_str()) != 0) std::fprintf(stderr, "Korvane: cannot enter %s\n", base.c_str());

  // With a display, start-up messages from here on appear in the prompt box
  // like every later one, not only on standard error.
  if (!options_.main_menu && InitVideo()) {
    const std::string hidden = RefusedVideoDriver();
    if (!hidden.empty()) {
      // Nothing could show a message box: standard error is all there is.
      std::fprintf(stderr, "Korvane: %s\n", FormatText(2107, {hidden}).c_str());
      return Stop("display");
    }
    InstallPromptHook();
    prompt_installed_ = true;
  }

  NoteStartupStep("video");
  // The software canvas has every raster operation the menus use: no display check.
  if (!SocketLayerWorks()) {
    ShowText(0, 107);
    return Stop("sockets");
  }
  bool too_few = false;
  l.socket_budget = SocketBudgetFor(DescriptorLimit(), &too_few);
  if (too_few) ShowText(0, 22);

  NoteStartupStep("sockets");
  CheckSettingsVersion();
  // Comm list (online server lists) loads here; it may change the working folder.
  TheServerLists().Load();
  if (::chdir(base.c_str()) != 0) std::fprintf(stderr, "Korvane: cannot enter %s\n", base.c_str());

  NoteStartupStep("settings version, comm list");
  ReadLauncherSettings();
  // The player profile lives to the end of the run; without the key list
  // (text 15 has been shown) the launcher cannot keep the config file.
  CreateProfile();
  if (!LoadProfile()) return Stop("profile");
  ProfileFromLastGame();
  InstallProfileForOthers();
  NoteStartupStep("launcher settings, profile");
  SetHostState(kStateStopped);
  InstallEngineSoundServices();
  FillEngineServices();
  ReadCpuSettings();
  NoteStartupStep("engine services, cpu");
  // Music start-up is the first thing the worker runs, once the menu is up:
  // the first picture does not need it.
  if (!WorkerThreadRunning()) StartWorkerThread([] {
      WaitForFirstPicture(kMusicStartLimitMs);
      MusicStartup();
    });
  NoteStartupStep("worker");
  if (!SetupEngineHeap()) return Stop("engine heap");
  NoteStartupStep("engine heap");
  return true;
}

bool CNetGameApp::Run() {
  WireDialogs();
  // A second launcher's request to come forward is served on every pass of the loops.
  SetLocalRequestPoller([this] {
    if (lock_.TakeRaiseRequest()) BringLauncherForward();
  });
  const int menu = options_.main_menu ? options_.main_menu() : RunMainMenu();
  NoteFirstPicture();  // whatever waits for it goes on now
  SetLocalRequestPoller(nullptr);
  if (menu == kMenuNotShown) exit_status_ = kExitStartFailed;
  StopCpuMeasurement();
  UnloadEngine();
  FreeEngineHeap();
  StopWorkerThread();
  MusicShutdown();
  CloseAudioDevice();
  if (Launcher().run_updater) {
    const std::string updater = UpdaterPath();
    if (!StartDetached(updater, {})) std::fprintf(stderr, "Korvane: cannot start %s\n", updater.c_str());
  }
  return menu != kMenuNotShown;
}

void CNetGameApp::ExitInstance() {
  if (exited_) return;
  exited_ = true;
  NoteFirstPicture();
  StopCpuMeasurement();
  // A start-up that ended early, or one never run, leaves the worker and
  // the sound device to be stopped here (Run has done it otherwise).
  StopWorkerThread();
  MusicShutdown();
  CloseAudioDevice();
  if (prompt_installed_) SetPromptHook(nullptr);
  settings_lock_.Release();
  lock_.Release();
  RemoveProfileForOthers();
  DestroyProfile();
  SetParamText({});
  FreeModRegistry();
  FreeTextTables();
  ShutdownSearchPath();
  StopContent();
}

const char kKorvaneUsage[] =
    "usage: korvane [SWITCH]... [+COMMAND ARGS]...\n"
    "The Korvane launcher of Outpost Legion: finds, joins and hosts games, chat rooms,\n"
    "custom games, and the game's configuration. Switches may stand anywhere; as the game\n"
    "has always done, a switch is found by substring (-w is found in -windowed).\n"
    "  -windowed, -full        play in a window, or full screen (the default)\n"
    "  -lw N, -lh N            launcher window size (640 x 480)\n"
    "  -game DIR               game directory; -comm FILE  comm list of the online servers\n"
    "  -console, -condebug     engine console at start; engine console to console.log\n"
    "  -fly, -nofly            menu transitions; -notopmost  game window not kept on top\n"
    "  -opendialog NAME        open one dialog at start (an unknown NAME lists them)\n"
    "  +connect ADDR, +map NAME, +password PW   start the game at once\n"
    "  wipe                    reset the launcher's own and video settings\n"
    "  @FILE                   insert the words of FILE\n"
    "Settings: $KORVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/korvane, else ~/.config/korvane.\n"
    "Game files the launcher writes (config.cfg, favsvrs.dat, mods): $KORVANE_USER_DIR, else\n"
    "for an installed launcher $XDG_DATA_HOME/korvane, else ~/.local/share/korvane; a build\n"
    "tree writes in its own folder.\n"
    "Every switch is listed in README.md.\n"
    "Exit status: 0 the player quit, 1 the engine reported a fatal error, 2 or 3 a fault in\n"
    "the launcher, 4 start-up failed, 5 another launcher of this user is running.\n";

int KorvaneMain(int argc, const char* const* argv, const AppOptions& options) {
  // Only the whole word: the game's substring lookup would find "-h" in it.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kKorvaneUsage, stdout);
      return kExitNormal;
    }
  CNetGameApp app(options);
  if (app.InitInstance(argc, argv)) app.Run();
  app.ExitInstance();
  return app.exit_status();
}

int KorvaneMain(int argc, char** argv) { return KorvaneMain(argc, argv, AppOptions{}); }

}  // namespace kv
