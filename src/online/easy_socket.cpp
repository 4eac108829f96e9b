/*
 * Carries TCP and UDP traffic over one non-blocking descriptor and leaves the waiting to poll, so
 * that a time limit can end it. The timed waits pass through Wait, which cuts them into slices
 * while a hook is set and lets that hook cancel. Hook and cancel flag are shared by all sockets,
 * so one cancel also ends the waits of the others. A socket needs a type before Open; Connect and
 * SendTo open it on demand, while SendAll and Receive expect it open.
 */
#include "online/easy_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace kv {

namespace {

struct ErrnoCode {
  int err;
  int code;
};

// errno values share numbers on some platforms (EAGAIN/EWOULDBLOCK), so the
// table is searched in order and the first hit wins.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},         {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},          {EWOULDBLOCK, 10035},    {EAGAIN, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},       {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},   {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},       {ENETUNREACH, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053},    {ECONNRESET, 10054},     {EPIPE, 10054},
    {ENOBUFS, 10055},      {EISCONN, 10056},         {ENOTCONN, 10057},       {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},   {ELOOP, 10062},
    {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},   {ENOTEMPTY, 10066},
    {EUSERS, 10068},       {EDQUOT, 10069},          {ESTALE, 10070},         {EREMOTE, 10071},
};

struct CodeName {
  int code;
  const char* name;
};

constexpr CodeName kNames[] = {
    {0, "ES_NO_ERROR"}, {1, "ES_ERROR_NO_TYPE"}, {2, "ES_INVALID_ADDR"}, {3, "ES_INVALID_SOCKET"},
    {4, "ES_INCOMPLETE_SEND"}, {5, "ES_INCOMPLETE_RECV"}, {6, "ES_DISCONNECTED"},
    {7, "ES_LMSG_TOO_LARGE"}, {8, "ES_WRONG_LSERVICE"}, {9, "ES_WRONG_LMESSAGE"},
    {10, "ES_INVALID_LMSG"}, {11, "ES_PARTIAL_SENDTO"}, {12, "ES_TIMED_OUT"},
    {13, "ES_ERROR_STREAM_NOT_ALLOWED"}, {14, "ES_SHUTDOWN"},
    {10004, "ES_WSAEINTR"}, {10009, "ES_WSAEBADF"}, {10013, "ES_WSAEACCES"}, {10014, "ES_WSAEFAULT"},
    {10022, "ES_WSAEINVAL"}, {10024, "ES_WSAEMFILE"}, {10035, "ES_WSAEWOULDBLOCK"},
    {10036, "ES_WSAEINPROGRESS"}, {10037, "ES_WSAEALREADY"}, {10038, "ES_WSAENOTSOCK"},
    {10039, "ES_WSAEDESTADDRREQ"}, {10040, "ES_WSAEMSGSIZE"}, {10041, "ES_WSAEPROTOTYPE"},
    {10042, "ES_WSAENOPROTOOPT"}, {10043, "ES_WSAEPROTONOSUPPORT"}, {10044, "ES_WSAESOCKTNOSUPPORT"},
    {10045, "ES_WSAEOPNOTSUPP"}, {10046, "ES_WSAEPFNOSUPPORT"}, {10047, "ES_WSAEAFNOSUPPORT"},
    {10048, "ES_WSAEADDRINUSE"}, {10049, "ES_WSAEADDRNOTAVAIL"}, {10050, "ES_WSAENETDOWN"},
    {10051, "ES_WSAENETUNREACH"}, {10052, "ES_WSAENETRESET"}, {10053, "ES_WSAECONNABORTED"},
    {10054, "ES_WSAECONNRESET"}, {10055, "ES_WSAENOBUFS"}, {10056, "ES_WSAEISCONN"},
    {10057, "ES_WSAENOTCONN"}, {10058, "ES_WSAESHUTDOWN"}, {10059, "ES_WSAETOOMANYREFS"},
    {10060, "ES_WSAETIMEDOUT"}, {10061, "ES_WSAECONNREFUSED"}, {10062, "ES_WSAELOOP"},
    {10063, "ES_WSAENAMETOOLONG"}, {10064, "ES_WSAEHOSTDOWN"}, {10065, "ES_WSAEHOSTUNREACH"},
    {10066, "ES_WSAENOTEMPTY"}, {10067, "ES_WSAEPROCLIM"}, {10068, "ES_WSAEUSERS"},
    {10069, "ES_WSAEDQUOT"}, {10070, "ES_WSAESTALE"}, {10071, "ES_WSAEREMOTE"},
    {10091, "ES_WSASYSNOTREADY"}, {10092, "ES_WSAVERNOTSUPPORTED"}, {10093, "ES_WSANOTINITIALISED"},
    {10101, "ES_WSAEDISCON"},
};

// Reads errno, so it must run before any call that can change it; Open therefore saves the result
// before closing the descriptor.
int LastError() { return EsCodeFromErrno(errno); }

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// Milliseconds left of `ms` since `start`; 0 once used up.
int TimeLeft(double start, int ms) {
  // Dropping the fraction of elapsed rounds the rest up: 30.7 ms gone of 100 leaves 70, and 99.9
  // gone leaves 1, so 0 comes back only when the time is really used up.
  double elapsed = (MonotonicSeconds() - start) * 1000.0;
  if (elapsed >= ms) return 0;
  return ms - static_cast<int>(elapsed);
}

}  // namespace

int EsCodeFromErrno(int err) {
  for (const auto& e : kErrnoCodes)
    if (e.err == err) return e.code;
  return 20000 + err;
}

std::string EsErrorName(int code) {
  for (const auto& n : kNames)
    if (n.code == code) return n.name;
  return {};
}

bool EsResolve(const std::string& host, uint32_t* address) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
    *address = a.s_addr;
    return true;
  }
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  *address = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(res);
  return true;
}

sockaddr_in EsMakeAddress(uint32_t address_net, uint16_t port_host) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port_host);
  a.sin_addr.s_addr = address_net;
  return a;
}

EasySocket::~EasySocket() { Close(); }

// A descriptor fits only the type it was opened with, so a change of type closes it; setting the
// same type again keeps it open.
void EasySocket::SetType(int type) {
  if (type != type_) Close();
  type_ = type;
}

int EasySocket::Open() {
  Close();
  if (type_ == kNone) return ES_ERROR_NO_TYPE;
  int s = ::socket(AF_INET, (type_ == kStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (s < 0) return LastError();
  if (type_ == kStream) {
    // Closing must not wait for unsent data to drain.
    linger l{};
    l.l_onoff = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    int err = LastError();
    ::close(s);
    return err;
  }
  socket_ = s;
  return ES_NO_ERROR;
}

// A stream starts from a fresh socket on each call, because Disconnect closes the old one; an open
// datagram socket keeps its descriptor and only changes its peer.
int EasySocket::Connect(const sockaddr_in& address, int ms) {
  if (type_ == kStream) Disconnect();
  if (socket_ < 0) {
    int err = Open();
    if (err != ES_NO_ERROR) return err;
  }
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS && errno != EAGAIN) {
    return LastError();
  }
  connected_ = 1;
  peer_ = address;
  // With ms 0 a stream connect is only started, so success and Connected() then mean under way,
  // not established.
  if (ms == 0 || type_ == kDatagram) return ES_NO_ERROR;
  if (!WaitWritable(ms)) {
    Disconnect();
    return ES_TIMED_OUT;
  }
  // A refused or unreachable peer also makes the socket writable here: only
  // a connection without a pending error counts as made.
  int soerr = 0;
  socklen_t len = sizeof soerr;
  if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) soerr = errno;
  if (soerr != 0) {
    Disconnect();
    return EsCodeFromErrno(soerr);
  }
  return ES_NO_ERROR;
}

// Each failed try doubles the wait, after a refusal as much as after a timeout: first_ms 1000 and
// 3 tries wait up to 1000, 2000 and 4000 ms, 7 seconds in all. With tries 0 nothing is attempted
// and the result is ES_TIMED_OUT.
int EasySocket::ConnectWithRetries(const sockaddr_in& address, int first_ms, int tries) {
  int result = ES_TIMED_OUT;
  int ms = first_ms;
  for (int i = 0; i < tries; ++i) {
    result = Connect(address, ms);
    if (result == ES_NO_ERROR) return result;
    ms *= 2;
  }
  return result;
}

int EasySocket::ConnectToIP(uint32_t address_net, uint16_t port, int ms, int tries) {
  return ConnectWithRetries(EsMakeAddress(address_net, port), ms, tries);
}

int EasySocket::ConnectToHost(const std::string& host, uint16_t port, int ms, int tries) {
  uint32_t a = 0;
  if (!EsResolve(host, &a)) return ES_INVALID_ADDR;
  return ConnectToIP(a, port, ms, tries);
}

namespace {
BlockingWaitHook g_wait_hook;
bool g_wait_cancelled = false;
}  // namespace

void SetBlockingWaitHook(BlockingWaitHook hook) {
  g_wait_hook = std::move(hook);
  g_wait_cancelled = false;
}

bool BlockingWaitCancelled() { return g_wait_cancelled; }

// True means that poll reported something, which may be an error or hang-up as well as the event
// asked for, so callers still have to check the call that follows.
bool EasySocket::Wait(short events, int ms) {
  if (socket_ < 0 || g_wait_cancelled) return false;
  if (ms < 0) ms = 0;
  pollfd p{socket_, events, 0};
  double start = MonotonicSeconds();
  for (;;) {
    const int left = TimeLeft(start, ms);
    // With a hook, 120 ms is polled as 50, 50 and about 20. The time left is worked out anew each
    // round, so interrupted polls do not stretch the limit.
    const int slice = g_wait_hook ? std::min(left, kBlockingWaitSliceMs) : left;
    int r = ::poll(&p, 1, slice);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    // Asked only after poll found nothing, so a ready socket returns without running the hook.
    if (g_wait_hook && !g_wait_hook()) {
      g_wait_cancelled = true;
      return false;
    }
    if (r == 0 && slice >= left) return false;
  }
}

bool EasySocket::WaitWritable(int ms) { return Wait(POLLOUT, ms); }
bool EasySocket::WaitReadable(int ms) { return Wait(POLLIN, ms); }

// The limit covers the whole transfer, not each send. The count in sent is filled in on failure
// too, so the caller knows how much went out before an error, a timeout or a cancel.
int EasySocket::SendAll(const void* bytes, int count, int* sent, int ms) {
  int total = 0;
  if (sent) *sent = 0;
  if (socket_ < 0) return ES_INVALID_SOCKET;
  const char* p = static_cast<const char*>(bytes);
  double start = MonotonicSeconds();
  bool last = false;
  while (total < count && !last) {
    int left = TimeLeft(start, ms);
    // Once the time is used up this round still runs, with a 0 ms poll, so ms 0 sends what fits at
    // once.
    last = left == 0;
    if (!WaitWritable(left)) {
      if (g_wait_cancelled) break;
      continue;
    }
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE, reported as 10054; by default SIGPIPE
    // would end the process.
    ssize_t n = ::send(socket_, p + total, static_cast<size_t>(count - total), MSG_NOSIGNAL);
    if (n < 0) {
      if (WouldBlock(errno)) continue;
      if (sent) *sent = total;
      return LastError();
    }
    total += static_cast<int>(n);
  }
  if (sent) *sent = total;
  return total < count ? ES_INCOMPLETE_SEND : ES_NO_ERROR;
}

// Tries to fill count bytes within ms. For a stream asked for 100 bytes, 30 before the time or the
// peer's end gives ES_INCOMPLETE_RECV with received at 30, an end without any bytes gives
// ES_SHUTDOWN, and silence gives ES_TIMED_OUT.
int EasySocket::Receive(void* buffer, int count, int* received, int ms) {
  int total = 0;
  if (received) *received = 0;
  if (socket_ < 0) return ES_INVALID_SOCKET;
  if (count <= 0) return ES_NO_ERROR;
  char* p = static_cast<char*>(buffer);
  double start = MonotonicSeconds();
  bool last = false, readable = false;
  while (total < count && !last) {
    int left = TimeLeft(start, ms);
    last = left == 0;
    if (!WaitReadable(left)) {
      if (g_wait_cancelled) break;
      continue;
    }
    ssize_t n = ::recv(socket_, p + total, static_cast<size_t>(count - total), 0);
    if (n < 0) {
      if (WouldBlock(errno)) continue;
      if (received) *received = total;
      return LastError();
    }
    // Set even for 0 bytes, which keeps the peer's end, or an empty datagram, apart from a
    // timeout.
    readable = true;
    if (n == 0) last = true;
    total += static_cast<int>(n);
    if (type_ == kDatagram) break;
  }
  if (received) *received = total;
  if (!readable) return ES_TIMED_OUT;
  if (type_ == kStream) {
    if (total == 0) return ES_SHUTDOWN;
    if (total < count) return ES_INCOMPLETE_RECV;
  }
  return ES_NO_ERROR;
}

int EasySocket::SendTo(const void* bytes, int count, const sockaddr_in& address, int ms) {
  if (type_ == kStream) return ES_ERROR_STREAM_NOT_ALLOWED;
  if (socket_ < 0) {
    int err = Open();
    if (err != ES_NO_ERROR) return err;
  }
  // The result is not needed: the socket is non-blocking, so if it is still not writable sendto
  // fails at once, normally with 10035.
  WaitWritable(ms);
  ssize_t n = ::sendto(socket_, bytes, static_cast<size_t>(count), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (n < 0) return LastError();
  return n < count ? ES_PARTIAL_SENDTO : ES_NO_ERROR;
}

int EasySocket::SendToHost(const void* bytes, int count, const std::string& host, uint16_t port, int ms) {
  uint32_t a = 0;
  if (!EsResolve(host, &a)) return ES_INVALID_ADDR;
  return SendTo(bytes, count, EsMakeAddress(a, port), ms);
}

int EasySocket::ReceiveFrom(void* buffer, int size, sockaddr_in* from, int* length, int ms) {
  if (length) *length = 0;
  if (type_ == kStream) return ES_ERROR_STREAM_NOT_ALLOWED;
  if (socket_ < 0) return ES_INVALID_SOCKET;
  if (!WaitReadable(ms)) return ES_TIMED_OUT;
  sockaddr_in a{};
  socklen_t alen = sizeof a;
  ssize_t n = ::recvfrom(socket_, buffer, static_cast<size_t>(size < 0 ? 0 : size), 0,
                         reinterpret_cast<sockaddr*>(&a), &alen);
  // Data that poll reported can be gone by now, for example a datagram dropped for a bad checksum,
  // so this counts as a timeout rather than an error.
  if (n < 0) return WouldBlock(errno) ? ES_TIMED_OUT : LastError();
  if (from) *from = a;
  if (length) *length = static_cast<int>(n);
  return ES_NO_ERROR;
}

int EasySocket::ReceiveFrom(void* buffer, int size, uint32_t* address_net, uint16_t* port, int* length,
                            int ms) {
  sockaddr_in a{};
  int r = ReceiveFrom(buffer, size, &a, length, ms);
  if (r == ES_NO_ERROR) {
    if (address_net) *address_net = a.sin_addr.s_addr;
    if (port) *port = ntohs(a.sin_port);
  }
  return r;
}

void EasySocket::Disconnect() {
  connected_ = 0;
  if (type_ == kDatagram && socket_ >= 0) {
    // Connecting to AF_UNSPEC removes a datagram socket's peer but keeps it open for SendTo; if
    // that fails, the socket is closed like a stream.
    sockaddr dissolve{};
    dissolve.sa_family = AF_UNSPEC;
    if (::connect(socket_, &dissolve, sizeof dissolve) == 0) return;
  }
  Close();
}

// type_ must already fit fd, since Receive and SendTo choose by it, and peer_ is not filled in
// from the connection. A negative fd just leaves the socket closed.
void EasySocket::Attach(int fd) {
  Close();
  if (fd < 0) return;
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  socket_ = fd;
  connected_ = 1;
}

void EasySocket::Close() {
  if (socket_ >= 0) ::close(socket_);
  // The reset keeps a second call from closing a number that the system may have given out again.
  socket_ = -1;
  connected_ = 0;
}

}  // namespace kv
