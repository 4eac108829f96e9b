/*
 * Asks a master server for its server list batch by batch and handles the directory reply that can
 * also announce an out-of-date game. OnReceive fills the buffer and HandleDatagram sends it to the
 * list or the directory reader. A list reply adds its addresses to the owner and names the next
 * batch, which SendListRequest asks for at once; sequence 0, a repeated sequence or a limit sets
 * done instead. Requests and replies share one buffer, so the last request is also kept as a copy
 * for Resend.
 */
#include "browser/master_socket.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "browser/browser_clock.h"
#include "browser/master_source.h"
#include "browser/net_game_doc.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "base/launcher.h"

namespace kv {

namespace {

constexpr int kPromptYesNo = 4;
constexpr int kTextOutOfDate = 434;
constexpr int kTextStartUpdater = 438;
bool g_out_of_date_handled = false;

std::string Dotted(int a, int b, int c, int d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%i.%i.%i.%i", a, b, c, d);
  return buf;
}

}  // namespace

const char* MasterListStopText(MasterListStop stop) {
  switch (stop) {
    case MasterListStop::kRepeatedSequence:
      return "the master repeated a batch";
    case MasterListStop::kBatchLimit:
      return "too many batches";
    case MasterListStop::kServerLimit:
      return "too many servers";
    case MasterListStop::kTimeLimit:
      return "the list took too long";
    case MasterListStop::kNone:
      break;
  }
  return "";
}

bool OutOfDateHandled() { return g_out_of_date_handled; }
void ResetOutOfDateHandled() { g_out_of_date_handled = false; }

CKVMasterAsyncSocket::CKVMasterAsyncSocket(CNetGameDoc* o) : owner(o) { last_receive_time = BrowserNow(); }

std::unique_ptr<CKVMasterAsyncSocket> CreateMasterSocket(CNetGameDoc* owner) {
  auto s = std::make_unique<CKVMasterAsyncSocket>(owner);
  if (!s->Create(0, CAsyncSocket::FD_ALL)) return nullptr;
  return s;
}

bool CKVMasterAsyncSocket::BindTo(const std::string& host, int port) {
  // The first try goes out at once; each later one sleeps on the calling thread first, so a host
  // that keeps failing costs at least 100 ms here.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Connect(host, port)) return true;
  }
  return false;
}

void CKVMasterAsyncSocket::SetFilter(std::string_view f) { filter.assign(f.substr(0, kFilterStringMax)); }

void CKVMasterAsyncSocket::StopList(MasterListStop why) {
  // The first reason stays: a second call sets done again but can't overwrite stop, which also
  // makes ReadListReply drop later replies.
  if (stop == MasterListStop::kNone) stop = why;
  done = true;
}

void CKVMasterAsyncSocket::SendListRequest(int sequence) {
  // Must be worked out before the counters are reset, as they still describe the previous request.
  // Had batch 0 been sent twice and its reply named 500, a second copy of that reply would name
  // 500 again, and ReadListReply lets that pass once.
  late_copy_possible_ = !asked_.empty() && outstanding_sends_ > 1;
  asked_.push_back(sequence);
  outstanding_ = sequence;
  outstanding_sends_ = 0;
  buffer.Clear();
  buffer.WriteByte(filter.empty() ? 'e' : '1');
  buffer.WriteLong(sequence);
  if (!filter.empty()) buffer.WriteString(filter.c_str());
  SendBuffer();
}

void CKVMasterAsyncSocket::SendBuffer() {
  last_request_.assign(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.CurSize()));
  Resend();
}

void CKVMasterAsyncSocket::Resend() {
  ++outstanding_sends_;
  AsyncSelect(FD_READ);
  Send(last_request_.data(), static_cast<int>(last_request_.size()));
}

void CKVMasterAsyncSocket::OnReceive(int error) {
  (void)error;
  int n = Receive(buffer.Data(), buffer.MaxSize());
  // A failed or empty read leaves the silence state alone; a datagram with data restarts the
  // clock, even one HandleDatagram then ignores.
  if (n <= 0) return;
  received_length = n;
  buffer.SetCurSize(n);
  silence = 1;
  last_receive_time = BrowserNow();
  HandleDatagram();
}

void CKVMasterAsyncSocket::HandleDatagram() {
  buffer.BeginReading();
  if (buffer.ReadLong() != -1) return;
  switch (buffer.ReadByte()) {
    case 'f':
      ReadListReply();
      break;
    case 'w':
      if (directory_asked) ReadDirectoryReply();
      break;
    default:
      break;
  }
}

void CKVMasterAsyncSocket::ReadListReply() {
  const int length = buffer.CurSize();
  // Too short to hold the sequence number: a sequence read past the end
  // would ask the master for batch -1.
  if (length < 10) return;
  // A list cut short takes nothing more, whatever is still on its way.
  if (stop != MasterListStop::kNone) return;
  buffer.ReadByte();
  const int sequence = buffer.ReadLong();
  if (sequence != 0 && std::find(asked_.begin(), asked_.end(), sequence) != asked_.end()) {
    // A reply pointing at a batch already asked for. Once, it may be the late
    // copy of a reply to a request we had to send twice; otherwise the master
    // is going round in circles.
    if (sequence == outstanding_ && late_copy_possible_) {
      late_copy_possible_ = false;
      return;
    }
    StopList(MasterListStop::kRepeatedSequence);
    return;
  }
  ++batches;
  // Ten bytes come before the addresses: the -1 marker (4), the type, one skipped byte and the
  // sequence (4). Each address takes 6, so 22 bytes hold 2, and a partial one at the end is
  // dropped.
  const int entries = (length - 10) / 6;
  const bool quick = owner && owner->options().quick_join;
  // Counted once before the loop, so the place of entry i is base + i + 1: with 198 servers
  // listed, entries 0 and 1 are added and entry 2 would be the 201st.
  const int base = quick ? owner->CountServers() : 0;
  for (int i = 0; i < entries; ++i) {
    if (received_count >= limits.servers) {
      StopList(MasterListStop::kServerLimit);
      return;
    }
    int a = buffer.ReadByte(), b = buffer.ReadByte(), c = buffer.ReadByte(), d = buffer.ReadByte();
    int hi = buffer.ReadByte(), lo = buffer.ReadByte();
    if (buffer.BadRead()) break;
    ++received_count;
    if (quick && base + i + 1 > kQuickJoinServerLimit) continue;
    // The port comes high byte first: 1 and 2 give 258.
    if (owner) owner->AddServer(Dotted(a, b, c, d).c_str(), (hi << 8) | lo, true);
  }
  if (sequence == 0) {
    done = true;
  } else if (batches >= limits.batches) {
    StopList(MasterListStop::kBatchLimit);
  } else if (received_count >= limits.servers) {
    StopList(MasterListStop::kServerLimit);
  } else {
    SendListRequest(sequence);
  }
}

void CKVMasterAsyncSocket::ReadDirectoryReply() {
  const int length = buffer.CurSize();
  buffer.ReadByte();
  const int text_at = buffer.ReadCount();
  const int text_len = length - text_at;
  if (text_len >= 9 && strncasecmp(reinterpret_cast<const char*>(buffer.Data() + text_at), "outofdate", 9) == 0) {
    if (!g_out_of_date_handled) {
      // Set before the prompts, so a further reply, even one handled while a prompt is open,
      // doesn't ask again.
      g_out_of_date_handled = true;
      if (!UpdaterInstalled()) {
        ShowPrompt(1, "A newer version of the game is available. " + NoUpdaterText());
      } else if (ShowText(kPromptYesNo, kTextOutOfDate) == kPromptYes &&
                 ShowText(kPromptYesNo, kTextStartUpdater) == kPromptYes) {
        Launcher().run_updater = true;
      }
    }
  } else {
    // 18 is the 6 bytes read up to here (marker, type, one skipped) plus room for three 4-byte
    // separators, so 42 bytes give 4 entries. Separators aren't counted down; a third one ends the
    // loop through section.
    int expected = (length - 18) / 6;
    int section = 0;
    MasterSource* lists = owner ? owner->masters() : nullptr;
    while (expected > 0 && section <= 2) {
      int a = buffer.ReadByte(), b = buffer.ReadByte(), c = buffer.ReadByte(), d = buffer.ReadByte();
      if (buffer.BadRead()) break;
      if (a == 0xFF && b == 0xFF && c == 0xFF && d == 0xFF) {
        ++section;
        continue;
      }
      int hi = buffer.ReadByte(), lo = buffer.ReadByte();
      if (buffer.BadRead()) break;
      --expected;
      const std::string host = Dotted(a, b, c, d);
      const int port = (hi << 8) | lo;
      if (lists && section == 1) lists->AddLodestarServer(host, port);
      if (lists && section == 2) lists->AddMaster(host, port);
    }
  }
  if (owner) {
    owner->directory_received = true;
    if (owner->host().DialogOpen()) owner->host().RedrawList();
  }
}

void SendDirectoryRequest(CNetGameDoc& doc, const std::string& host, int port) {
  doc.directory_received = false;
  doc.directory_socket = CreateMasterSocket(&doc);
  if (!doc.directory_socket) return;
  if (!doc.directory_socket->BindTo(host, port)) return;
  // Without this HandleDatagram drops the 'w' reply; it stays false on a socket that couldn't be
  // connected.
  doc.directory_socket->directory_asked = true;
  CMessageBuffer& b = doc.directory_socket->buffer;
  b.Clear();
  b.WriteByte('v');
  b.WriteString(Launcher().product_version.c_str());
  b.WriteString(Launcher().product_ident.c_str());
  doc.directory_socket->SendBuffer();
}

}  // namespace kv
