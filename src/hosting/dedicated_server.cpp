/*
 * Starts kvds as a detached process, watches its first moments, and keeps a small record by which
 * a later launcher can recognise it. StartDedicatedServer opens the log and pipes, forks, and
 * learns through a report pipe whether exec worked; after that it polls the child and the new part
 * of the log until the server is ready, has ended or the wait is over. RecordDedicatedServer
 * stores pid, start time and program path, and RecordedDedicatedServer accepts the pid only if
 * /proc still shows the same three. LauncherDedicatedStart fills in the paths and arguments from
 * the launcher's values.
 */
#include "hosting/dedicated_server.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/launcher.h"
#include "content/file_system.h"
#include "base/param_text.h"
#include "content/file_system.h"
#include "hosting/server_setup.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

// The text kvds prints once its port is open.
constexpr char kReadyLine[] = "kvds: serving";

// Returns everything from the offset to the end of the file, or an empty string if the file cannot
// be opened or positioned. The offset lets callers skip what earlier runs appended.
std::string ReadFrom(const std::string& path, std::streamoff offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.seekg(offset)) return {};
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Why kvds ended: its first error line (a usage text may follow it, and
// notes on skipped commands may come before), else the last line it wrote.
std::string ErrorLine(std::string text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind with position 0 is a prefix test. From "kvds: ignoring x", "kvds: no map", "usage" the
    // second line is returned.
    if (line.rfind("kvds: ", 0) == 0 && line.rfind("kvds: ignoring ", 0) != 0) return line;
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // No error line was found, so the last line is used: "a\nb\n" gives "b". Empty output gives an
  // empty string, and the caller then adds no reason.
  size_t nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

// Sends errno to the parent as a raw int, which both sides read alike as they are the same
// program. _exit skips the exit handlers and buffered output inherited from the parent, which must
// not run a second time here.
[[noreturn]] void ChildFailed(int report_fd, int error) {
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void RunChild(const DedicatedStart& s, char* const* argv, int password_fd, int log_fd, int report_fd) {
  // A new session detaches the server from the launcher's terminal, so closing that terminal does
  // not hang it up.
  if (setsid() < 0) ChildFailed(report_fd, errno);
  if (!s.working_dir.empty() && chdir(s.working_dir.c_str()) != 0) ChildFailed(report_fd, errno);
  // Without a password, standard input is /dev/null and reads as ended at once. The copies made by
  // dup2 do not inherit close-on-exec, so descriptors 0 to 2 survive the exec.
  int in = password_fd >= 0 ? password_fd : open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(log_fd, 1) < 0 || dup2(log_fd, 2) < 0) ChildFailed(report_fd, errno);
  // Nothing else of the launcher's goes with it: every other descriptor is
  // closed on exec (the report pipe too, which tells the parent exec worked).
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    // Fallback for a kernel that refuses the call or its flag. The report pipe is spared because
    // ChildFailed may still need it; pipe2 already marked it close-on-exec.
    for (int fd = 3; fd < 65536; ++fd)
      if (fd != report_fd) close(fd);
  }
  // execv returns only on failure, so reaching the next line means errno holds the reason.
  execv(s.program.c_str(), argv);
  ChildFailed(report_fd, errno);
}

}  // namespace

DedicatedResult StartDedicatedServer(const DedicatedStart& s) {
  DedicatedResult r;
  if (s.program.empty() || access(s.program.c_str(), X_OK) != 0) {
    r.error = "Failed to launch dedicated server: " + s.program + " cannot be run (" + std::strerror(errno) + ")";
    return r;
  }
  const int log_fd = open(s.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) {
    r.error = "Failed to launch dedicated server: cannot write its log " + s.log_path + " (" + std::strerror(errno) + ")";
    return r;
  }
  struct stat st{};
  // The log's size before the start. If an earlier run left 5000 bytes containing the ready line,
  // searching from 5000 keeps it from being taken for this run's.
  const std::streamoff log_start = fstat(log_fd, &st) == 0 ? st.st_size : 0;
  // -1 marks an end that was never opened, and the clean-up below closes only real descriptors.
  // The password pipe is made only when there is a password.
  int password_pipe[2] = {-1, -1}, report_pipe[2] = {-1, -1};
  if ((!s.password.empty() && pipe2(password_pipe, O_CLOEXEC) != 0) || pipe2(report_pipe, O_CLOEXEC) != 0) {
    r.error = std::string("Failed to launch dedicated server: ") + std::strerror(errno);
    for (int fd : {log_fd, password_pipe[0], password_pipe[1]})
      if (fd >= 0) close(fd);
    return r;
  }
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  // After a fork only the calling thread exists in the child, and a lock held by another, such as
  // the allocator's, would stay locked; hence no allocation there. The pointers refer to strings
  // in s, which outlives their use.
  argv.push_back(const_cast<char*>(s.program.c_str()));
  for (const auto& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) RunChild(s, argv.data(), password_pipe[0], log_fd, report_pipe[1]);
  close(log_fd);
  // The parent must drop its copy of the write end, or the read below would never see the pipe
  // close after a successful exec.
  close(report_pipe[1]);
  if (password_pipe[0] >= 0) close(password_pipe[0]);
  if (pid < 0) {
    r.error = std::string("Failed to launch dedicated server: ") + std::strerror(errno);
    if (password_pipe[1] >= 0) close(password_pipe[1]);
    close(report_pipe[0]);
    return r;
  }
  if (password_pipe[1] >= 0) {
    // Far below a pipe's buffer: the write never waits for the reader.
    const std::string line = s.password + "\n";
    ssize_t ignored = write(password_pipe[1], line.data(), line.size());
    (void)ignored;
    // Closing the last write end lets kvds see the end of its input after the one password line.
    close(password_pipe[1]);
  }
  int child_error = 0;
  ssize_t n;
  do {
    // Blocks until the child gets through exec or fails. A successful exec closes the pipe and
    // gives 0 bytes; ChildFailed gives a whole int.
    n = read(report_pipe[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  close(report_pipe[0]);
  if (n == ssize_t(sizeof child_error)) {
    // Collects the exited child so that it does not linger as a zombie.
    waitpid(pid, nullptr, 0);
    r.error = "Failed to launch dedicated server: " + s.program + ": " + std::strerror(child_error);
    return r;
  }
  r.pid = pid;
  // It runs; wait for it to say it serves, or to end with its reason.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(s.ready_wait);
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. Once it has ended, the exit status is not looked at:
    // ending during the wait is a failure even with status 0. The pid is reset because the system
    // may now reuse it.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::string why = ErrorLine(ReadFrom(s.log_path, log_start));
      r.pid = -1;
      r.error = "Failed to launch dedicated server" + (why.empty() ? std::string(".") : ": " + why);
      return r;
    }
    // The log is read again from log_start on each pass, so a ready line written in two pieces is
    // still found.
    if (ReadFrom(s.log_path, log_start).find(kReadyLine) != std::string::npos) break;
    // At the default 3 seconds and 20 ms a pass, this is reached after at most about 150 passes; a
    // child still running then counts as started.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.started = true;
  return r;
}

namespace {

// Field 22 of /proc/PID/stat: the process's start time; "" when it is gone.
std::string StartTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name (field 2) may hold blanks and parentheses: count
  // from the last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  // The first word after the last ')' is field 3, so counting starts there: in "812 (a (b) c) S 1
  // ..." the S is field 3 and the 1 is field 4.
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) return field;
  return {};
}

// The link gives the resolved absolute path of the running program. An unreadable link gives an
// empty string, which matches no valid record.
std::string ProgramOf(pid_t pid) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace

bool RecordDedicatedServer(const std::string& record_path, pid_t pid, const std::string& program) {
  const std::string ticks = StartTicks(pid);
  std::error_code ec;
  // The path is resolved because it is later compared with the /proc link: a relative "./kvds"
  // would never equal it. If this fails, or the process is gone, nothing is written.
  const auto exe = std::filesystem::canonical(program, ec);
  if (ticks.empty() || ec) return false;
  return WriteFileAtomically(record_path, std::to_string(pid) + "\n" + ticks + "\n" + exe.string() + "\n");
}

// Needs three lines, each ended by a newline, and ignores whatever follows them. *out is changed
// only when every check has passed.
bool ParseDedicatedRecord(std::string_view text, DedicatedRecord* out) {
  std::string_view lines[3];
  for (auto& line : lines) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
  }
  auto digits = [](std::string_view v, size_t max) {
    return !v.empty() && v.size() <= max && v.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Allowing digits only rules out signs and blanks, and 7 digits cannot overflow the conversion
  // below. 20 digits are enough for the largest 64-bit number.
  if (!digits(lines[0], 7) || !digits(lines[1], 20) || lines[2].empty() || lines[2][0] != '/' ||
      lines[2].size() > 4096)
    return false;
  const long pid = std::strtol(std::string(lines[0]).c_str(), nullptr, 10);
  // Pid 1 is the system's first process, and 1 << 22 is 4194304, which has 7 digits and so needs
  // this separate check.
  if (pid <= 1 || pid >= (1L << 22)) return false;
  out->pid = pid_t(pid);
  out->start_ticks = std::string(lines[1]);
  out->program = std::string(lines[2]);
  return true;
}

pid_t RecordedDedicatedServer(const std::string& record_path) {
  std::ifstream in(record_path, std::ios::binary);
  if (!in) return -1;
  // Holds the longest valid record, 7 + 20 + 4096 characters and three newlines, 4126 in all, and
  // caps what is read from a larger file.
  std::string text(4200, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  in.close();
  DedicatedRecord r;
  // Parsing comes first, since r is meaningless without it. A process that has gone gives an empty
  // start time, which cannot equal the digits a parsed record holds.
  if (ParseDedicatedRecord(text, &r) && StartTicks(r.pid) == r.start_ticks && ProgramOf(r.pid) == r.program)
    return r.pid;
  std::error_code ec;
  std::filesystem::remove(record_path, ec);
  return -1;
}

std::string DedicatedRecordPath() { return WritablePath("kvds.run"); }

DedicatedStart LauncherDedicatedStart(const ServerChoices& choices, bool lan) {
  const LauncherValues& l = Launcher();
  DedicatedStart s;
  s.working_dir = l.base_dir.empty() ? "." : l.base_dir;
  s.program = (ProgramRoot().empty() ? std::string(".") : ProgramRoot()) + "/kvds";
  // Without a user directory the log goes under the working directory: with no base or game
  // directory set and a base game directory "g", it is "./g/kvds.log".
  s.log_path = l.user_dir.empty() ? s.working_dir + "/" + (l.game_dir.empty() ? l.base_game_dir : l.game_dir) + "/kvds.log"
                                  : UserGameDirFile("kvds.log");
  s.args = DedicatedServerArgs(choices, lan, FindSwitch("-vellum") != nullptr, DedicatedGameDir());
  // A comm list named on the launcher's command line names the masters of
  // everything it hosts, the listen server's and this one's alike.
  if (FindSwitch("-comm", true) && !SwitchValue().empty()) s.args.insert(s.args.end(), {"-comm", SwitchValue()});
  // If nothing is left after cleaning, StartDedicatedServer makes no password pipe.
  s.password = CleanServerText(choices.password);
  return s;
}

}  // namespace kv
