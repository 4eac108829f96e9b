/*
 * Starts child processes with posix_spawn and collects their exit status. A pid from StartProcess
 * or StartDefaultHandler stays a zombie after its end until WaitProcess, ProcessFinished or
 * ReapInBackground collects it; StartDetached and OpenWithDefaultHandler arrange that themselves.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace kv {

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return -1;
  std::vector<char*> argv;
  // Two extra slots hold the program name and the closing null. The pointers borrow from the
  // caller's strings, which outlive the spawn call.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool has_slash = program.find('/') != std::string::npos;
  int rc = has_slash ? posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                     : posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  return rc == 0 ? pid : -1;
}

int WaitProcess(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;
  // A child killed by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProcessFinished(pid_t pid, int* exit_code) {
  if (pid <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // Also reached when waitpid fails, for instance because the child was already reaped; that
  // counts as ended, with -1.
  if (exit_code) *exit_code = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

void ReapInBackground(pid_t pid) {
  // The pid is captured by value because the detached thread outlives this call.
  if (pid > 0) std::thread([pid] { WaitProcess(pid); }).detach();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = StartProcess(program, args);
  if (pid <= 0) return false;
  ReapInBackground(pid);
  return true;
}

pid_t StartDefaultHandler(const std::string& target) {
  // xdg-open reads a leading '-' as an option; addresses and paths never need one.
  if (target.empty() || target[0] == '-') return -1;
  // Control characters are refused; unsigned char keeps UTF-8 bytes above 127 from turning
  // negative and being refused too.
  for (unsigned char c : target)
    if (c < 32 || c == 127) return -1;
  return StartProcess("xdg-open", {target});
}

bool OpenWithDefaultHandler(const std::string& target) {
  pid_t pid = StartDefaultHandler(target);
  if (pid <= 0) return false;
  ReapInBackground(pid);
  return true;
}

}  // namespace kv
