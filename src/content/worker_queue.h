// The one background worker: a queue of at most 10 requests, run in order
// on a single thread. Only the music code posts to it.
#pragma once
#include <cstddef>

namespace kv {

using WorkCallback = void (*)(void* arg1, void* arg2);

inline constexpr size_t kWorkQueueMax = 10;

// Starts the thread; `init` (may be null) runs on it first.
void StartWorkerThread(void (*init)() = nullptr);
// Stops the thread after the request it is running; pending requests are
// dropped. Called at the end of the process.
void StopWorkerThread();
bool WorkerThreadRunning();

// Refused (false) when the same callback is already pending or 10 requests
// are pending. Requests queued before the thread starts wait for it.
bool QueueWork(WorkCallback callback, void* arg1, void* arg2);
size_t PendingWork();

}  // namespace kv
