// Downloading a mod: a directory tree over FTP, or one file over HTTP (a
// zip archive is unpacked), through libcurl's multi interface one step per
// tick, so the window that drives it stays live and can cancel.
//
// Everything is written into a hidden staging directory beside the game
// directories and moved into place only once the whole mod has arrived and
// unpacked; a failure or a cancel removes the staging directory, so the
// mod's directory never holds half a mod. An archive is unpacked a slice
// per tick, so Cancel stays live until the mod is put in place. Downloaded installer programs are
// never run.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mod_registry.h"
#include "mods/mod_unzip.h"

namespace kv {

enum class ModTransfer { kNone, kFtp, kHttp };

// Removes the staging folders under base_dir that a killed download left
// (their owning process is gone). Returns how many.
int RemoveStaleModStaging(const std::string& base_dir);

// No "//" in the address: FTP; "ftp://": FTP; "http://" or "https://": HTTP.
ModTransfer ChooseModTransfer(std::string_view url);

// An FTP address ("host[:port]/dir/dir", with or without "ftp://") split
// into host and the remote directory ("" for the top; "\" counts as "/").
// False when the host is not a plain host name or address, or a directory
// component is not plain.
bool SplitFtpAddress(std::string_view url, std::string* host, std::string* dir);

// One line of an FTP LIST reply (Unix "ls -l" or DOS style).
struct FtpListEntry {
  std::string name;
  bool dir = false;
  bool other = false;  // a link, device or anything that is neither file nor folder
  int64_t size = 0;
};
std::vector<FtpListEntry> ParseFtpListing(std::string_view text);

// The file name of an HTTP address: the last component of its path,
// %-escapes decoded. "" when there is none or it is not plain.
std::string HttpFileName(std::string_view url);

struct ModDownloadHooks {
  // The window's status line.
  std::function<void(const std::string&)> status;
  // A message the player must see (the prompt box).
  std::function<void(const std::string&)> message;
  // "Install <name> now?" (text 556); true means yes. Unset: yes.
  std::function<bool(const std::string&)> confirm_install;
};

struct ModDownloadLimits {
  int max_files = 20000;
  int max_depth = 16;
  uint64_t max_bytes = 4ull << 30;
  UnzipLimits unzip;
};

class ModDownload {
 public:
  enum class Outcome { kRunning, kInstalled, kFailed, kCancelled };
  enum class Failure {
    kNone,
    kBadDir,        // gamedir is not a plain name
    kReservedDir,   // gamedir names the base game or a folder that is no mod
    kUnsafeName,    // the server names a file that would not stay inside
    kBadAddress,    // url_dl cannot be used
    kNoMod,         // no liblist.gam at the address / no custom game in the download
    kNothing,       // nothing to download
    kInternet,      // the transfer layer's error (connect, login, ...)
    kRemoteOpen,    // a remote file cannot be opened
    kLocalCreate,   // a local file cannot be created
    kShort,         // fewer (or more) bytes than announced
    kUnzip,         // the archive is refused or damaged
    kInstaller,     // an installer program: not available here
    kTooLarge,      // over the file, depth or byte bounds
    kCommit,        // the mod could not be moved into place
    kDeclined,      // the player said no to unpacking
    kCancelled,     // the player cancelled
  };

  ModDownload(const ModRecord* mod, std::string base_dir, ModDownloadHooks hooks, ModDownloadLimits limits = {});
  ~ModDownload();
  ModDownload(const ModDownload&) = delete;
  ModDownload& operator=(const ModDownload&) = delete;

  // Checks the record and starts the first request.
  void Begin();
  // One step: waits up to poll_ms for the network, moves the transfer on.
  // False once the download has ended (see outcome()).
  bool Tick(int poll_ms = 10);
  // Stops at once and removes what was written.
  void Cancel();

  // Waits that let the player read the window (after "nothing found", at
  // the end); a headless caller turns them off.
  void set_lingering(bool on) { lingering_ = on; }

  Outcome outcome() const { return outcome_; }
  Failure failure() const { return failure_; }
  // The text of the failure as shown to the player ("" for a cancel).
  const std::string& failure_text() const { return failure_text_; }
  // Once installed: the directory's name on disk.
  const std::string& disk_name() const { return disk_name_; }
  ModTransfer transfer() const { return transfer_; }
  // Past the transfer (unpacking and putting in place follow).
  bool transfer_finished() const { return finished_transfer_; }
  // Unpacking the downloaded archive, a slice per Tick.
  bool unpacking() const { return unpacking_; }
  uint64_t received() const { return received_; }
  uint64_t expected() const { return expected_; }
  double percent() const;
  const std::string& status() const { return status_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend struct Impl;
  Outcome outcome_ = Outcome::kRunning;
  Failure failure_ = Failure::kNone;
  std::string failure_text_;
  std::string disk_name_;
  std::string status_;
  ModTransfer transfer_ = ModTransfer::kNone;
  bool lingering_ = true;
  bool finished_transfer_ = false;
  bool unpacking_ = false;
  uint64_t received_ = 0, expected_ = 0;
};

}  // namespace kv
