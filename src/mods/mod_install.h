// Install: the custom games dialog's Install button and "korvane-mods
// install" share this. It asks what must be asked, runs the download
// (through the caller's window or loop), and for a mod that arrived whole
// registers it, reports the download to a mod server and activates it.
#pragma once
#include <functional>
#include <string>

#include "mods/mod_download.h"

namespace kv {

class ServerLists;

struct ModInstallHooks {
  // A yes/no question (text 545). Unset: the prompt box, OK meaning yes.
  std::function<bool(const std::string&)> confirm;
  // The notice shown before a download ("download.txt"); false stops. Unset: none.
  std::function<bool()> notice;
  // Runs the download window until the download ends. Required.
  std::function<void(ModDownload&)> run;
  // Passed on to the download.
  ModDownloadHooks download;
  ModDownloadLimits limits;
  // The window's pauses after "nothing found" and at the end; off headless.
  bool linger = true;
  bool activate = true;
};

enum class ModInstallResult {
  kStopped,    // asked and told no, or nothing to download from
  kCancelled,  // the player cancelled the download
  kFailed,     // the download or unpacking failed (the player was told)
  kInstalled,
};

struct ModInstallReport {
  ModInstallResult result = ModInstallResult::kStopped;
  ModDownload::Failure failure = ModDownload::Failure::kNone;
  std::string text;       // what the player was told of a failure
  std::string disk_name;  // the mod's directory once installed
  bool reported = false;  // a mod server took the download report
};

// `selected` is the dialog's record; on success it is marked installed and
// current, and a copy of its pairs goes into the registry.
ModInstallReport InstallMod(ModRecord* selected, ServerLists& lists, const std::string& base_dir,
                            const ModInstallHooks& hooks);

// url_dl names nothing to download ("", "none").
bool NoDownloadAddress(const std::string& url);

}  // namespace kv
