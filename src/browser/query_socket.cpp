#include "browser/query_socket.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "browser/browser_clock.h"
#include "browser/info_string.h"
#include "browser/server_info.h"
#include "content/text_table.h"

namespace kv {

namespace {

constexpr int kTextNetworkDown = 7;
constexpr int kTextNoPlayerMemory = 8;

// The request is sent from its own bytes: the reply buffer is not touched,
// so a request costs no clearing of it.
void SendRequest(CServerInfo& s, std::string_view request, int status) {
  if (!s.socket) return;
  char datagram[32] = {'\xff', '\xff', '\xff', '\xff'};
  std::memcpy(datagram + 4, request.data(), request.size());
  datagram[4 + request.size()] = '\0';
  s.socket->AsyncSelect(CAsyncSocket::FD_READ);
  s.status = status;
  // Taken before the send: the answer's arrival is stamped by the system
  // and may come before a clock read after it.
  s.last_send_time = BrowserNow();
  s.socket->Send(datagram, static_cast<int>(request.size()) + 5);
  s.socket->CountRequest();
}

bool HeaderOk(CMessageBuffer& msg) {
  msg.BeginReading();
  return msg.ReadLong() == -1;
}

int SecondsToInt(float f) {
  if (!std::isfinite(f)) return 0;
  if (f >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (f <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(f);
}

}  // namespace

bool OpenQuerySocket(CServerInfo& s, std::unique_ptr<CKVAsyncSocket> spare) {
  if (spare && spare->IsOpen()) {
    spare->AttachTo(&s);
    s.socket = std::move(spare);
  } else {
    s.socket = std::make_unique<CKVAsyncSocket>(&s);
    if (!s.socket->Create(0, CAsyncSocket::FD_ALL)) {
      // Out of descriptors the record waits on, still queued, for one to
      // free; any other refusal ends it.
      if (!OutOfSockets(s.socket->LastError())) s.status = Idle;
      s.socket.reset();
      return false;
    }
    s.socket->StampArrivals();
  }
  const int n = PingCount();
  for (int i = 0; i < n; ++i) s.ping_history[i] = 0.0;
  s.status = SocketOpen;
  s.pings_left = n;
  return true;
}

bool BindQuerySocket(CServerInfo& s) {
  if (!s.socket) return false;
  if (!s.socket->AsyncSelect(CAsyncSocket::FD_ALL)) {
    s.CloseSocket();
    s.status = Idle;
    return false;
  }
  // The peer is kept by the socket, not the system: moving a socket to the
  // next server of a run then costs no system call.
  if (!s.socket->SetPeer(s.address, s.port)) {
    s.status = ConnectFailed;
    return false;
  }
  // Only the new peer is heard from now on. An answer the last peer still
  // owed may have come in before the switch: dropped here, so it cannot even
  // be taken as a sign of life of the new one.
  if (s.socket->MayHoldStale()) s.socket->DiscardPending();
  s.status = Connected;
  return true;
}

void CKVAsyncSocket::Detach() {
  AsyncSelect(0);
  observer_ = nullptr;
  server_ = nullptr;
}

void CKVAsyncSocket::AttachTo(CServerInfo* server) {
  server_ = server;
  reused_ = true;
  stale_possible_ = unanswered_ > 0;
  unanswered_ = 0;
  buffer_.SetCurSize(0);
  AsyncSelect(FD_ALL);
}

static_assert(sizeof("infostring\n") + 4 <= 32);
void SendPing(CServerInfo& s) { SendRequest(s, "ping", PingSent); }
void SendInfo(CServerInfo& s) { SendRequest(s, "infostring\n", InfoSent); }
void SendPlayers(CServerInfo& s) { SendRequest(s, "players", PlayersSent); }
void SendRules(CServerInfo& s) { SendRequest(s, "rules", RulesSent); }

bool CKVAsyncSocket::ReceiveDatagram() {
  int n = Receive(buffer_.Data(), buffer_.MaxSize());
  if (n <= 0) return false;
  if (unanswered_ > 0) --unanswered_;
  buffer_.SetCurSize(n);
  return true;
}

void CKVAsyncSocket::OnConnect(int error) {
  if (!server_) return;
  if (error == 0) {
    server_->status = Connected;
    server_->retry_count = 0;
  }
  if (observer_) observer_->ServerNotified(*server_, tag_);
}

void CKVAsyncSocket::OnReceive(int error) {
  if (!server_) {  // kept spare: nobody is listening
    DiscardPending();
    return;
  }
  // The observer may close this socket: tell it last, through locals.
  QueryObserver* observer = observer_;
  CServerInfo* server = server_;
  const size_t tag = tag_;
  HandleReceive(error);
  if (observer) observer->ServerNotified(*server, tag);
}

void CKVAsyncSocket::HandleReceive(int error) {
  CServerInfo& s = *server_;
  const bool expected = s.status == PingSent || s.status == InfoSent || s.status == PlayersSent || s.status == RulesSent;
  // Read first: the reply is timed by when it arrived, which the socket
  // knows, not by when this loop came round to it. The shared reply time is
  // kept in single precision, but a round trip is measured on the full
  // clock: late in a long session a float's step would make a fast answer
  // measure 0 or less, and the ping filter then hides it.
  const bool got = s.status != Idle && error != kErrNetDown && expected && ReceiveDatagram();
  double now = BrowserNow();
  // Never before the request went out (a clock stepped by hand, as tests
  // and a paused engine do, does not run with real time).
  if (got && ArrivalAge() > 0.0) now = std::max(now - ArrivalAge(), std::min(now, s.last_send_time));
  SetLastReplyTime(static_cast<float>(now));
  if (s.status == Idle) return;
  if (error == kErrNetDown) {
    ShowText(0, kTextNetworkDown);
    return;
  }
  if (s.last_send_time != 0.0 && s.svping == 0.0) s.svping = now - s.last_send_time;
  if (!got) return;  // not expected now: left unread
  switch (s.status) {
    case PingSent:
      ReadPingReply(buffer_, s, now);
      break;
    case InfoSent:
      ReadInfoReply(buffer_, s, now);
      break;
    case PlayersSent:
      ReadPlayersReply(buffer_, s, now);
      break;
    default:
      ReadRulesReply(buffer_, s);
      break;
  }
}

bool ReadPingReply(CMessageBuffer& msg, CServerInfo& s, double now) {
  if (!HeaderOk(msg) || msg.ReadByte() != 'j') return false;
  if (s.last_send_time != 0.0) s.svping = now - s.last_send_time;
  s.status = PingAnswered;
  s.retry_count = 0;
  return true;
}

void FillFromInfoString(CServerInfo& s, std::string_view info) {
  enum Key { kHost, kMap, kDir, kDescription, kPlayers, kMax, kProtocol, kType, kOs, kPassword, kSecure,
             kProxyTarget, kProxyAddress, kModVersion, kSvOnly, kClDll, kKeys };
  static constexpr std::string_view kNames[kKeys] = {
      "hostname", "map",    "gamedir",     "description",  "players",    "max",    "protocol", "type", "os",
      "password", "secure", "proxytarget", "proxyaddress", "modversion", "svonly", "cldll"};
  std::string_view v[kKeys];
  // One pass over the pairs; the first pair of each key counts.
  InfoValuesForKeys(info, kNames, v, kKeys);
  auto number = [&](Key k) {
    // Copied only to give atoi its terminator; a short value needs no heap.
    char buf[32];
    if (v[k].size() >= sizeof buf) return std::atoi(std::string(v[k]).c_str());
    if (!v[k].empty()) std::memcpy(buf, v[k].data(), v[k].size());
    buf[v[k].size()] = '\0';
    return std::atoi(buf);
  };
  auto flag = [&](Key k) { return number(k) != 0; };
  s.name.assign(v[kHost]);
  s.map.assign(v[kMap]);
  s.dir.assign(v[kDir]);
  s.game.assign(v[kDescription]);
  s.currentplayers = number(kPlayers);
  s.maxplayers = number(kMax);
  s.protocol = number(kProtocol);
  s.svtype = v[kType].empty() ? '\0' : v[kType][0];
  s.svos = v[kOs].empty() ? '\0' : v[kOs][0];
  s.password = flag(kPassword);
  s.secure = flag(kSecure);
  s.proxytarget = flag(kProxyTarget);
  s.SetProxyAddress(v[kProxyAddress], false);
  s.version = number(kModVersion);
  s.svonly = flag(kSvOnly);
  s.cldll = flag(kClDll);
  s.mod = false;
  s.proxy = s.svtype == 'p';
  s.url.clear();
  s.dl.clear();
  s.kvversion.clear();
  s.size = 0;
}

bool ReadInfoReply(CMessageBuffer& msg, CServerInfo& s, double now) {
  if (!HeaderOk(msg)) return false;
  if (strcasecmp(msg.ReadString(), "infostringresponse") != 0) return false;
  // The text stays in the buffer until its next string is read.
  const std::string_view info = msg.ReadString();
  if (info.empty()) return false;
  FillFromInfoString(s, info);
  s.status = InfoAnswered;
  s.retry_count = 0;
  s.last_info_time = now;
  return true;
}

bool ReadPlayersReply(CMessageBuffer& msg, CServerInfo& s, double now) {
  if (!HeaderOk(msg) || msg.ReadByte() != 'D') return false;
  const int count = msg.ReadByte();
  if (count > 0 && count <= s.currentplayers) {
    // The server's own numbers decide how many it sends; the array decides
    // how many we can keep.
    const int slots = static_cast<int>(s.players.size());
    for (int i = 0; i < count && i < s.currentplayers && i < slots; ++i) {
      const int id = msg.ReadByte();
      std::string name = msg.ReadString();
      const int frags = msg.ReadLong();
      const float seconds = msg.ReadFloat();
      if (msg.BadRead()) break;  // entry cut off by the end of the datagram
      auto& slot = s.players[static_cast<size_t>(i)];
      if (!slot) {
        slot.reset(new (std::nothrow) CPlayerInfo);
        if (!slot) {
          ShowText(0, kTextNoPlayerMemory);
          return false;
        }
      }
      CPlayerInfo& p = *slot;
      p.id = id;
      p.name = std::move(name);
      p.colors = 0;
      p.frags = frags;
      p.time = SecondsToInt(seconds);
      p.receive_time = now;
    }
  }
  s.retry_count = 0;
  s.status = PlayersAnswered;
  return true;
}

bool ReadRulesReply(CMessageBuffer& msg, CServerInfo& s) {
  if (!HeaderOk(msg) || msg.ReadByte() != 'E') return false;
  const int count = msg.ReadShort();
  if (count >= 1 && count <= kMaxRules) {
    s.ClearRules();
    for (int i = 0; i < count; ++i) {
      std::string key = msg.ReadString();
      std::string value = msg.ReadString();
      if (msg.BadRead()) break;  // pair cut off by the end of the datagram
      if (key.size() > kRuleKeyMax) key.resize(kRuleKeyMax);
      if (value.size() > kRuleValueMax) value.resize(kRuleValueMax);
      s.AddRule(std::move(key), std::move(value));
    }
  }
  s.status = RulesAnswered;
  s.retry_count = 0;
  return true;
}

}  // namespace kv
