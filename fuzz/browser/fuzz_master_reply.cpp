// Master replies (server list batches and directory replies) as they reach
// the master socket.
#include <cstring>

#include "browser/master_source.h"
#include "browser/net_game_doc.h"
#include "content/messages.h"

namespace {
// Stands in for the master list: it offers no further master and only checks the addresses the
// document passes on.
class Sink : public kv::MasterSource {
 public:
  void ResetMasters() override {}
  bool NextMaster(std::string*, int*) override { return false; }
  void AddLodestarServer(const std::string& host, int port) override { Check(host, port); }
  void AddMaster(const std::string& host, int port) override { Check(host, port); }
  static void Check(const std::string& host, int port) {
    if (host.size() > 15 || port < 0 || port > 65535) __builtin_trap();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    // Answers each prompt with No, so a run never waits for a user.
    kv::SetPromptHook([](int, const std::string&) { return static_cast<int>(kv::kPromptNo); });
    return true;
  }();
  (void)once;
  static Sink sink;
  kv::DocOptions o;
  o.load_file = false;
  // The low bit of the last byte selects quick join; that byte also stays part of the datagram.
  o.quick_join = size > 0 && (data[size - 1] & 1);
  kv::CNetGameDoc doc(o, &sink);
  kv::CKVMasterAsyncSocket sock(&doc);
  if (size > static_cast<size_t>(sock.buffer.MaxSize())) size = static_cast<size_t>(sock.buffer.MaxSize());
  if (size) std::memcpy(sock.buffer.Data(), data, size);
  sock.buffer.SetCurSize(static_cast<int>(size));
  sock.HandleDatagram();
  int n = 0;
  for (kv::CServerInfo* s = doc.servers; s; s = s->next) {
    if (s->port < 0 || s->port > 65535 || s->address.size() > 15) __builtin_trap();
    ++n;
  }
  // Allows at most one record per six input bytes, so 20 bytes may yield no more than 3.
  if (n > static_cast<int>(size / 6)) __builtin_trap();
  return 0;
}
