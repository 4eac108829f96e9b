// The mod catalogue exchange: the mod list socket asks a mod server for its
// catalogue page by page; the mod information socket asks a master server
// how many game servers and players run each mod. Both are datagram sockets
// read on the user-interface thread; time-outs and resends come from the
// progress window's idle tick (or the headless tool's loop).
#pragma once
#include <cstdint>
#include <string>

#include "mods/mod_registry.h"
#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

inline constexpr int kModListBufferSize = 2048;
inline constexpr int kModInfoBufferSize = 8192;
// A catalogue larger than this is cut: a server that pages without end
// cannot fill the memory within the three seconds a list may take.
inline constexpr int kModListMaxRecords = 4096;

// Seconds for time-outs: the engine's clock when installed, else the
// launcher's monotonic clock.
using ModClockFn = double (*)();
double ModNow();
void SetModClock(ModClockFn fn);  // nullptr: the default

// Reads a mod list reply from `buf` (CurSize bytes, read from the start).
// False when it is not one (no -1 prefix or not 'o'). Records that have a
// game and a gamedir go to the front of *mods, up to `room` of them.
bool ReadModListReply(CMessageBuffer& buf, int32_t* next_key, ModRecord** mods, int room = kModListMaxRecords);

// Reads a mod information reply and adds its counts to the records of
// `list`. False when it is not one (no -1 prefix or not 'y'). *triples gets
// the number of triples read, *last_dir the last gamedir of them, *more
// whether the reply ended with "more-in-list".
bool ReadModInfoReply(CMessageBuffer& buf, ModRecord* list, int* triples, std::string* last_dir, bool* more);

class CKVModSocket : public CAsyncSocket {
 public:
  CKVModSocket(const std::string& host, int port);
  ~CKVModSocket() override;

  // Creates the socket and connects it to host and port: up to 3 tries,
  // 50 ms apart.
  bool Open();
  // Clears done and asks for the first page.
  void Start();
  void SendRequest(int32_t page_key);
  void ReportDownload(int32_t unique_id);
  void OnReceive(int error) override;
  // Handles the datagram held in the buffer.
  void HandleDatagram();

  bool done() const { return done_ != 0; }
  // The whole catalogue once done (the caller owns it), else nullptr.
  ModRecord* TakeResult();

  CMessageBuffer buffer{kModListBufferSize};
  char host[256] = {};
  int32_t port = 0;

 private:
  ModRecord* mods_ = nullptr;
  ModRecord* result_ = nullptr;
  int32_t done_ = 0;
  int count_ = 0;
};

class CModInfoSocket : public CAsyncSocket {
 public:
  enum State : int32_t { kWaiting = 0, kAnswered = 1, kGaveUp = 2 };

  // `list` is the dialog's list of records; it must outlive the socket.
  explicit CModInfoSocket(ModRecord** list);

  // Creates the socket and connects it to the master server.
  bool Open(const std::string& host, int port);
  // Asks for the first page ("start-of-list").
  void Start();
  // 0 when finished (answered or given up), else 1.
  int Tick();
  void OnReceive(int error) override;
  void HandleDatagram();

  int32_t state() const { return state_; }
  int32_t resends_left() const { return resends_left_; }
  double wait() const { return wait_; }

  CMessageBuffer buffer{kModInfoBufferSize};

 private:
  void SendPage(const std::string& key);
  void SendLast();

  ModRecord** list_;
  int32_t state_ = kWaiting;
  int32_t resends_left_ = 3;
  double wait_ = 1.0;
  double sent_at_ = 0;
  std::string request_;
};

}  // namespace kv
