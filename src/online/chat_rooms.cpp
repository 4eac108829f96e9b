// The room side of the chat client: the room list from the directory
// servers with user counts asked over UDP, entering, changing and joining
// rooms, creating rooms through factory servers, and the user search.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

#include "base/utf8.h"
#include "online/chat_client.h"
#include "online/online_diagnostics.h"
#include "online/server_lists.h"
#include "platform/clock.h"
#include "platform/text_util.h"

namespace kv {

namespace {

std::string DottedAddress(uint32_t address_net) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr ip{};
  ip.s_addr = address_net;
  inet_ntop(AF_INET, &ip, text, sizeof text);
  return text;
}

struct ServiceEntry {
  std::string display_name;
  uint32_t address_net = 0;
  uint16_t port = 0;
};

double ElapsedMs(double since) { return (MonotonicSeconds() - since) * 1000.0; }

}  // namespace

// Copies the room's host and port into the chat server slot of lists_, by which FetchRoomList
// later finds the current room again. An address without a colon gets port 6100.
void CChatClient::PointSlotAt(const CChatRoom& room) {
  std::string_view address(room.address);
  size_t colon = address.find(':');
  int port = kDefaultChatPort;
  if (colon != std::string_view::npos) {
    port = std::atoi(std::string(address.substr(colon + 1)).c_str());
    address = address.substr(0, colon);
  }
  ServerEntry entry;
  entry.SetHost(address);
  entry.port = port;
  lists_.SetChatServer(entry);
}

// Fills rooms_ from the first directory server that returns entries and gives 1, or gives 0 and
// leaves rooms_ and current_room_ as they were. Success replaces every record, so CChatRoom
// pointers taken earlier are dead; keep a name and look it up again. Each Busy(true) needs its
// Busy(false) on every way out, because the panel counts them.
int CChatClient::FetchRoomList() {
  Busy(true);
  lists_.ReorderDirectoryServers();
  CChatRoomList working;
  bool listed = false, told = false;
  // Up to three rounds over the servers. One that returns no entries is marked and passed over,
  // and message 454 appears once however many fail.
  for (int pass = 0; pass < 3 && !listed; ++pass) {
    lists_.FirstDirectoryServer();
    std::string host;
    int port = 0;
    while (!listed && lists_.NextDirectoryServer(&host, &port)) {
      dir_request->SetTarget(host, port);
      directory_host_ = host;
      directory_port_ = port;
      ReadBuffer reader;
      const int count = dir_request->GetDirectory(NarrowToWide(kRoomDirectory), &reader);
      if (count == 0) {
        if (!told) ShowTextLine(454);
        told = true;
        lists_.MarkCurrent(true);
        continue;
      }
      lists_.MarkCurrent(false);
      working.Clear();
      RoomsFromListing(&reader, count, &working);
      listed = true;
    }
  }
  if (!listed) {
    Busy(false);
    return 0;
  }
  // The counts are asked while the new list is still local, so rooms_ keeps the old list until the
  // new one is complete.
  QueryRooms(working);
  rooms_.Swap(working);
  // The old pointer refers to a record that is now in working and dies at the return. The room is
  // found again by the slot's address; if it is not listed, there is no current room.
  current_room_ = nullptr;
  const ServerEntry& slot = lists_.ChatServer();
  if (slot.host[0]) current_room_ = rooms_.FindByAddress(slot.host, slot.port);
  RefreshRoomTitle();
  Busy(false);
  return 1;
}

// Sends each room up to three queries and gathers the replies on the same socket until all rooms
// have answered or run out of tries, or the total time is up. With an interval of 300 ms, a silent
// room is asked at about 0, 300 and 600 ms and given up at 900, if the total allows it. A room
// that does not answer keeps the count it had, which is 0 in a fresh record.
void CChatClient::QueryRooms(CChatRoomList& rooms) {
  EasySocket udp(EasySocket::kDatagram);
  if (udp.Open() != ES_NO_ERROR) return;
  struct Target {
    uint32_t address = 0;
    uint16_t port = 0;
  };
  std::vector<Target> targets(rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i) {
    CChatRoom* room = rooms.at(i);
    // A room that cannot be addressed is not asked (and no name is looked up).
    if (!ParseRoomAddress(room->address, &targets[i].address, &targets[i].port)) room->queries_left = 0;
  }
  const double start = MonotonicSeconds();
  const double interval_s = limits.room_query_interval_ms / 1000.0;
  while (ElapsedMs(start) < limits.room_query_total_ms) {
    const double now = MonotonicSeconds();
    bool waiting = false;
    for (size_t i = 0; i < rooms.size(); ++i) {
      CChatRoom* room = rooms.at(i);
      if (room->answered) continue;
      if (room->queries_left > 0 && (room->last_query < 0 || now - room->last_query >= interval_s)) {
        std::vector<uint8_t> query = BuildRoomQuery(static_cast<uint16_t>(room->tag));
        udp.WaitWritable(10);
        udp.SendTo(query.data(), static_cast<int>(query.size()), EsMakeAddress(targets[i].address, targets[i].port),
                   0);
        --room->queries_left;
        room->last_query = now;
      }
      // The last query still gets its interval to be answered in.
      if (room->queries_left > 0 || (room->last_query >= 0 && now - room->last_query < interval_s)) waiting = true;
    }
    // Rooms that have answered or cannot be addressed do not count as waiting, so the full time is
    // not spent on them, and an empty list ends at once.
    if (!waiting) break;
    uint8_t reply[16];
    uint32_t from = 0;
    uint16_t from_port = 0;
    int got = 0;
    if (udp.ReceiveFrom(reply, sizeof reply, &from, &from_port, &got, 10) != ES_NO_ERROR) continue;
    uint16_t tag = 0, users = 0;
    // The tag comes off the network, so its range is checked before it is used as an index.
    if (!ParseRoomQueryReply(reply, static_cast<size_t>(got), &tag, &users) || tag >= rooms.size()) continue;
    CChatRoom* room = rooms.at(tag);
    // Only the room's own server speaks for it.
    if (room->tag != tag || targets[tag].address != from || targets[tag].port != from_port) continue;
    room->answered = 1;
    room->users = users;
  }
}

// Prefers the first room whose name begins with "Lobby", else the first one listed. Login is
// handed no room, so the slot has to be pointed at the choice before the call. Without a listing
// or any room the result is 0.
int CChatClient::EnterChat() {
  if (!FetchRoomList()) return 0;
  CChatRoom* room = rooms_.FindByPrefix("Lobby");
  if (!room && !rooms_.empty()) room = rooms_.at(0);
  if (!room) return 0;
  PointSlotAt(*room);
  return Login(true);
}

// The room must be a record of the present rooms_, since current_room_ keeps the pointer. Title
// and slot change before the result of Login is known.
int CChatClient::ChangeRoom(CChatRoom* room) {
  if (!room) return 0;
  current_room_ = room;
  RefreshRoomTitle();
  PointSlotAt(*room);
  ShowLine(nullptr, FormatChecked("Entering room %s\r\n", {std::string(room->name)}));
  return Login(true);
}

int CChatClient::JoinRoomByName(std::string_view text) {
  CChatRoom* room = rooms_.FindByPrefix(text);
  if (!room) {
    ShowTextLine(455, {std::string(text)});
    return 0;
  }
  // At 90 users the join is refused, at 89 it goes on. A fresh record that got no reply to its
  // queries holds 0 and passes.
  if (room->users >= kRoomFullUsers) {
    ShowTextLine(456, {std::string(text), static_cast<long long>(room->users)});
    return 0;
  }
  PointSlotAt(*room);
  return Login(true);
}

// Has a factory server start a chat server and returns the new server's port, or 0 on failure. It
// sets the slot and the room record but does not log in; that is left to the caller. "Lobby Den"
// is taken as "Den", and a bare "Lobby" leaves no name and is refused.
int CChatClient::CreateRoom(std::string_view request) {
  std::string text(request);
  if (StartsWithNoCase(text, "Lobby")) {
    text.erase(0, 5);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  }
  if (text.empty()) return 0;
  for (const std::string& line : LoadPermanentRooms())
    if (EqualFolded(line, text)) return 0;

  std::string name = text, password;
  std::string_view bare;  // the password as the chat server reads it off its command line
  bool has_password = false;
  // "Den -pass secret" splits into the name "Den" and the password " secret", with bare as
  // "secret". bare is a view into password, so password must not change until bare has been used
  // for the last time, in the Add call below.
  if (size_t at = text.find(" -pass"); at != std::string::npos) {
    name = text.substr(0, at);
    password = text.substr(at + 6);
    has_password = true;
    // The password lands on the chat server's command line.
    bare = password;
    while (!bare.empty() && bare.front() == ' ') bare.remove_prefix(1);
    if (!ValidRoomPassword(bare)) {
      OnlineDiagnostic("Room password refused: blanks, quotes and control characters are not allowed.\n");
      return 0;
    }
  }
  if (name.empty()) return 0;
  name.resize(std::min(name.size(), sizeof(CChatRoom{}.name) - 1));
  const std::string extra = has_password ? "-password " + password : std::string();

  Busy(true);
  lists_.ReorderDirectoryServers();
  uint32_t factory_address = 0;
  int started_port = 0;
  for (int pass = 0; pass < 3 && !started_port; ++pass) {
    lists_.FirstDirectoryServer();
    std::string host;
    int port = 0;
    while (!started_port && lists_.NextDirectoryServer(&host, &port)) {
      dir_request->SetTarget(host, port);
      directory_host_ = host;
      directory_port_ = port;
      ReadBuffer reader;
      const int count = dir_request->GetDirectory(NarrowToWide(kFactoryDirectory), &reader);
      if (count == 0) {
        lists_.MarkCurrent(true);
        continue;
      }
      lists_.MarkCurrent(false);
      std::vector<ServiceEntry> factories;
      for (int i = 0; i < count && factories.size() < 100; ++i) {
        DirEntry entry;
        if (!DirRequest::ReadEntry(&reader, &entry)) break;
        if (entry.type == 'S' && WideToNarrow(entry.name) == kFactoryServiceName)
          factories.push_back({{}, entry.address_net, entry.port});
      }
      // A listing that names no factory ends this round; the next round starts again at the first
      // server.
      if (factories.empty()) break;
      const std::string directory_address = RoomAddressText(host, port);
      // Launchers spread their rooms over the factories.
      for (int swap = 0; swap < 300; ++swap) {
        size_t a = static_cast<size_t>(std::rand()) % factories.size();
        size_t b = static_cast<size_t>(std::rand()) % factories.size();
        std::swap(factories[a], factories[b]);
      }
      // Factories are tried in shuffled order until one returns a port above 0, and that port then
      // ends the outer loops through their conditions. If none does, the next directory server is
      // asked.
      for (const ServiceEntry& f : factories) {
        FactoryRequest factory(DottedAddress(f.address_net), f.port);
        const int p = factory.StartProcess(kChatProcessName, directory_address, NarrowToWide(kRoomDirectory),
                                           NarrowToWide(name), extra);
        if (p > 0) {
          started_port = p;
          factory_address = f.address_net;
          break;
        }
      }
    }
  }
  Busy(false);
  if (!started_port) return 0;

  const std::string host = DottedAddress(factory_address);
  ServerEntry slot;
  slot.SetHost(host);
  slot.port = started_port;
  lists_.SetChatServer(slot);
  // Add may hand back an existing record of that name, so the user count and address are set anew
  // and not left from the earlier room.
  CChatRoom* room = rooms_.Add(name, has_password ? std::string(bare).c_str() : nullptr);
  CopyField(room->topic, name);
  room->users = 0;
  CopyField(room->address, RoomAddressText(host, started_port));
  room->created_here = 1;
  return started_port;
}

// Asks the rooms of a fresh listing, not those in rooms_, and returns room names in the order the
// replies arrive. Neither the slot nor current_room_ changes here, so the player stays where they
// are.
std::vector<std::string> CChatClient::SearchUser(std::string_view name) {
  std::vector<std::string> found;
  ShowTextLine(449, {std::string(name)});
  Busy(true);
  if (dir_request->Host().empty()) {
    // No room fetch has chosen a directory server yet: the first one serves.
    lists_.FirstDirectoryServer();
    std::string host;
    int port = 0;
    if (lists_.NextDirectoryServer(&host, &port)) dir_request->SetTarget(host, port);
  }
  ReadBuffer reader;
  const int count = dir_request->Host().empty() ? 0 : dir_request->GetDirectory(NarrowToWide(kRoomDirectory), &reader);
  if (count == 0) {
    Busy(false);
    ShowTextLine(450);
    return found;
  }
  std::vector<ServiceEntry> rooms;
  for (int i = 0; i < count; ++i) {
    DirEntry entry;
    // Unlike RoomsFromListing, which keeps the rooms read so far, a broken entry gives up the
    // whole search.
    if (!DirRequest::ReadEntry(&reader, &entry)) {
      Busy(false);
      ShowTextLine(451, {std::string(name)});
      return found;
    }
    if (entry.type != 'S') continue;
    std::u16string display = entry.display_name.substr(0, sizeof(CChatRoom{}.name) - 1);
    rooms.push_back({WideToNarrow(display), entry.address_net, entry.port});
  }
  // The datagram's tag has 16 bits, so a longer list could not give each room a tag of its own.
  if (rooms.empty() || rooms.size() > 0xFFFF) {
    Busy(false);
    ShowTextLine(451, {std::string(name)});
    return found;
  }

  EasySocket udp(EasySocket::kDatagram);
  udp.Open();
  std::vector<bool> answered(rooms.size(), false);
  auto receive = [&](int ms) {
    uint8_t reply[16];
    uint32_t from = 0;
    uint16_t from_port = 0;
    int got = 0;
    if (udp.ReceiveFrom(reply, sizeof reply, &from, &from_port, &got, ms) != ES_NO_ERROR) return;
    uint16_t tag = 0;
    // A room is asked three times and may reply to each, so answered lets it be reported only
    // once.
    if (!ParseUserSearchReply(reply, static_cast<size_t>(got), &tag) || tag >= rooms.size() || answered[tag]) return;
    // Only the room's own server can say the user is there.
    if (rooms[tag].address_net != from || rooms[tag].port != from_port) return;
    answered[tag] = true;
    found.push_back(rooms[tag].display_name);
    ShowTextLine(452, {std::string(name), rooms[tag].display_name});
    ShowTextLine(460);
  };
  const size_t sends = 3 * rooms.size();
  // The sends go round the list: 2 rooms are asked in the order 0, 1, 0, 1, 0, 1, which spreads a
  // room's repeats over time. Each send is followed by up to 10 ms of listening, so early replies
  // are shown while later rooms are still being asked.
  for (size_t j = 0; j < sends; ++j) {
    const size_t i = j % rooms.size();
    std::vector<uint8_t> search = BuildUserSearch(static_cast<uint16_t>(i), name);
    udp.WaitWritable(10);
    udp.SendTo(search.data(), static_cast<int>(search.size()), EsMakeAddress(rooms[i].address_net, rooms[i].port), 0);
    receive(10);
  }
  const double last = MonotonicSeconds();
  while (ElapsedMs(last) < limits.search_tail_ms) receive(10);
  Busy(false);
  if (found.empty()) ShowTextLine(451, {std::string(name)});
  return found;
}

}  // namespace kv
