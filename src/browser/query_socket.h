// Querying one server: the record's UDP socket, the four requests (ping,
// info, players, rules) and what each reply puts into the record.
#pragma once
#include <memory>
#include <string_view>

#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

class CServerInfo;

inline constexpr int kQueryBufferSize = 8192;
inline constexpr size_t kRuleKeyMax = 63;
inline constexpr size_t kRuleValueMax = 255;
inline constexpr int kMaxRules = 256;

// Told after a record's socket delivered a notification, so a refresh run
// looks at the records that heard something instead of at all of them.
class QueryObserver {
 public:
  virtual ~QueryObserver() = default;
  // `tag`: what the observer gave with SetObserver (its own index).
  virtual void ServerNotified(CServerInfo& s, size_t tag) = 0;
};

class CKVAsyncSocket : public CAsyncSocket {
 public:
  explicit CKVAsyncSocket(CServerInfo* server) : server_(server) {}
  CMessageBuffer& Buffer() { return buffer_; }
  void OnReceive(int error) override;
  void OnConnect(int error) override;
  void SetObserver(QueryObserver* observer, size_t tag = 0) {
    observer_ = observer;
    tag_ = tag;
  }
  // A socket kept for the next server of a run: it hears nothing until it
  // is handed to a record again, and then drops what its last peer sent.
  void Detach();
  void AttachTo(CServerInfo* server);
  bool Reused() const { return reused_; }
  // Requests sent that no datagram has answered yet, and whether the peer
  // before the current one left any.
  void CountRequest() { ++unanswered_; }
  bool MayHoldStale() const { return stale_possible_; }

 private:
  // Receives one datagram into the buffer; false when there was none.
  bool ReceiveDatagram();
  void HandleReceive(int error);
  CMessageBuffer buffer_{kQueryBufferSize};
  CServerInfo* server_;
  QueryObserver* observer_ = nullptr;
  size_t tag_ = 0;
  bool reused_ = false;
  bool stale_possible_ = false;
  int unanswered_ = 0;
};

// Operations on a record (each does nothing useful without its socket).
// `spare`: a socket another record of the run is done with, taken instead of
// making a new one. A record that gets no socket because the process is out
// of descriptors stays `Queued`.
bool OpenQuerySocket(CServerInfo& s, std::unique_ptr<CKVAsyncSocket> spare = nullptr);
bool BindQuerySocket(CServerInfo& s);
void SendPing(CServerInfo& s);
void SendInfo(CServerInfo& s);
void SendPlayers(CServerInfo& s);
void SendRules(CServerInfo& s);

// Reply readers over a received datagram (the buffer's current size). Each
// returns true when it took the datagram and moved the record's status.
bool ReadPingReply(CMessageBuffer& msg, CServerInfo& s, double now);
bool ReadInfoReply(CMessageBuffer& msg, CServerInfo& s, double now);
bool ReadPlayersReply(CMessageBuffer& msg, CServerInfo& s, double now);
bool ReadRulesReply(CMessageBuffer& msg, CServerInfo& s);

// Fills the record's announced fields from an info string (shared with LAN
// discovery). Status, retries and round trip are left alone.
void FillFromInfoString(CServerInfo& s, std::string_view info);

}  // namespace kv
