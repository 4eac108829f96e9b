/*
 * Sends the LAN info request and turns the datagrams that come back into server records.
 * OnReceive() passes each one to TakeLanReply(), which checks it before touching the document. The
 * document owns the sockets while they point back to it, so a search is ended by deleting them
 * through the document.
 */
#include "browser/lan_socket.h"

#include <arpa/inet.h>
#include <strings.h>
#include <sys/socket.h>

#include "browser/browser_clock.h"
#include "browser/filters.h"
#include "browser/net_game_doc.h"
#include "browser/query_socket.h"
#include "browser/server_info.h"

namespace kv {

bool CKVLanAsyncSocket::CreateLan() {
  if (created_) return true;
  // Linux offers no IPX sockets; the search goes on with UDP alone.
  if (ipx_) return false;
  if (!Create(0, FD_ALL)) return false;
  int on = 1;
  // Without SO_BROADCAST the system refuses to send to a broadcast address.
  if (setsockopt(Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(Handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    Close();
    return false;
  }
  if (!AsyncSelect(FD_READ | FD_WRITE)) return false;
  created_ = true;
  return true;
}

// The request is a long of -1, four 0xFF bytes, followed by the info command. With base port 27015
// it goes to 27015 through 27024. The buffer is shared with receiving and is cleared once the
// request is out.
void CKVLanAsyncSocket::Broadcast(const LanSettings& settings) {
  buffer_.Clear();
  buffer_.ResetOverflowed();
  buffer_.WriteLong(-1);
  buffer_.WriteString("infostring\n");
  broadcast_time_ = BrowserNow();
  broadcast_sent_ = true;
  if (!ipx_)
    for (int i = 0; i < kLanPortCount; ++i)
      SendTo(buffer_.Data(), buffer_.CurSize(), settings.broadcast_net, uint16_t(settings.base_port + i));
  buffer_.Clear();
  AsyncSelect(FD_READ | FD_WRITE);
}

void CKVLanAsyncSocket::OnReceive(int) {
  uint32_t ip = 0;
  uint16_t port = 0;
  const int n = ReceiveFrom(buffer_.Data(), buffer_.MaxSize(), &ip, &port);
  last_length_ = n > 0 ? n : 0;
  // An error or an empty datagram leaves a recorded length of 0 and changes nothing in the
  // document.
  if (n <= 0 || !owner_) return;
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, text, sizeof text);
  TakeLanReply(*owner_, buffer_.Data(), size_t(n), text, port, ipx_, BrowserNow());
  buffer_.Clear();
}

CServerInfo* TakeLanReply(CNetGameDoc& doc, const uint8_t* data, size_t size, const std::string& address, int port,
                          bool ipx, double now) {
  // Four bytes are the least that can hold the leading -1, and the upper bound keeps the copy
  // within the message buffer.
  if (!data || size < 4 || size > size_t(kLanBufferSize)) return nullptr;
  CMessageBuffer msg(kLanBufferSize);
  std::copy(data, data + size, msg.Data());
  msg.SetCurSize(int(size));
  msg.BeginReading();
  if (msg.ReadLong() != -1) return nullptr;
  if (strcasecmp(msg.ReadString(), "infostringresponse") != 0) return nullptr;
  std::string info = msg.ReadString();
  if (info.size() > 2047) info.resize(2047);
  CServerInfo* s = doc.AddServer(address.c_str(), port, false);
  if (!s) return nullptr;
  // An empty info string leaves the record's fields and its time stamp as they were; the directory
  // test below still applies.
  if (!info.empty()) {
    s->ipx = ipx;
    FillFromInfoString(*s, info);
    s->last_info_time = now;
  }
  // This test has to follow the filling, because the directory is known only from the info string.
  // A known server that now reports another game is removed as well.
  if (s->dir != kBrandedGameDir) {
    doc.RemoveServer(s);
    return nullptr;
  }
  return s;
}

bool StartLanSearch(CNetGameDoc& doc, bool mark, const LanSettings& settings) {
  // Stored before any socket is made, so it holds even when the search fails to start.
  doc.refresh_after_update = mark;
  doc.lan_socket = std::make_unique<CKVLanAsyncSocket>(&doc, false);
  if (!doc.lan_socket->CreateLan()) {
    doc.lan_socket.reset();
    return false;
  }
  doc.lan_socket->Broadcast(settings);
  doc.ipx_socket = std::make_unique<CKVLanAsyncSocket>(&doc, true);
  if (doc.ipx_socket->CreateLan()) {
    doc.ipx_socket->Broadcast(settings);
    doc.refresh_after_update = true;
  } else {
    doc.ipx_socket.reset();
  }
  return true;
}

bool StartLanSearch(CNetGameDoc& doc, bool mark) { return StartLanSearch(doc, mark, LauncherLanSettings()); }

void StopLanSearch(CNetGameDoc& doc) {
  doc.lan_socket.reset();
  doc.ipx_socket.reset();
}

}  // namespace kv
