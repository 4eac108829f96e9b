// Starting the dedicated server kvds as a process of its own: an argument
// vector (never a shell), the base directory as its working directory, a
// session of its own, standard output and error appended to a log file,
// standard input carrying the password (kvds reads it for
// "+sv_password @stdin", so it never shows in the process list), and no
// other descriptor of the launcher's. It counts as started once it says it
// serves, or is still running after a short wait; one that ends at once or
// cannot be run is a failure with its reason.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ServerChoices;

struct DedicatedStart {
  std::string program;       // the kvds executable
  std::string working_dir;   // the base directory
  std::string log_path;      // standard output and error, appended
  std::vector<std::string> args;
  std::string password;      // to standard input when not empty
  double ready_wait = 3.0;   // seconds to wait for kvds to say it serves
};

struct DedicatedResult {
  bool started = false;
  pid_t pid = -1;
  std::string error;  // why not, for the player
};

DedicatedResult StartDedicatedServer(const DedicatedStart& start);

// The launcher's own start: kvds beside the launcher in the base
// directory, its log "kvds.log" in the current game directory, the
// arguments of DedicatedServerArgs for the choices and the active game.
DedicatedStart LauncherDedicatedStart(const ServerChoices& choices, bool lan);

// The record of a started server, so a later launcher can offer to stop
// it: its pid, its start time (clock ticks after boot, from /proc) and its
// program. A pid alone could name any process by then; only a process
// with the same start time and program is ours.
bool RecordDedicatedServer(const std::string& record_path, pid_t pid, const std::string& program);
// The pid of the recorded server when it still runs, else -1 (and a record
// that names nothing of ours is removed).
pid_t RecordedDedicatedServer(const std::string& record_path);
// Reads a record's text: false for anything that is not a plausible pid, a
// start time of digits and an absolute program path.
struct DedicatedRecord {
  pid_t pid = -1;
  std::string start_ticks;
  std::string program;
};
bool ParseDedicatedRecord(std::string_view text, DedicatedRecord* out);
// Where the launcher keeps that record.
std::string DedicatedRecordPath();

}  // namespace kv
