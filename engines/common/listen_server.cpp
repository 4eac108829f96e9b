/*
 * Runs a GameHost on a background thread and lets other threads query it. The thread and the
 * public calls share host_, and mutex_ is held around each use of it except the wait. Start and
 * Stop also change thread_, which the mutex does not cover, so they and running() belong to one
 * controlling thread.
 */
#include "listen_server.h"

#include <chrono>

namespace kv::eng {

namespace {

double Now() {
  using namespace std::chrono;
  // A steady clock keeps timeouts unaffected by changes to the system time.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool ListenServer::Start(const HostSettings& settings, std::string* error) {
  Stop("Server restarting.");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!host_.Start(settings, Now(), error)) return false;
  }
  // Stop has already joined the old thread, so clearing the flag cannot revive it.
  stop_ = false;
  thread_ = std::thread([this] {
    while (!stop_) {
      // The sockets stay open until the thread has ended, so waiting
      // outside the lock is safe.
      host_.Wait(50);
      std::lock_guard<std::mutex> lock(mutex_);
      host_.Service(Now());
    }
  });
  return true;
}

void ListenServer::Stop(const std::string& reason) {
  // Join before taking the lock: the thread needs the mutex to finish its round, and holding it
  // here would deadlock.
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  host_.Stop(reason);
}

uint16_t ListenServer::port() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_.port();
}

std::vector<std::string> ListenServer::TakeEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_.TakeEvents();
}

std::vector<ReplyPlayer> ListenServer::Players() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_.Players(Now());
}

std::vector<std::string> ListenServer::AcknowledgingMasters() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_.AcknowledgingMasters();
}

std::string ListenServer::InfoString() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_.InfoString(Now());
}

}  // namespace kv::eng
