/*
 * Runs the command-line mod manager, which shows a catalogue of custom games, installs one, and
 * lists or removes installed ones. RunModsTool checks the arguments, sets up the launcher's global
 * state, runs one command and tears down the registry, texts and search path again. For list and
 * install, Refresh first fetches the catalogue and merges it into a copy of the registry. Mods
 * travel as a linked list of ModRecord, which the command frees when it is done. Results go to
 * out, problems to err, and the return value is the exit code.
 */
#include "mods_tool.h"

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/launcher.h"
#include "base/param_text.h"
#include "base/utf8.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "mods/mod_install.h"
#include "mods/mod_refresh.h"
#include "mods/mod_remove.h"
#include "online/server_lists.h"
#include "platform/async_socket.h"
#include "platform/text_util.h"

namespace kv {

namespace {

constexpr const char* kUsage =
    "usage: korvane-mods [--comm FILE] [--dir GAMEDIR] list [--json]\n"
    "       korvane-mods [--comm FILE] [--dir GAMEDIR] install NAME [--force]\n"
    "       korvane-mods [--dir GAMEDIR] installed [--json]\n"
    "       korvane-mods [--dir GAMEDIR] remove NAME\n"
    "Run from the game directory (the folder of the launcher), or name it with --dir; an\n"
    "installed copy reads its installed game data. Mods are installed in the player's game\n"
    "folder: $KORVANE_USER_DIR, else (installed) $XDG_DATA_HOME/korvane or ~/.local/share/korvane.\n"
    "list       the custom games catalogue of the comm list's mod server, with server and\n"
    "           player counts from its master server\n"
    "install    downloads, unpacks and registers the mod whose folder or name is NAME;\n"
    "           --force downloads a mod that is installed and up to date again\n"
    "installed  the installed mods\n"
    "remove     deletes the folder of the installed mod whose folder or name is NAME\n"
    "Exit codes: 0 done, 1 the install or removal failed, 2 bad arguments, 3 no mod server\n"
    "answered, 4 no mod of that name in the catalogue (remove: none installed), 5 NAME is the\n"
    "base game, the edition or another folder of the launcher (nothing is touched).\n";

// The handler only sets this flag, since little else is allowed inside a signal; Install's
// download loop polls it and does the cancelling.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

// Mod texts come from mod servers and liblist.gam files: JSON and the
// terminal get them by the launcher's text rule.
std::string Json(const std::string& s) { return JsonString(s); }

// Right-aligns by moving the cell's trailing blanks to its front: "1.2" padded to eight columns
// becomes five blanks and 1.2. For an all-blank cell find_last_not_of gives npos, and npos + 1
// wraps to 0, so the cell stays blank.
std::string RightCell(const std::string& s, size_t width) {
  std::string cell = TerminalCell(s, width);
  const size_t text_end = cell.find_last_not_of(' ') + 1;
  return std::string(cell.size() - text_end, ' ') + cell.substr(0, text_end);
}

// Every pair of the record, oldest first, as one JSON object.
std::string JsonRecord(const ModRecord* r) {
  std::vector<const ModPair*> pairs;
  for (const ModPair* p = r->pairs; p; p = p->next) pairs.push_back(p);
  std::string out = "{";
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    // Only the opening brace is there before the first pair, so the length tells whether a comma
    // is due.
    if (out.size() > 1) out += ", ";
    out += Json((*it)->key) + ": " + Json((*it)->value);
  }
  return out + "}";
}

// The newversion value counts only for an installed mod; without the installed mark it is not
// looked at.
std::string StateText(const ModRecord* r) {
  if (ModNumber(r, "installed") == 0) return TextByNumber(539);
  return TextByNumber(ModNumber(r, "newversion") != 0 ? 540 : 538);
}

void PrintTable(const ModRecord* list, bool counts, std::ostream& out) {
  char line[512];
  // The column widths are repeated in the row code below, so the two must be changed together.
  std::snprintf(line, sizeof line, "%-24s %-16s %8s %9s %6s  %-18s", "GAME", "FOLDER", "VERSION", "SIZE", "RATING",
                "STATE");
  out << line << (counts ? "  SERVERS PLAYERS\n" : "\n");
  for (const ModRecord* r = list; r; r = r->next) {
    // The record whose folder is the base game is left out, here and in PrintJson.
    if (EqualNoCase(ModValue(r, "gamedir"), kBaseGameDir)) continue;
    char size[32];
    // The size value is in bytes: 1572864 / 1048576 prints as 1.5mb.
    std::snprintf(size, sizeof size, "%.1fmb", static_cast<double>(ModNumber(r, "size")) / 1048576.0);
    // Cells are cut by terminal columns, never inside a character.
    std::snprintf(line, sizeof line, " %9s %6.1f  ", size, std::strtod(ModValue(r, "rating").c_str(), nullptr));
    // ModFind tells a missing version from an empty one; only the missing one is shown as 0.
    const std::string version = ModFind(r, "version") ? ModValue(r, "version") : "0";
    out << TerminalCell(ModValue(r, "game"), 24) << ' ' << TerminalCell(ModValue(r, "gamedir"), 16) << ' '
        << RightCell(version, 8) << line << TerminalCell(StateText(r), 18);
    if (counts) {
      std::snprintf(line, sizeof line, "  %7ld %7ld", ModNumber(r, "servers"), ModNumber(r, "players"));
      out << line;
    }
    out << "\n";
  }
}

void PrintJson(const ModRecord* list, std::ostream& out) {
  out << "[";
  bool first = true;
  for (const ModRecord* r = list; r; r = r->next) {
    if (EqualNoCase(ModValue(r, "gamedir"), kBaseGameDir)) continue;
    // The comma goes before each record but the first, because records can be skipped and the last
    // one printed is not known in advance.
    out << (first ? "\n  " : ",\n  ") << JsonRecord(r);
    first = false;
  }
  out << "\n]\n";
}

// Sorted as the dialog sorts by default: type, then game.
ModRecord* Sorted(ModRecord* list) {
  std::vector<ModRecord*> v;
  for (ModRecord* r = list; r; r = r->next) v.push_back(r);
  // A stable sort keeps records that compare equal in the order they had.
  std::stable_sort(v.begin(), v.end(), [](const ModRecord* a, const ModRecord* b) { return CompareMods(a, b, {1, 2}) < 0; });
  ModRecord* head = nullptr;
  // Relinks the same records from the back: the last one gets a null next, and head ends on the
  // first. No record is copied, so the caller must go on with the returned head and drop its old
  // one.
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    (*it)->next = head;
    head = *it;
  }
  return head;
}

// The dialog's Refresh list: catalogue, merge with the installed mods, counts.
bool Refresh(ModRecord** list, bool want_counts, bool* counted, std::ostream& err) {
  ModListRun run;
  if (!run.Begin(TheServerLists())) {
    err << run.message() << "\n";
    return false;
  }
  // The number of rounds is bounded, so a silent server cannot hold the tool for good. A run still
  // unfinished after them fails the complete() test below.
  for (int i = 0; i < 1000 && run.Tick(); ++i) PumpSocketEvents(10);
  // The registry copy goes into *list before completeness is tested, so the caller has a list to
  // free even when this returns false for an incomplete catalogue.
  ModRecord* catalogue = run.TakeResult();
  *list = CopyRegistryList();
  if (!run.complete()) {
    err << "korvane-mods: the mod server did not send the whole catalogue in time";
    if (run.cut() != ModCut::kNone) err << " (" << ModCutText(run.cut()) << ")";
    err << "\n";
    return false;
  }
  // A run can be complete and still cut. What arrived is then used, with a warning, instead of
  // failing the command.
  if (run.cut() != ModCut::kNone) err << "korvane-mods: the catalogue was cut short: " << ModCutText(run.cut()) << "\n";
  MergeCatalogue(list, catalogue);
  ZeroModCounts(*list);
  *counted = false;
  if (!want_counts) return true;
  ModCountRun counts;
  // Counts are an extra: from here on a failure is reported but the result stays true, so the
  // catalogue is still printed, with the counts set to 0 above.
  if (!counts.Begin(TheServerLists(), list)) {
    err << counts.message() << "\n";
    return true;
  }
  if (!counts.started()) {
    err << "korvane-mods: the master server cannot be reached; counts are left at 0\n";
    return true;
  }
  for (int i = 0; i < 2000 && counts.Tick(); ++i) PumpSocketEvents(10);
  // The socket is used only after started() has been tested. One received page is enough to set
  // *counted, so counts that are partly filled in are not reported as a master server that did not
  // answer.
  const CModInfoSocket& info = *counts.socket();
  *counted = info.state() == CModInfoSocket::kAnswered || info.pages() > 0;
  if (info.cut() != ModCut::kNone)
    err << "korvane-mods: the counts were cut short after " << info.pages() << " page(s): " << ModCutText(info.cut())
        << "\n";
  else if (!*counted)
    err << "korvane-mods: the master server did not answer; counts are left at 0\n";
  return true;
}

// Shows the download status. On a terminal one line is rewritten in place, with a carriage return
// and an erase to the end of the line; elsewhere each status gets a line of its own, so a log
// holds no control codes. End must be called before other text is printed, or that text would run
// on behind the open status line.
class Progress {
 public:
  explicit Progress(std::ostream& out) : out_(out), tty_(::isatty(STDOUT_FILENO) != 0) {}
  void Status(const std::string& s) {
    // Drops repeats, so a status reported on many ticks does not fill a log with equal lines.
    if (s == last_) return;
    last_ = s;
    if (tty_) {
      out_ << "\r\033[K" << s << std::flush;
      open_ = true;
    } else {
      out_ << s << "\n";
    }
  }
  // May be called more than once: the line break is written only while a status line is open.
  void End() {
    if (open_) out_ << "\n";
    open_ = false;
  }

 private:
  std::ostream& out_;
  bool tty_;
  bool open_ = false;
  std::string last_;
};

int Install(ModRecord* list, const std::string& name, bool force, std::ostream& out, std::ostream& err) {
  // FindMod goes first. Only if it finds nothing are the game names compared, ignoring case, and
  // the first match is taken.
  ModRecord* mod = FindMod(list, name);
  for (ModRecord* r = list; r && !mod; r = r->next)
    if (EqualNoCase(ModValue(r, "game"), name)) mod = r;
  if (!mod) {
    err << "korvane-mods: no custom game \"" << TerminalText(name) << "\" in the catalogue (see korvane-mods list)\n";
    return kModsUnknown;
  }
  if (NoDownloadAddress(ModValue(mod, "url_dl")) || ChooseModTransfer(ModValue(mod, "url_dl")) == ModTransfer::kNone) {
    err << "korvane-mods: " << TerminalText(ModValue(mod, "game")) << " cannot be downloaded (no download address)\n";
    return kModsInstallFailed;
  }
  Progress progress(out);
  ModInstallHooks hooks;
  hooks.linger = false;
  hooks.activate = false;
  // Remembers that a question was put, so the switch below can tell a refused question from
  // another kind of stop.
  bool asked = false;
  hooks.confirm = [&](const std::string& q) {
    asked = true;
    if (!force) err << TerminalText(q) << " (not without --force)\n";
    return force;
  };
  hooks.download.status = [&](const std::string& s) { progress.Status(s); };
  hooks.download.message = [&](const std::string& s) {
    progress.End();
    err << TerminalText(s) << "\n";
  };
  // Answered yes without asking, so the install needs no keyboard input.
  hooks.download.confirm_install = [](const std::string&) { return true; };
  // Drives the download until Tick returns false. After an interrupt Cancel is called between
  // ticks, outside the signal handler, and the loop goes on until the download itself reports its
  // end.
  hooks.run = [&](ModDownload& d) {
    while (d.Tick(50))
      if (g_interrupted) d.Cancel();
  };
  // The handlers are swapped only around InstallMod and put back right after it, so at other times
  // an interrupt acts as it did before.
  auto old_int = std::signal(SIGINT, OnInterrupt);
  auto old_term = std::signal(SIGTERM, OnInterrupt);
  ModInstallReport r = InstallMod(mod, TheServerLists(), WriteRoot(), hooks);
  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  // Closes a status line that is still open before the result is printed.
  progress.End();
  switch (r.result) {
    case ModInstallResult::kInstalled:
      out << TerminalText(ModValue(mod, "game")) << " is installed in " << WriteRoot() << "/" << r.disk_name << "\n";
      if (!r.reported) err << "korvane-mods: no mod server took the download report\n";
      return kModsOk;
    case ModInstallResult::kStopped:
      // A stop after a question that was turned down for lack of --force counts as done, since the
      // question has been shown. With --force, or with no question asked, the same result is a
      // failure.
      return asked && !force ? kModsOk : kModsInstallFailed;
    case ModInstallResult::kCancelled:
      err << "korvane-mods: cancelled; nothing was installed\n";
      return kModsInstallFailed;
    case ModInstallResult::kFailed:
      err << "korvane-mods: " << TerminalText(ModValue(mod, "game")) << " was not installed\n";
      return kModsInstallFailed;
  }
  // Reached only if the result is none of the four cases above.
  return kModsInstallFailed;
}

}  // namespace

int RunModsTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::string comm, dir, command, name;
  bool json = false, force = false;
  // The first bare word is the command, and a second one is accepted only after install or remove,
  // so "list foo" ends in the usage text. An option that needs a value but stands last falls
  // through to the usage text as well.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return kModsOk;
    }
    if (a == "--comm" && i + 1 < argc) comm = argv[++i];
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--json") json = true;
    else if (a == "--force") force = true;
    else if (!a.empty() && a[0] != '-' && command.empty()) command = a;
    else if (!a.empty() && a[0] != '-' && (command == "install" || command == "remove") && name.empty()) name = a;
    else {
      err << kUsage;
      return kModsUsage;
    }
  }
  const bool named = command == "install" || command == "remove";
  // The last test makes both sides agree: install and remove must have a name, and the other
  // commands must not.
  if ((command != "list" && !named && command != "installed") || named != !name.empty()) {
    err << kUsage;
    return kModsUsage;
  }
  // A comm list named here is read as it is, wherever it lies.
  std::string comm_text;
  // Read before the global state is set up, so an unreadable file can return at once with nothing
  // to tear down.
  if (!comm.empty()) {
    std::ifstream in(comm, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      err << "korvane-mods: cannot read " << comm << "\n";
      return kModsUsage;
    }
    comm_text = text.str();
  }
  // --dir wins over everything else. Without it the current directory is used, and an installed
  // copy turns to its data directory only if kv_res.lst cannot be opened there.
  if (dir.empty()) {
    char cwd[4096];
    dir = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    // An installed copy works on its own data, wherever it is started.
    if (RunningInstalled() && !std::ifstream(dir + "/kv_res.lst")) dir = GameDataDirectory();
  }
  // The reset comes before the fields are filled, and the search path is shut down before it is
  // built again, so state left by an earlier run in the same process does not carry over.
  ResetLauncher();
  Launcher().base_dir = dir;
  Launcher().user_dir = DefaultUserDirectory();
  Launcher().socket_budget = 16;
  SetParamText("korvane-mods -usefirstmaster");
  LoadResourceTexts(dir + "/kv_res.lst");
  ShutdownSearchPath();
  InitSearchPath();
  LoadTextTable();
  LoadModRegistry(dir);

  int rc = kModsOk;
  if (command == "remove") {
    const ModRemoveReport r = RemoveInstalledMod(WriteRoot(), name);
    (r.result == ModRemoval::kRemoved ? out : err) << ModRemovalText(r) << "\n";
    // An outcome other than these three ends as kModsInstallFailed, the code the usage text gives
    // for a failed install or removal.
    rc = r.result == ModRemoval::kRemoved    ? kModsOk
         : r.result == ModRemoval::kUnknown  ? kModsUnknown
         : r.result == ModRemoval::kReserved ? kModsRefused
                                             : kModsInstallFailed;
  } else if (command == "installed") {
    // Works from the registry alone, without asking a server. Sorted relinks this copy, which is
    // freed below; the registry itself is freed at the end.
    ModRecord* list = Sorted(CopyRegistryList());
    if (json) PrintJson(list, out);
    else PrintTable(list, false, out);
    FreeModList(list);
  } else {
    if (comm.empty()) {
      TheServerLists().Load();
    } else {
      // With --comm the lists are cleared and then filled from the text read earlier, instead of
      // being loaded the usual way.
      TheServerLists().Clear();
      TheServerLists().Read(comm_text, comm);
    }
    // Starts as null because Refresh can fail before it stores a list.
    ModRecord* list = nullptr;
    bool counted = false;
    // Counts are fetched only for list; install does not print them.
    if (!Refresh(&list, command == "list", &counted, err)) {
      rc = kModsNoCatalogue;
    } else if (command == "list") {
      list = Sorted(list);
      if (json) PrintJson(list, out);
      else PrintTable(list, true, out);
    } else {
      rc = Install(list, name, force, out, err);
    }
    FreeModList(list);
  }
  // Reached after failed commands too: they only set rc, so the teardown is the same for all of
  // them.
  FreeModRegistry();
  FreeTextTables();
  ShutdownSearchPath();
  return rc;
}

}  // namespace kv
