/*
 * Starts a chat room program as a child process, learns its port from its standard output, and
 * ends it again. StartChatProcess builds the arguments and environment, spawns the child with a
 * pipe as its output, and reads lines until the room is ready or time runs out. A child that does
 * not get that far is ended through StopChatProcess, so a caller receives a process only on
 * success.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "chat_services.h"
#include "platform/clock.h"

extern char** environ;

namespace kv {

bool StartChatProcess(const std::string& program, const TestChatRoomConfig& room, ChatProcess* out, std::string* error,
                      int ms, bool wait_listed) {
  // These strings own the text that argv points into, so the vector must not change once argv is
  // built.
  std::vector<std::string> args = {program,         "--port", std::to_string(room.port), "--name", room.name,
                                   "--max-users", std::to_string(room.max_users)};
  if (!room.directory.empty()) {
    args.insert(args.end(), {"--directory", room.directory, "--path", room.path});
  }
  if (room.legacy_peer) args.insert(args.end(), {"--legacy-peer", "1"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The password travels in the environment: a command line is visible to
  // every user of the machine, a process's environment only to its owner.
  const std::string prefix = std::string(kChatPasswordVariable) + "=";
  // An inherited password variable is left out, so a room without a password does not pick one up
  // from this process.
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env_text.emplace_back(*e);
  if (!room.password.empty()) env_text.push_back(prefix + room.password);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec; dup2 clears that flag on descriptor 1, so the child keeps
  // just its output.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // posix_spawn returns its error number, hence strerror(rc) and not errno. With the parent's
  // write end closed, read can report end of file when the child exits.
  if (rc != 0) {
    ::close(pipe_fds[0]);
    *error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }

  // "port N" as soon as it listens, "ready" once the directory lists it.
  std::string said;
  int port = 0;
  bool ready = false;
  const double start = MonotonicSeconds();
  while (!ready) {
    // The limit covers the whole wait, not each poll: with ms 5000 and 1200 ms gone, 3800 remain.
    const int left = ms - static_cast<int>((MonotonicSeconds() - start) * 1000.0);
    if (left <= 0) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
    if (said.size() > 4096) break;
    size_t line_end;
    // One read may hold several lines or part of one: "port 4100\nrea" yields the port and keeps
    // "rea" for the next read.
    while ((line_end = said.find('\n')) != std::string::npos) {
      std::string line = said.substr(0, line_end);
      said.erase(0, line_end + 1);
      if (line.rfind("port ", 0) == 0) {
        port = std::atoi(line.c_str() + 5);
        if (!wait_listed) ready = true;
      }
      if (line == "ready") ready = true;
    }
  }
  ::close(pipe_fds[0]);
  ChatProcess started{pid, static_cast<uint16_t>(port)};
  // A "ready" without a usable port line counts as failure too, and the child is then stopped and
  // reaped.
  if (!ready || port <= 0 || port > 65535) {
    StopChatProcess(&started);
    *error = program + " did not report its room ready";
    return false;
  }
  *out = started;
  return true;
}

void StopChatProcess(ChatProcess* process) {
  if (process->pid <= 0) return;
  ::kill(process->pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    pid_t r = ::waitpid(process->pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as ended.
    if (r == process->pid || (r < 0 && errno == ECHILD)) {
      process->pid = -1;
      return;
    }
    ::usleep(10000);
  }
  ::kill(process->pid, SIGKILL);
  ::waitpid(process->pid, &status, 0);
  // The cleared pid turns a second call into a no-op, so a reused process number is not signalled.
  process->pid = -1;
}

}  // namespace kv
