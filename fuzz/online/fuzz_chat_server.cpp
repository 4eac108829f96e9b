// What reaches the test network's chat pieces: frames and datagrams at a
// room's server (logins, lines, searches), registrations at the directory,
// start-process requests at the factory.
#include <cstdint>
#include <string>
#include <vector>

#include "chat_server.h"
#include "chat_services.h"
#include "online/lodestar_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::TestChatRoomConfig room_config = [] {
    kv::TestChatRoomConfig s;
    s.password = "x1";
    s.max_users = 4;
    return s;
  }();
  kv::ChatRoomLogic room(room_config);
  std::vector<kv::ChatRoomLogic::Out> out;
  // The same bytes from a few connections, split into frames by their own
  // length fields as the server splits them.
  for (int client = 1; client <= 3; ++client) {
    size_t at = 0;
    for (int frames = 0; frames < 64 && at + 4 <= size; ++frames) {
      uint32_t len = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
      if (len < 12 || len > size - at) break;
      room.Frame(client, data + at, len, &out);
      at += len;
    }
    room.Frame(client, data, size, &out);
  }
  std::vector<uint8_t> reply;
  room.Datagram(data, size, &reply);
  room.Disconnected(2, &out);

  kv::TestDirectoryEntrySpec entry;
  kv::ReadDirectoryRegistration(data, size, &entry);
  kv::FactoryStartRequest request;
  if (kv::ReadFactoryStartRequest(data, size, &request)) {
    std::string password;
    kv::PasswordFromCommandLine(request.extra, &password);
  }
  return 0;
}
