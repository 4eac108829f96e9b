// Querying one server: the record's UDP socket, the four requests (ping,
// info, players, rules) and what each reply puts into the record.
#pragma once
#include <string_view>

#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

class CServerInfo;

inline constexpr int kQueryBufferSize = 8192;
inline constexpr size_t kRuleKeyMax = 63;
inline constexpr size_t kRuleValueMax = 255;
inline constexpr int kMaxRules = 256;

class CKVAsyncSocket : public CAsyncSocket {
 public:
  explicit CKVAsyncSocket(CServerInfo* server) : server_(server) {}
  CMessageBuffer& Buffer() { return buffer_; }
  void OnReceive(int error) override;
  void OnConnect(int error) override;

 private:
  // Receives one datagram into the buffer; false when there was none.
  bool ReceiveDatagram();
  CMessageBuffer buffer_{kQueryBufferSize};
  CServerInfo* server_;
};

// Operations on a record (each does nothing useful without its socket).
bool OpenQuerySocket(CServerInfo& s);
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
