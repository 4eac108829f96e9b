#include "browser/query_socket.h"

#include <strings.h>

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

bool Flag(const std::string& v) { return std::atoi(v.c_str()) != 0; }

void SendRequest(CServerInfo& s, const char* request, int status) {
  if (!s.socket) return;
  CMessageBuffer& b = s.socket->Buffer();
  b.Clear();
  b.WriteLong(-1);
  b.WriteString(request);
  s.socket->AsyncSelect(CAsyncSocket::FD_READ);
  s.status = status;
  s.socket->Send(b.Data(), b.CurSize());
  b.Clear();
  s.last_send_time = BrowserNow();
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

bool OpenQuerySocket(CServerInfo& s) {
  s.socket = std::make_unique<CKVAsyncSocket>(&s);
  if (!s.socket->Create(0, CAsyncSocket::FD_ALL)) {
    s.socket.reset();
    s.status = Idle;
    return false;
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
  if (!s.socket->Connect(s.address, s.port)) {
    s.status = ConnectFailed;
    return false;
  }
  s.status = Connected;
  return true;
}

void SendPing(CServerInfo& s) { SendRequest(s, "ping", PingSent); }
void SendInfo(CServerInfo& s) { SendRequest(s, "infostring\n", InfoSent); }
void SendPlayers(CServerInfo& s) { SendRequest(s, "players", PlayersSent); }
void SendRules(CServerInfo& s) { SendRequest(s, "rules", RulesSent); }

bool CKVAsyncSocket::ReceiveDatagram() {
  int n = Receive(buffer_.Data(), buffer_.MaxSize());
  if (n <= 0) return false;
  buffer_.SetCurSize(n);
  return true;
}

void CKVAsyncSocket::OnConnect(int error) {
  if (error == 0) {
    server_->status = Connected;
    server_->retry_count = 0;
  }
}

void CKVAsyncSocket::OnReceive(int error) {
  // The shared reply time is kept in single precision, but a round trip is
  // measured on the full clock: late in a long session a float's step would
  // make a fast answer measure 0 or less, and the ping filter then hides it.
  const double now = BrowserNow();
  SetLastReplyTime(static_cast<float>(now));
  CServerInfo& s = *server_;
  if (s.status == Idle) return;
  if (error == kErrNetDown) {
    ShowText(0, kTextNetworkDown);
    return;
  }
  if (s.last_send_time != 0.0 && s.svping == 0.0) s.svping = now - s.last_send_time;
  switch (s.status) {
    case PingSent:
      if (ReceiveDatagram()) ReadPingReply(buffer_, s, now);
      break;
    case InfoSent:
      if (ReceiveDatagram()) ReadInfoReply(buffer_, s, now);
      break;
    case PlayersSent:
      if (ReceiveDatagram()) ReadPlayersReply(buffer_, s, now);
      break;
    case RulesSent:
      if (ReceiveDatagram()) ReadRulesReply(buffer_, s);
      break;
    default:
      break;  // not expected now: left unread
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
  auto v = [&](const char* key) { return InfoValueForKey(info, key); };
  s.name = v("hostname");
  s.map = v("map");
  s.dir = v("gamedir");
  s.game = v("description");
  s.currentplayers = std::atoi(v("players").c_str());
  s.maxplayers = std::atoi(v("max").c_str());
  s.protocol = std::atoi(v("protocol").c_str());
  std::string type = v("type"), os = v("os");
  s.svtype = type.empty() ? '\0' : type[0];
  s.svos = os.empty() ? '\0' : os[0];
  s.password = Flag(v("password"));
  s.secure = Flag(v("secure"));
  s.proxytarget = Flag(v("proxytarget"));
  s.SetProxyAddress(v("proxyaddress"), false);
  s.version = std::atoi(v("modversion").c_str());
  s.svonly = Flag(v("svonly"));
  s.cldll = Flag(v("cldll"));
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
  std::string info = msg.ReadString();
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
