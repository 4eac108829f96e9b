// Synchronous TCP/UDP socket wrapper whose every wait is bounded by a time
// limit in milliseconds. Results are ES_ codes (0 = success); failing system
// calls give the errno mapped onto the classic socket error numbers, so the
// numbers and names read the same on every platform.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kv {

enum EsCode : int {
  ES_NO_ERROR = 0,
  ES_ERROR_NO_TYPE = 1,
  ES_INVALID_ADDR = 2,
  ES_INVALID_SOCKET = 3,
  ES_INCOMPLETE_SEND = 4,
  ES_INCOMPLETE_RECV = 5,
  ES_DISCONNECTED = 6,
  ES_LMSG_TOO_LARGE = 7,
  ES_WRONG_LSERVICE = 8,
  ES_WRONG_LMESSAGE = 9,
  ES_INVALID_LMSG = 10,
  ES_PARTIAL_SENDTO = 11,
  ES_TIMED_OUT = 12,
  ES_ERROR_STREAM_NOT_ALLOWED = 13,
  ES_SHUTDOWN = 14,
};

// errno value -> classic socket error number (10004 ... 10101). Values with
// no classic counterpart become 20000 + errno, which has no name.
int EsCodeFromErrno(int err);
// "ES_TIMED_OUT", "ES_WSAECONNREFUSED", ...; "" for a code without a name.
std::string EsErrorName(int code);

// Dotted IPv4 first, then a name lookup (first IPv4 answer). The address is
// in network order.
bool EsResolve(const std::string& host, uint32_t* address);
sockaddr_in EsMakeAddress(uint32_t address_net, uint16_t port_host);

// Called about every 50 ms while any EasySocket waits (the chat and
// directory exchanges block for seconds): the window paints and takes
// input from it. False cancels: that wait and every later one of the
// exchange end at once, as timed out, until the hook is set again.
using BlockingWaitHook = std::function<bool()>;
void SetBlockingWaitHook(BlockingWaitHook hook);
// True once the hook has cancelled (cleared by SetBlockingWaitHook).
bool BlockingWaitCancelled();
inline constexpr int kBlockingWaitSliceMs = 50;

class EasySocket {
 public:
  enum Type : int { kNone = 0, kStream = 1, kDatagram = 2 };

  explicit EasySocket(int type = kNone) : type_(type) {}
  virtual ~EasySocket();
  EasySocket(const EasySocket&) = delete;
  EasySocket& operator=(const EasySocket&) = delete;

  void SetType(int type);
  int Open();
  int Connect(const sockaddr_in& address, int ms);
  int ConnectWithRetries(const sockaddr_in& address, int first_ms, int tries);
  int ConnectToIP(uint32_t address_net, uint16_t port, int ms, int tries);
  int ConnectToHost(const std::string& host, uint16_t port, int ms, int tries);

  bool WaitWritable(int ms);
  bool WaitReadable(int ms);

  int SendAll(const void* bytes, int count, int* sent, int ms);
  int Receive(void* buffer, int count, int* received, int ms);

  int SendTo(const void* bytes, int count, const sockaddr_in& address, int ms);
  int SendToHost(const void* bytes, int count, const std::string& host, uint16_t port, int ms);
  int ReceiveFrom(void* buffer, int size, sockaddr_in* from, int* length, int ms);
  // Sender address in network order, port in host order.
  int ReceiveFrom(void* buffer, int size, uint32_t* address_net, uint16_t* port, int* length, int ms);

  void Disconnect();
  void Close();
  // Takes over an open socket (an accepted connection); it is made
  // non-blocking and counts as connected.
  void Attach(int fd);

  int Handle() const { return socket_; }
  int SocketType() const { return type_; }
  bool Connected() const { return connected_ != 0; }
  const sockaddr_in& PeerAddress() const { return peer_; }

 private:
  bool Wait(short events, int ms);

  int socket_ = -1;
  int type_ = kNone;
  sockaddr_in peer_{};
  int connected_ = 0;
};

}  // namespace kv
