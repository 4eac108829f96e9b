// Requests reaching the test network's servers: game server queries, master
// requests, heartbeats and Lodestar frames.
#include <cstdint>

#include "announced_servers.h"
#include "online/lodestar_buffers.h"
#include "online/message_buffer.h"
#include "test_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::TestGameServerSpec server = [] {
    kv::TestGameServerSpec s;
    s.players = {{"Vex", 3, 10.0f}};
    s.rules = {{"mp_timelimit", "20"}};
    return s;
  }();
  static kv::TestMasterSpec master;
  // This second master gets the same requests as the plain one, but with stuck_sequence set and
  // batches of 1000.
  static kv::TestMasterSpec looping = [] {
    kv::TestMasterSpec m;
    m.stuck_sequence = 1;
    m.batch_size = 1000;
    return m;
  }();
  static kv::TestDirectorySpec dir = [] {
    kv::TestDirectorySpec d;
    d.entries = {{'S', "/Korvane/Public", "Chat", "Lobby", "127.0.0.1", 6200}};
    return d;
  }();
  static kv::TestFactorySpec factory;
  // The first row points at server, which is static as well, so the pointer stays valid from run
  // to run. The second row has a null server, which covers a listed address with no game server
  // data.
  static std::vector<kv::TestListedServer> listed = {{0x0100007F, 27015, &server}, {0x0100007F, 27016, nullptr}};
  kv::CMessageBuffer out(8192);
  kv::BuildQueryReply(server, data, size, out);
  kv::MasterRequestKind kind;
  kv::BuildMasterReply(master, listed, {{"127.0.0.1", 6001}}, {{"127.0.0.1", 27010}}, data, size, out, &kind);
  // Being static, this keeps what earlier inputs announced, so a result can depend on the inputs
  // before it.
  static kv::AnnouncedServers announced(30, 7);
  std::string beat;
  if (announced.Handle(data, size, 0x0100007F, 27015, 1.0, &beat)) {
    // The announced servers are added to a copy; appending to the static list would make it grow
    // with each accepted datagram.
    std::vector<kv::TestListedServer> all = listed;
    announced.AppendTo(all);
    // The length is given as 5 because the request contains zero bytes, and measuring it as a C
    // string would stop after the first letter.
    kv::BuildMasterReply(master, all, {}, {}, reinterpret_cast<const uint8_t*>("e\0\0\0\0"), 5, out, &kind);
  }
  kv::BuildMasterReply(looping, listed, {}, {}, data, size, out, &kind);
  kv::WriteBuffer w;
  kv::BuildDirectoryReply(dir, data, size, w);
  kv::BuildFactoryReply(factory, data, size, w);
  return 0;
}
