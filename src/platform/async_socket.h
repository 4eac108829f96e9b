// Asynchronous datagram sockets with read notifications on the calling (UI)
// thread. Sockets are non-blocking; the modal loop (or a headless tool) calls
// PumpSocketEvents on every pass, which waits for the sockets that asked for
// notifications and calls their OnReceive. As with the platform sockets this
// stands in for, a read notification is delivered once and re-armed by the
// next Receive or AsyncSelect, so a datagram left unread does not spin.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

class CAsyncSocket {
 public:
  enum Events : long { FD_READ = 1, FD_WRITE = 2, FD_CONNECT = 16, FD_CLOSE = 32, FD_ALL = 63 };
  // Error code handed to OnReceive when the network is down.
  static constexpr int kErrNetDown = 10050;

  CAsyncSocket();
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // A UDP socket bound to `port` on any local address (0: any port).
  bool Create(uint16_t port = 0, long events = FD_ALL);
  // Fixes the peer: host is a dotted address or a name. False when the host
  // cannot be resolved or the system refuses. Receive then takes only what
  // the peer sends, also when the socket served another peer before.
  bool Connect(const std::string& host, int port);
  // The same peer rule without fixing it in the system (no connect call, so
  // a socket moves from peer to peer for free): Send goes to the peer with
  // sendto and Receive drops what anyone else sends.
  bool SetPeer(const std::string& host, int port);
  // The system stamps each datagram as it arrives: Receive then tells how
  // long ago the datagram it returned came in (ArrivalAge), so a reply read
  // late, after a frame was painted, still times as it arrived.
  void StampArrivals();
  double ArrivalAge() const { return arrival_age_; }
  bool AsyncSelect(long events = FD_ALL);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  // Local port after Create (host order).
  uint16_t LocalPort() const;

  // Bytes received or sent; 0 or -1 when nothing could be done (see LastError).
  virtual int Receive(void* buf, int len);
  virtual int Send(const void* buf, int len);
  int SendTo(const void* buf, int len, uint32_t ip_net, uint16_t port_host);
  int ReceiveFrom(void* buf, int len, uint32_t* ip_net, uint16_t* port_host);
  int LastError() const { return last_error_; }
  // Reads and drops whatever is queued (and a pending error, such as a
  // refusal from an earlier peer). Returns the datagrams dropped.
  int DiscardPending();

  virtual void OnReceive(int error) { (void)error; }
  virtual void OnConnect(int error) { (void)error; }

  // Open sockets of this class in the process, and the most seen at once.
  static int OpenCount();
  static int PeakOpenCount();
  static void ResetPeakOpenCount();

 private:
  friend int PumpSocketEvents(int timeout_ms);
  friend bool AnySocketAwaitingRead();
// A descriptor that is readable while a notification is due (the sockets'
// poll set); -1 if there is none.
int SocketWaitFd();
  void SetArmed(bool armed);
  void Watch(bool on);
  int fd_ = -1;
  long events_ = 0;
  bool read_armed_ = false;
  bool registered_ = false;  // in the process's epoll set
  bool watching_ = false;    // and enabled there
  uint32_t peer_ip_ = 0;     // the connected peer, network order
  uint16_t peer_port_ = 0;   // network order; 0: not connected
  bool connected_ = false;   // the peer is fixed in the system, not only here
  bool stamped_ = false;
  double arrival_age_ = 0.0;
  int last_error_ = 0;
  uint64_t id_ = 0;
};

// The system switches its arrival stamps on some milliseconds after the
// first socket asks, and off again when the last one closes: replies of a
// short refresh would be stamped only when read. One socket kept for the
// rest of the process holds them on (StampArrivals calls this too).
void KeepArrivalStampsOn();

// Descriptors this process can still open (under its limit, less those
// open now: SDL, fonts, files and the engine hold some). -1 when unknown.
int FreeDescriptors();
// A failed Create ran out of descriptors or buffers: the socket may be had
// later, once another closes.
bool OutOfSockets(int error);

// Waits up to timeout_ms (0: just looks) for any armed socket to become
// readable and delivers the notifications. Returns how many were delivered.
int PumpSocketEvents(int timeout_ms);
// Whether any socket waits for a read notification (the modal loop then
// keeps its waits short so replies are timed when they arrive).
bool AnySocketAwaitingRead();
// A descriptor that is readable while a notification is due (the sockets'
// poll set); -1 if there is none.
int SocketWaitFd();

}  // namespace kv
