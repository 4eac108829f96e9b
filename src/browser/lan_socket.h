// LAN discovery: the info request broadcast to ten ports and the replies
// that come back, each of which becomes a server of the LAN document.
// The document holds at most one socket of each kind; on this platform
// there is no IPX, so that half fails to be created and is dropped.
//
// Use from a LAN dialog: StartLanSearch(doc, true), let the sockets' read
// notifications run (the modal loop pumps them) for two seconds,
// StopLanSearch(doc), then doc.RefreshLan() queries what was found.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "browser/lan_settings.h"
#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

class CNetGameDoc;
class CServerInfo;

inline constexpr int kLanBufferSize = 8192;

class CKVLanAsyncSocket : public CAsyncSocket {
 public:
  CKVLanAsyncSocket(CNetGameDoc* owner, bool ipx) : owner_(owner), ipx_(ipx) {}

  // Does nothing when already created. UDP: a datagram socket on any port
  // with broadcasting and address reuse on. IPX: not offered here, fails.
  bool CreateLan();
  // Sends the info request to the ten ports from the settings' base port.
  void Broadcast(const LanSettings& settings);
  void OnReceive(int error) override;

  bool ipx() const { return ipx_; }
  bool created() const { return created_; }
  bool broadcast_sent() const { return broadcast_sent_; }
  double broadcast_time() const { return broadcast_time_; }
  int last_length() const { return last_length_; }
  CMessageBuffer& Buffer() { return buffer_; }

 private:
  CNetGameDoc* owner_;
  bool ipx_;
  bool created_ = false;
  bool broadcast_sent_ = false;
  double broadcast_time_ = 0;
  int last_length_ = 0;
  CMessageBuffer buffer_{kLanBufferSize};
};

// Takes one datagram that came back from `address`:`port` (dotted text):
// an info response adds or updates the server in the document and fills it
// from the info string; a server of another game directory than the
// edition's is taken out again. Returns the record kept, or null.
CServerInfo* TakeLanReply(CNetGameDoc& doc, const uint8_t* data, size_t size, const std::string& address, int port,
                          bool ipx, double now);

// Creates the sockets and broadcasts; the refresh-after-update mark is
// stored and, when the IPX half works, set. False when not even the UDP
// socket could be made.
bool StartLanSearch(CNetGameDoc& doc, bool mark, const LanSettings& settings);
bool StartLanSearch(CNetGameDoc& doc, bool mark);  // the launcher's settings
// Deletes both sockets: later replies are not read.
void StopLanSearch(CNetGameDoc& doc);

}  // namespace kv
