/*
 * Runs two paged request-and-reply exchanges over datagram sockets, one building a list of mod
 * records, the other adding server and player counts to a list the caller owns. A receive event
 * loads the datagram into the socket's buffer, HandleDatagram parses it with the matching reader,
 * and then the next page is requested or the run ends. Start has to come first in a run, because
 * it clears the asked-for keys, page counts and cut reason the handlers depend on. Remembered keys
 * and a page limit keep a server from leading either exchange on for ever. Only the count exchange
 * resends by itself, from Tick.
 */
#include "mods/mod_master.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/text_util.h"

namespace kv {

namespace {

ModClockFn g_clock = nullptr;

// Counts from its own first call, which gives about 1.0, so readings start above zero.
double DefaultClock() {
  static const double start = MonotonicSeconds();
  return MonotonicSeconds() - start + 1.0;
}

// Blocks the calling thread: three failed attempts cost two 50 ms sleeps besides the connects. A
// socket that is already open is reused rather than created again.
bool ConnectWithRetries(CAsyncSocket& s, const std::string& host, int port) {
  if (!s.IsOpen() && !s.Create(0, CAsyncSocket::FD_ALL)) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (s.Connect(host, port)) return true;
  }
  return false;
}

// Rewinds the buffer first, so the same datagram can be parsed more than once, and leaves the read
// position at the body.
bool ReadHeader(CMessageBuffer& buf, int type) {
  buf.BeginReading();
  if (buf.ReadLong() != -1 || buf.BadRead()) return false;
  if (buf.ReadByte() != type) return false;
  buf.ReadByte();  // not examined
  return true;
}

// Counts are added as the master sends them; a sum that leaves the range of
// an int is held at its end rather than wrapped.
long long CountValue(const char* text) {
  // strtoll gives 0 for text that does not start with a number and saturates on overlong digits,
  // so any server text ends up in int range.
  long long v = std::strtoll(text, nullptr, 10);
  return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v);
}

// Both operands are already in int range, so the long long sum cannot overflow: 2147483647 + 1 is
// computed exactly, then held at 2147483647.
void AddCount(ModRecord* rec, const char* key, const char* add) {
  long long sum = CountValue(ModValue(rec, key).c_str()) + CountValue(add);
  if (sum > INT_MAX) sum = INT_MAX;
  if (sum < INT_MIN) sum = INT_MIN;
  ModSet(rec, key, std::to_string(sum));
}

}  // namespace

double ModNow() { return g_clock ? g_clock() : DefaultClock(); }
void SetModClock(ModClockFn fn) { g_clock = fn; }

bool ReadModListReply(CMessageBuffer& buf, int32_t* next_key, ModRecord** mods, int room) {
  if (!ReadHeader(buf, 'o')) return false;
  int32_t key = buf.ReadLong();
  int count = buf.ReadShort();
  // A reply cut inside these fields still counts as one, but with key 0 and no records, which
  // HandleDatagram takes as the last page.
  if (buf.BadRead()) key = 0, count = 0;
  *next_key = key;
  for (int i = 0; i < count; ++i) {
    if (buf.ReadCount() >= buf.CurSize()) break;  // the rest would be empty records
    ModRecord* rec = NewModRecord();
    for (;;) {
      std::string k = buf.ReadString();
      if (k.empty()) break;
      std::string v = buf.ReadString();
      ModSet(rec, k, v);
    }
    // An empty key ends the pair loop both at the record's end mark and where the data runs out;
    // BadRead tells the two apart.
    if (buf.BadRead()) {
      FreeModRecord(rec);
      break;
    }
    // Ownership passes to *mods only here; a record that lacks a name or finds no room is freed.
    // Pushing at the front reverses the page: A, B becomes B, A.
    if (room > 0 && !ModValue(rec, "game").empty() && !ModValue(rec, "gamedir").empty()) {
      rec->next = *mods;
      *mods = rec;
      --room;
    } else {
      FreeModRecord(rec);
    }
  }
  return true;
}

bool ReadModInfoReply(CMessageBuffer& buf, ModRecord* list, int* triples, std::string* last_dir, bool* more,
                      std::unordered_set<std::string>* earlier) {
  *triples = 0;
  *more = false;
  if (!ReadHeader(buf, 'y')) return false;
  std::vector<std::string> page;
  for (;;) {
    std::string dir = buf.ReadString();
    if (dir.empty() && buf.ReadCount() >= buf.CurSize()) break;
    if (buf.BadRead()) break;
    if (EqualNoCase(dir, "end-of-list")) break;
    if (EqualNoCase(dir, "more-in-list")) {
      *more = true;
      break;
    }
    std::string servers = buf.ReadString();
    std::string players = buf.ReadString();
    if (buf.BadRead()) break;
    // Counted before the check against earlier pages, because *last_dir is the key of the next
    // request and must advance even when the gamedir was counted before.
    ++*triples;
    *last_dir = dir;
    if (earlier) {
      std::string low = AsciiLowered(dir);
      if (earlier->count(low)) continue;
      page.push_back(std::move(low));
    }
    if (servers.empty() || players.empty()) continue;
    if (ModRecord* rec = FindMod(list, dir)) {
      AddCount(rec, "servers", servers.c_str());
      AddCount(rec, "players", players.c_str());
    }
  }
  // Names join the earlier set only after the whole page is read, so a gamedir listed twice on one
  // page has both its counts added.
  if (earlier) earlier->insert(page.begin(), page.end());
  return true;
}

std::string ModCutText(ModCut cut) {
  switch (cut) {
    case ModCut::kNone: return {};
    case ModCut::kRepeatedKey: return "the server asked for a page it had sent before";
    case ModCut::kTooManyPages: return "the server sent more than " + std::to_string(kModMaxPages) + " pages";
    case ModCut::kTooManyRecords: return "the catalogue holds more than " + std::to_string(kModListMaxRecords) + " custom games";
  }
  return {};
}

// --- mod list socket -------------------------------------------------------

CKVModSocket::CKVModSocket(const std::string& h, int p) : port(p) {
  std::snprintf(host, sizeof host, "%s", h.c_str());
}

CKVModSocket::~CKVModSocket() {
  FreeModList(mods_);
  FreeModList(result_);
}

bool CKVModSocket::Open() { return ConnectWithRetries(*this, host, port); }

// A result_ left from an earlier run survives this; it goes when taken, replaced or destroyed with
// the socket.
void CKVModSocket::Start() {
  done_ = 0;
  count_ = 0;
  FreeModList(mods_);
  mods_ = nullptr;
  pages_ = 0;
  cut_ = ModCut::kNone;
  keys_.clear();
  keys_.insert(0);
  SendRequest(0);
}

// Requests and replies share one buffer, so a received page must be fully parsed before this is
// called.
void CKVModSocket::SendRequest(int32_t page_key) {
  buffer.Clear();
  buffer.WriteByte('n');
  buffer.WriteLong(page_key);
  Send(buffer.Data(), buffer.CurSize());
}

void CKVModSocket::ReportDownload(int32_t unique_id) {
  buffer.Clear();
  buffer.WriteByte('p');
  buffer.WriteLong(unique_id);
  Send(buffer.Data(), buffer.CurSize());
}

void CKVModSocket::OnReceive(int error) {
  if (error) return;
  int n = Receive(buffer.Data(), buffer.MaxSize());
  if (n <= 0) return;
  buffer.SetCurSize(n);
  HandleDatagram();
}

void CKVModSocket::HandleDatagram() {
  if (done_) return;
  int32_t next = 0;
  ModRecord* page = nullptr;
  // Passing the remaining room keeps the total within the bound: with 4000 records held, a page
  // may add at most 96.
  if (!ReadModListReply(buffer, &next, &page, kModListMaxRecords - count_)) return;
  // A page that names a key asked for before is a repeat (a duplicated
  // datagram, or a server going round): its records are not taken again.
  if (next != 0 && keys_.count(next)) {
    FreeModList(page);
    // done_ stays 0, so the run goes on waiting, and a later page that does move on clears this
    // reason again.
    cut_ = ModCut::kRepeatedKey;
    return;
  }
  cut_ = ModCut::kNone;
  // Walks to the end of the new page, counting its records, then hangs the earlier pages behind
  // it.
  ModRecord** tail = &page;
  while (*tail) tail = &(*tail)->next, ++count_;
  *tail = mods_;
  mods_ = page;
  ++pages_;
  if (next != 0) {
    if (count_ >= kModListMaxRecords) {
      cut_ = ModCut::kTooManyRecords;
    } else if (pages_ >= kModMaxPages) {
      cut_ = ModCut::kTooManyPages;
    } else {
      keys_.insert(next);
      SendRequest(next);
      return;
    }
  }
  // Reached after the last page and after a cut alike, so a cut run still hands over the records
  // it collected.
  done_ = 1;
  FreeModList(result_);
  result_ = mods_;
  mods_ = nullptr;
}

// The caller must free the list; a second call gives nullptr.
ModRecord* CKVModSocket::TakeResult() {
  ModRecord* r = result_;
  result_ = nullptr;
  return r;
}

// --- mod information socket -----------------------------------------------

CModInfoSocket::CModInfoSocket(ModRecord** list) : list_(list) {}

bool CModInfoSocket::Open(const std::string& host, int port) { return ConnectWithRetries(*this, host, port); }

void CModInfoSocket::Start() {
  pages_ = 0;
  cut_ = ModCut::kNone;
  keys_.clear();
  counted_.clear();
  repeats_ = 0;
  keys_.insert("start-of-list");
  SendPage("start-of-list");
}

// Each page gets a fresh set of resends and the wait goes back to one second.
void CModInfoSocket::SendPage(const std::string& key) {
  state_ = kWaiting;
  resends_left_ = 3;
  wait_ = 1.0;
  request_ = "x\r\n" + key + "\r\n";
  SendLast();
}

void CModInfoSocket::SendLast() {
  // Sent as a string: the text and its NUL.
  Send(request_.c_str(), static_cast<int>(request_.size() + 1));
  sent_at_ = ModNow();
}

// The wait doubles after each resend: an unanswered page is sent at 0, 1, 3 and 7 seconds and
// given up at 15.
int CModInfoSocket::Tick() {
  if (state_ != kWaiting) return 0;
  if (ModNow() - sent_at_ < wait_) return 1;
  if (resends_left_ <= 0) {
    state_ = kGaveUp;
    return 0;
  }
  SendLast();
  --resends_left_;
  wait_ *= 2;
  return 1;
}

void CModInfoSocket::OnReceive(int error) {
  if (error) return;
  int n = Receive(buffer.Data(), buffer.MaxSize());
  if (n <= 0) return;
  buffer.SetCurSize(n);
  HandleDatagram();
}

void CModInfoSocket::HandleDatagram() {
  int triples = 0;
  bool more = false;
  std::string last;
  // Only a real reply counts as an answer: stray datagrams are ignored and
  // the resends go on. A page that ends on a key asked for before did not
  // move on (a duplicate, or a master going round): it is not counted and
  // not followed, so the counts stay those of distinct pages.
  if (!ReadModInfoReply(buffer, nullptr, &triples, &last, &more)) return;
  if (more && triples > 0 && keys_.count(AsciiLowered(last))) {
    cut_ = ModCut::kRepeatedKey;
    // One repeat may be a duplicated datagram; a second, after the resend,
    // is a master going round.
    if (++repeats_ >= 2) state_ = kAnswered;
    return;
  }
  repeats_ = 0;
  cut_ = ModCut::kNone;
  // The first parse had no list and changed no counts; this one starts again from the top and adds
  // them. counted_ also keeps a duplicated last page, which has no next key to compare, from
  // adding twice.
  ReadModInfoReply(buffer, list_ ? *list_ : nullptr, &triples, &last, &more, &counted_);
  // Holds only if no further page follows; SendPage below sets the state back to waiting.
  state_ = kAnswered;
  ++pages_;
  if (!more || triples == 0) return;
  if (pages_ >= kModMaxPages) {
    cut_ = ModCut::kTooManyPages;
    return;
  }
  // The key is remembered in lower case to match the check above, but sent in the server's own
  // spelling.
  keys_.insert(AsciiLowered(last));
  SendPage(last);
}

}  // namespace kv
