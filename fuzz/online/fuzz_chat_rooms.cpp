// What directory servers and rooms send about rooms: a directory listing's
// entries made into rooms, the rooms dialog's rows over them, the room and
// user search datagrams, and the permanent room file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/chat_room.h"
#include "online/lodestar_buffers.h"
#include "online/lodestar_request.h"
#include "online/online_diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (kv::SetOnlineDiagnosticSink([](const std::string&) {}), true);
  (void)quiet;
  kv::ReadBuffer reader(data, static_cast<int32_t>(size));
  const int count = kv::DirRequest::ReadReplyHeader(&reader);
  kv::CChatRoomList rooms;
  kv::RoomsFromListing(&reader, count, &rooms);
  for (size_t i = 0; i < rooms.size(); ++i) {
    const kv::CChatRoom* r = rooms.at(i);
    if (std::string_view(r->name).size() > 63 || std::string_view(r->address).size() > 127 ||
        r->tag != static_cast<int32_t>(i))
      std::abort();
    uint32_t ip = 0;
    uint16_t port = 0;
    kv::ParseRoomAddress(r->address, &ip, &port);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> permanent = kv::ParsePermanentRooms(text);
  for (const std::string& name : permanent)
    if (name.size() > 63) std::abort();
  kv::RoomsDialogRows(rooms, size & 1, size & 2, permanent);

  uint16_t tag = 0, users = 0;
  std::string name;
  kv::ParseRoomQueryReply(data, size, &tag, &users);
  kv::ParseUserSearchReply(data, size, &tag);
  kv::ParseRoomQuery(data, size, &tag);
  kv::ParseUserSearch(data, size, &tag, &name);
  kv::ValidRoomPassword(text);
  return 0;
}
