/*
 * Runs queued callbacks one after another on a single background thread. QueueWork appends under
 * the lock and wakes Serve, which takes the whole queue at once and runs it with the lock
 * released, so a callback may itself queue work. All state sits in the one Worker behind W().
 */
#include "content/worker_queue.h"

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

namespace {

struct Request {
  WorkCallback callback;
  void* arg1;
  void* arg2;
};

struct Worker {
  std::mutex lock;
  std::condition_variable event;
  std::vector<Request> pending;
  bool stop = false;
  std::thread thread;

  ~Worker() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stop = true;
    }
    event.notify_all();
    // A std::thread destroyed while still joinable ends the process, so it is joined here if
    // StopWorkerThread was not called.
    if (thread.joinable()) thread.join();
  }
};

Worker& W() {
  static Worker w;
  return w;
}

void Serve(void (*init)()) {
  if (init) init();
  Worker& w = W();
  for (;;) {
    std::vector<Request> taken;
    {
      std::unique_lock<std::mutex> hold(w.lock);
      w.event.wait(hold, [&] { return w.stop || !w.pending.empty(); });
      // Tested between batches: requests already taken run to the end first.
      if (w.stop) return;
      taken.swap(w.pending);
    }
    for (const Request& r : taken) r.callback(r.arg1, r.arg2);
  }
}

void Run(void (*init)()) {
  Serve(init);
  // The music requests use SDL on this thread; what SDL keeps per thread
  // (its error text) goes with it.
  SDL_TLSCleanup();
}

}  // namespace

void StartWorkerThread(void (*init)()) {
  Worker& w = W();
  if (w.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    // An earlier stop leaves the flag set, and the new thread would return at once.
    w.stop = false;
  }
  w.thread = std::thread(Run, init);
}

void StopWorkerThread() {
  Worker& w = W();
  {
    std::lock_guard<std::mutex> hold(w.lock);
    w.stop = true;
    w.pending.clear();
  }
  w.event.notify_all();
  if (w.thread.joinable()) w.thread.join();
}

bool WorkerThreadRunning() { return W().thread.joinable(); }

bool QueueWork(WorkCallback callback, void* arg1, void* arg2) {
  if (!callback) return false;
  Worker& w = W();
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.pending.size() >= kWorkQueueMax) return false;
    // Only waiting requests are compared, so a callback can be queued again while it runs.
    for (const Request& r : w.pending)
      if (r.callback == callback) return false;
    w.pending.push_back({callback, arg1, arg2});
  }
  w.event.notify_one();
  return true;
}

size_t PendingWork() {
  Worker& w = W();
  std::lock_guard<std::mutex> hold(w.lock);
  return w.pending.size();
}

}  // namespace kv
