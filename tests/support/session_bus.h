// A private session bus for a test (no services started on demand, so no
// notification daemon of this machine can answer in the test's place) and a
// child process whose output the test reads line by line.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kv::test {

// A child whose standard output the test reads line by line.
class Child {
 public:
  bool Start(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    return pid_ > 0;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // The next line, waiting at most `seconds`; false on time-out or end.
  bool ReadLine(std::string* line, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        *line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

// The bus itself, in `dir`; DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class SessionBus {
 public:
  ~SessionBus() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  bool Start(const std::filesystem::path& dir) {
    const std::string socket = (dir / "bus").string();
    std::ofstream(dir / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    if (!bus_.Start({"dbus-daemon", "--nofork", "--config-file=" + (dir / "bus.conf").string(), "--print-address=1"}))
      return false;
    std::string address;
    if (!bus_.ReadLine(&address)) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }
  // kvnotifyd with `args`, once it has taken the service's name.
  bool StartNotifications(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(KV_GAME_DIR) + "/kvnotifyd");
    std::string line;
    return service.Start(args) && service.ReadLine(&line) && line == "ready";
  }
  Child service;

 private:
  Child bus_;
};

}  // namespace kv::test
