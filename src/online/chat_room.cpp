/*
 * Keeps the room list, decides which rooms the dialog shows, and packs and reads the room
 * datagrams. RoomsFromListing turns a directory listing into records and gives each a tag;
 * BuildRoomQuery carries that tag out, ParseRoomQueryReply reads it back, and the caller finds the
 * record by it. ParsePermanentRooms supplies the names by which ClassifyRoom places a room, and
 * RoomsDialogRows stores the result in the records. The datagram parsers return false on bad
 * input, and their outputs count only after true.
 */
#include "online/chat_room.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

#include "base/utf8.h"
#include "content/file_system.h"
#include "online/lodestar_buffers.h"
#include "online/lodestar_request.h"
#include "platform/text_util.h"

namespace kv {

std::string RoomAddressText(std::string_view host, int port) {
  return std::string(host) + ":" + std::to_string(port);
}

// The outputs are written only on success. After a dotted host, ":7000" gives port 7000 and no
// colon gives 6100, while ":", ":70x" and ":70000" are refused.
bool ParseRoomAddress(std::string_view text, uint32_t* address_net, uint16_t* port) {
  std::string host(text);
  long p = kDefaultChatPort;
  if (size_t colon = host.find(':'); colon != std::string::npos) {
    std::string digits = host.substr(colon + 1);
    host.resize(colon);
    char* end = nullptr;
    p = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || p < 1 || p > 65535) return false;
  }
  in_addr ip{};
  if (inet_pton(AF_INET, host.c_str(), &ip) != 1) return false;
  *address_net = ip.s_addr;
  *port = static_cast<uint16_t>(p);
  return true;
}

CChatRoom* CChatRoomList::Add(std::string_view name, const char* password) {
  if (CChatRoom* room = FindByName(name)) {
    if (password && std::string_view(room->password) != password) CopyField(room->password, password);
    return room;
  }
  auto room = std::make_unique<CChatRoom>();
  CopyField(room->name, name);
  if (password) CopyField(room->password, password);
  // The vector holds pointers, so an insert at the front shifts those and not the records;
  // CChatRoom pointers handed out earlier stay good.
  rooms_.insert(rooms_.begin(), std::move(room));
  return rooms_.front().get();
}

CChatRoom* CChatRoomList::Append(std::unique_ptr<CChatRoom> room) {
  rooms_.push_back(std::move(room));
  return rooms_.back().get();
}

CChatRoom* CChatRoomList::FindByName(std::string_view name) const {
  for (const auto& r : rooms_)
    if (EqualFolded(r->name, name)) return r.get();
  return nullptr;
}

CChatRoom* CChatRoomList::FindByPrefix(std::string_view prefix) const {
  for (const auto& r : rooms_)
    if (StartsWithFolded(r->name, prefix)) return r.get();
  return nullptr;
}

CChatRoom* CChatRoomList::FindByAddress(std::string_view host, int port) const {
  return FindByAddressText(RoomAddressText(host, port));
}

CChatRoom* CChatRoomList::FindByAddressText(std::string_view address) const {
  for (const auto& r : rooms_)
    if (EqualNoCase(r->address, address)) return r.get();
  return nullptr;
}

// Compares pointers without reading through room, so a pointer whose record may be gone can be
// checked here.
bool CChatRoomList::Contains(const CChatRoom* room) const {
  for (const auto& r : rooms_)
    if (r.get() == room) return true;
  return false;
}

void RoomsFromListing(ReadBuffer* reader, int count, CChatRoomList* rooms) {
  int services = 0;
  for (int i = 0; i < count; ++i) {
    DirEntry entry;
    if (!DirRequest::ReadEntry(reader, &entry)) break;
    if (entry.type != 'S') continue;
    auto room = std::make_unique<CChatRoom>();
    std::u16string name = entry.display_name.substr(0, sizeof room->name - 1);
    CopyField(room->name, WideToNarrow(name));
    CopyField(room->topic, "No topic");
    // Only service entries are counted, so in a list that started empty the tag equals the
    // record's index, which QueryRooms relies on. A non-service entry followed by two services
    // gives tags 0 and 1.
    room->tag = services++;
    char ip[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = entry.address_net;
    inet_ntop(AF_INET, &a, ip, sizeof ip);
    CopyField(room->address, RoomAddressText(ip, entry.port));
    rooms->Append(std::move(room));
  }
}

// "Lobby\r\n\r\n  Den\n   \nAttic" gives "Lobby" and "Den". The \r is stripped first, so the
// second line counts as empty and is skipped; the fourth still holds blanks and stops the reading
// before "Attic".
std::vector<std::string> ParsePermanentRooms(std::string_view text) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) break;  // a line of blanks ends the list
    line.remove_prefix(first);
    names.emplace_back(Utf8Prefix(line, 63));
  }
  return names;
}

std::vector<std::string> LoadPermanentRooms() {
  auto text = LoadFile("rooms.lst");
  if (!text) return {};
  return ParsePermanentRooms(*text);
}

int ClassifyRoom(std::string_view room_name, const std::vector<std::string>& permanent) {
  // File order decides: with "Lobby" at 0 and "Lobby 2" at 1, the room "Lobby 2" gets 0, because
  // the earlier line already begins it.
  for (size_t i = 0; i < permanent.size(); ++i) {
    const std::string& line = permanent[i];
    if (EqualFolded(line, room_name)) return static_cast<int>(i);
    if (StartsWithNoCase(line, "Lobby") && StartsWithFolded(room_name, line)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<CChatRoom*> RoomsDialogRows(const CChatRoomList& rooms, bool show_permanent, bool show_user_created,
                                        const std::vector<std::string>& permanent) {
  int lobbies = 0;
  bool lobby_in_use = false;
  CChatRoom* first_empty_lobby = nullptr;
  for (size_t i = 0; i < rooms.size(); ++i) {
    CChatRoom* r = rooms.at(i);
    r->hidden = 0;
    if (!permanent.empty()) r->permanent_index = ClassifyRoom(r->name, permanent);
    if (!show_permanent && r->permanent_index != -1) r->hidden = 1;
    if (r->permanent_index == -1 && !show_user_created) r->hidden = 1;
    // Empty lobbies are hidden, and one comes back only when no lobby has users: with permanent
    // rooms shown, counts of 0, 0, 0 show the first lobby, while 0, 5, 0 show just the second. The
    // user counts have to be filled in beforehand.
    if (r->permanent_index != -1 && StartsWithNoCase(r->name, "Lobby")) {
      ++lobbies;
      if (r->users > 0) {
        lobby_in_use = true;
      } else {
        r->hidden = 1;
        if (!first_empty_lobby) first_empty_lobby = r;
      }
    }
  }
  if (show_permanent && lobbies > 0 && !lobby_in_use && first_empty_lobby) first_empty_lobby->hidden = 0;

  std::vector<CChatRoom*> rows;
  for (size_t i = 0; i < rooms.size(); ++i)
    if (!rooms.at(i)->hidden) rows.push_back(rooms.at(i));
  std::stable_sort(rows.begin(), rows.end(), [](const CChatRoom* a, const CChatRoom* b) {
    // As unsigned, -1 becomes 4294967295, which sorts user-created rooms after the permanent ones
    // without a special case.
    auto ia = static_cast<uint32_t>(a->permanent_index), ib = static_cast<uint32_t>(b->permanent_index);
    if (ia != ib) return ia < ib;
    return FoldedText(a->name) < FoldedText(b->name);
  });
  return rows;
}

// The tag goes low byte first: 258 is sent as 3, 1, 1, 2, 1, and Le16 joins the last two again as
// 2 + 1 * 256.
std::vector<uint8_t> BuildRoomQuery(uint16_t tag) {
  return {3, 1, 1, static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>(tag >> 8)};
}

std::vector<uint8_t> BuildUserSearch(uint16_t tag, std::string_view user_name) {
  WriteBuffer b(256);
  const uint8_t head[6] = {3, 1, 3, static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>(tag >> 8), 0};
  b.Append(head, sizeof head);
  b.AppendWString(NarrowToWide(Utf8Prefix(user_name, kChatNameSize - 1)));
  return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
}

namespace {
// The length is tested before any byte is read, so a short datagram is refused. at_least must be 3
// or more, since three bytes are compared.
bool Starts(const uint8_t* d, size_t n, uint8_t type, size_t at_least) {
  return d && n >= at_least && d[0] == 3 && d[1] == 1 && d[2] == type;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

bool ParseRoomQueryReply(const uint8_t* data, size_t length, uint16_t* tag, uint16_t* users) {
  if (!Starts(data, length, 2, 7)) return false;
  *tag = Le16(data + 3);
  *users = Le16(data + 5);
  return true;
}

bool ParseUserSearchReply(const uint8_t* data, size_t length, uint16_t* tag) {
  if (!Starts(data, length, 4, 5)) return false;
  *tag = Le16(data + 3);
  return true;
}

bool ParseRoomQuery(const uint8_t* data, size_t length, uint16_t* tag) {
  if (!Starts(data, length, 1, 5)) return false;
  *tag = Le16(data + 3);
  return true;
}

bool ParseUserSearch(const uint8_t* data, size_t length, uint16_t* tag, std::string* user_name) {
  if (!Starts(data, length, 3, 6)) return false;
  *tag = Le16(data + 3);
  ReadBuffer r(data + 6, static_cast<int32_t>(length - 6));
  std::u16string wide;
  // The tag is already stored when the name fails to read, so a caller must not use it after
  // false.
  if (!r.ReadWString(&wide)) return false;
  *user_name = WideToNarrow(wide);
  return true;
}

bool ValidRoomPassword(std::string_view password) {
  // 31 bytes and the terminator fill the password field of CChatRoom. The loop reads unsigned
  // bytes so that UTF-8 bytes from 0x80 up pass; as negative chars they would fail the test
  // against the blank.
  if (password.empty() || password.size() > 31) return false;
  for (unsigned char c : password)
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '`') return false;
  return true;
}

}  // namespace kv
