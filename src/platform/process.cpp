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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = StartProcess(program, args);
  if (pid <= 0) return false;
  std::thread([pid] { WaitProcess(pid); }).detach();
  return true;
}

bool OpenWithDefaultHandler(const std::string& target) {
  // xdg-open reads a leading '-' as an option; addresses and paths never need one.
  if (target.empty() || target[0] == '-') return false;
  for (unsigned char c : target)
    if (c < 32 || c == 127) return false;
  return StartDetached("xdg-open", {target});
}

}  // namespace kv
