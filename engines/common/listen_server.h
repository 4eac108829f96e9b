// The engine's listen server: a GameHost served from a thread of its own,
// so the server keeps answering while the engine is behind the launcher's
// menu (frames then run only when the launcher forces one).
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_host.h"

namespace kv::eng {

class ListenServer {
 public:
  ~ListenServer() { Stop("Server shut down."); }

  // Stops a running server first. False with the reason when it cannot start.
  bool Start(const HostSettings& settings, std::string* error);
  void Stop(const std::string& reason);
  bool running() const { return thread_.joinable(); }
  uint16_t port();
  std::vector<std::string> TakeEvents();
  std::vector<ReplyPlayer> Players();
  std::vector<std::string> AcknowledgingMasters();
  std::string InfoString();

 private:
  std::mutex mutex_;
  GameHost host_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace kv::eng
