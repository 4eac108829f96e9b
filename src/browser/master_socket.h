// The master server exchange: list requests and replies (server addresses
// in batches) and the directory request that also tells whether this
// launcher is out of date.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

class CNetGameDoc;

inline constexpr int kMasterBufferSize = 8192;
inline constexpr size_t kFilterStringMax = 1023;
inline constexpr int kQuickJoinServerLimit = 200;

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

 private:
  void ReadListReply();
  void ReadDirectoryReply();
  std::string last_request_;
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
