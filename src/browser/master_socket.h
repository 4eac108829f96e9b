// The master server exchange: list requests and replies (server addresses
// in batches) and the directory request that also tells whether this
// launcher is out of date.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

class CNetGameDoc;

inline constexpr int kMasterBufferSize = 8192;
inline constexpr size_t kFilterStringMax = 1023;
inline constexpr int kQuickJoinServerLimit = 200;

// Bounds on one master's list. A master that never names a last batch, or
// points back at one already asked for, would otherwise keep the fetch going
// and the list growing for as long as it likes.
struct MasterListLimits {
  int batches = 4096;
  int servers = 50000;
  double seconds = 60.0;  // from the first request to this master
  // Quiet time before the last request goes again, and as long again before
  // the master is given up (or its list taken as it stands).
  double silence = 4.0;
};

// Why a list ended before the master said it was complete.
enum class MasterListStop { kNone, kRepeatedSequence, kBatchLimit, kServerLimit, kTimeLimit };
const char* MasterListStopText(MasterListStop stop);

class CKVMasterAsyncSocket : public CAsyncSocket {
 public:
  explicit CKVMasterAsyncSocket(CNetGameDoc* owner);
  void OnReceive(int error) override;

  // Host "connect": three tries, 50 ms apart.
  bool BindTo(const std::string& host, int port);
  void SendListRequest(int sequence);
  // Sends what the buffer holds and keeps it as the last request.
  void SendBuffer();
  // The last request again (a reply overwrites the buffer, not the request).
  void Resend();
  void SetFilter(std::string_view filter);
  // Ends the list with what has arrived: no further batch is asked for.
  void StopList(MasterListStop why);

  // Parses one datagram held in the buffer (CurSize bytes).
  void HandleDatagram();

  CNetGameDoc* owner = nullptr;
  bool done = false;
  CMessageBuffer buffer{kMasterBufferSize};
  int received_length = 0;
  double last_receive_time = 0.0;
  int silence = 1;
  int received_count = 0;
  std::string filter;
  MasterListLimits limits;
  int batches = 0;  // list replies taken
  // Set on the socket that sent a directory request: only its directory
  // replies are read (any master could otherwise add masters at any time).
  bool directory_asked = false;
  MasterListStop stop = MasterListStop::kNone;

 private:
  void ReadListReply();
  void ReadDirectoryReply();
  std::string last_request_;
  // Sequence numbers asked for so far, the one outstanding, how often it was
  // sent, and whether the one before it went out more than once (a late
  // copy of its reply may then still arrive once).
  std::vector<int> asked_;
  int outstanding_ = 0;
  int outstanding_sends_ = 0;
  bool late_copy_possible_ = false;
};

// Creates a master socket on any local port; nullptr when that fails.
std::unique_ptr<CKVMasterAsyncSocket> CreateMasterSocket(CNetGameDoc* owner);

// Clears the document's directory-received flag, replaces its directory
// socket and sends 'v' with the product version and ident.
void SendDirectoryRequest(CNetGameDoc& doc, const std::string& host, int port);

// Once per process: the out-of-date question was asked (tests reset it).
bool OutOfDateHandled();
void ResetOutOfDateHandled();

}  // namespace kv
