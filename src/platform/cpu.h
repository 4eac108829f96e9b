// Processor probes for the engine's CPU values.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv {

// True when the processor reports MMX (identification function 1, bit 23).
bool CpuHasMmx();
// True when the processor has a readable time-stamp counter (bit 4).
bool CpuHasTsc();
// Measures the counter's rate in MHz: waits 250 ms, reads it, waits 1000 ms
// more, reads it again; (difference + 500000) / 1000000. 166 without a counter.
int MeasureCpuMhz();

// The same measurement on a thread of its own, so that start-up does not
// wait 1.25 s for a value only the engine and the dialog transitions use.
class CpuSpeedMeasurement {
 public:
  CpuSpeedMeasurement() = default;
  ~CpuSpeedMeasurement() { Cancel(); }
  CpuSpeedMeasurement(const CpuSpeedMeasurement&) = delete;
  CpuSpeedMeasurement& operator=(const CpuSpeedMeasurement&) = delete;

  // Starts measuring (a measurement already running is cancelled first).
  void Start();
  bool running() const { return thread_.joinable(); }
  // Waits for the result; 0 when nothing was started or it was cancelled.
  int Wait();
  // Ends the measurement early (at exit) and waits for its thread.
  void Cancel();

 private:
  // Sleeps `ms` unless cancelled; false when cancelled.
  bool Sleep(int ms);
  void Run();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  int result_ = 0;
};

}  // namespace kv
