// The mod catalogue exchange: the mod list socket asks a mod server for its
// catalogue page by page; the mod information socket asks a master server
// how many game servers and players run each mod. Both are datagram sockets
// read on the user-interface thread; time-outs and resends come from the
// progress window's idle tick (or the headless tool's loop).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>

#include "mods/mod_registry.h"
#include "online/message_buffer.h"
#include "platform/async_socket.h"

namespace kv {

inline constexpr int kModListBufferSize = 2048;
inline constexpr int kModInfoBufferSize = 8192;
// A catalogue larger than this is cut: a server that pages without end
// cannot fill the memory within the three seconds a list may take.
inline constexpr int kModListMaxRecords = 4096;
// Pages of either exchange in one run: a real catalogue or count list takes
// a handful; a server that pages on for ever is stopped here.
inline constexpr int kModMaxPages = 64;

// Why an exchange stopped before the server said it was the last page.
enum class ModCut { kNone, kRepeatedKey, kTooManyPages, kTooManyRecords };

// Seconds for time-outs: the engine's clock when installed, else the
// launcher's monotonic clock.
using ModClockFn = double (*)();
double ModNow();
void SetModClock(ModClockFn fn);  // nullptr: the default

// Reads a mod list reply from `buf` (CurSize bytes, read from the start).
// False when it is not one (no -1 prefix or not 'o'). Records that have a
// game and a gamedir go to the front of *mods, up to `room` of them. A
// record cut by the end of the datagram (a string or its end mark missing)
// is dropped: a cut folder name would install into the wrong folder.
bool ReadModListReply(CMessageBuffer& buf, int32_t* next_key, ModRecord** mods, int room = kModListMaxRecords);

// Reads a mod information reply and adds its counts to the records of
// `list`. False when it is not one (no -1 prefix or not 'y'). *triples gets
// the number of triples read, *last_dir the last gamedir of them, *more
// whether the reply ended with "more-in-list". A triple cut by the end of
// the datagram is not counted. With `earlier` (lower-case gamedirs of the
// pages before), a gamedir counted on an earlier page is not counted again,
// and this page's gamedirs are added to it.
bool ReadModInfoReply(CMessageBuffer& buf, ModRecord* list, int* triples, std::string* last_dir, bool* more,
                      std::unordered_set<std::string>* earlier = nullptr);

// One line saying why an exchange stopped early ("" for kNone).
std::string ModCutText(ModCut cut);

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
  // Set when paging stopped at a bound rather than at the last page; the
  // records received until then are the result.
  ModCut cut() const { return cut_; }
  int pages() const { return pages_; }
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
  int pages_ = 0;
  ModCut cut_ = ModCut::kNone;
  std::unordered_set<int32_t> keys_;  // page keys asked for in this run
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
  // Answered, but paging stopped at a bound (a key asked before, or too many
  // pages); the counts of the pages before stand.
  ModCut cut() const { return cut_; }
  int pages() const { return pages_; }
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
  int pages_ = 0;
  int repeats_ = 0;  // repeated pages in answer to the current request
  ModCut cut_ = ModCut::kNone;
  std::unordered_set<std::string> keys_;  // lower case, asked for in this run
  std::unordered_set<std::string> counted_;  // lower case, counted on earlier pages
};

}  // namespace kv
