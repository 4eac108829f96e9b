// Fetching the server list: walks the masters in order, each getting the
// first request and one resend 4 seconds apart; after data has come, 4
// seconds of silence resend the last request and 4 more end the fetch.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "browser/master_socket.h"

namespace kv {

class CNetGameDoc;
class MasterSource;

inline constexpr double kMasterSilence = 4.0;

class MasterListRequest {
 public:
  enum Result { kReceived = 0, kNoMaster = 1, kAllFailed = 2 };
  using Progress = std::function<void(const std::string&)>;

  MasterListRequest(CNetGameDoc* doc, MasterSource* masters, Progress progress);

  void Start(const std::string& filter);
  void Tick();
  bool Active() const { return active_; }
  // -1 while running; the result once finished.
  int Result() const { return result_; }
  CKVMasterAsyncSocket* Socket() const { return socket_.get(); }
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  // Why the list that was kept ended early (kNone: complete, or none came).
  MasterListStop Stopped() const { return stopped_; }
  int ReceivedCount() const { return received_; }

  MasterListLimits limits;

 private:
  void RequestFrom(const std::string& filter);
  void NextMaster();
  void Finish(int result);
  void Report(const char* fmt, ...);
  void FinishReceived();

  CNetGameDoc* doc_;
  MasterSource* masters_;
  Progress progress_;
  bool active_ = false;
  int result_ = -1;
  double start_time_ = 0.0;
  double last_progress_ = -1.0;
  std::unique_ptr<CKVMasterAsyncSocket> socket_;
  std::string host_;
  int port_ = 0;
  std::string filter_;  // every master is asked with the same filter
  MasterListStop stopped_ = MasterListStop::kNone;
  int received_ = 0;
};

}  // namespace kv
