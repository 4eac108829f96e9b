// Chat rooms: the records of the room list, the permanent room file
// "rooms.lst", the rooms dialog's choice of rows, and the small UDP
// datagrams that ask a room for its user count or for a user.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/chat_user.h"

namespace kv {

inline constexpr int kDefaultChatPort = 6100;
inline constexpr int kRoomQueries = 3;
inline constexpr int kRoomFullUsers = 90;
inline constexpr const char* kRoomDirectory = "/Korvane/Public";
inline constexpr const char* kFactoryDirectory = "/Korvane";
inline constexpr const char* kFactoryServiceName = "LodestarFactoryServer";
inline constexpr const char* kChatProcessName = "KVChatServ";

struct CChatRoom {
  int32_t users = 0;
  int32_t tag = 0;
  int32_t queries_left = kRoomQueries;
  double last_query = -1;  // seconds; <0: never asked
  int32_t answered = 0;
  int32_t hidden = 0;
  int32_t permanent_index = -1;
  char topic[128] = {};
  char address[128] = {};
  char name[64] = {};
  char password[32] = {};
  int32_t created_here = 0;
};

// "%s:%i" of a host and port.
std::string RoomAddressText(std::string_view host, int port);
// A room address as a dotted IPv4 address (network order) and port (host
// order); port 6100 when the text has none. No name lookups: an address that
// is not dotted is refused.
bool ParseRoomAddress(std::string_view text, uint32_t* address_net, uint16_t* port);

// The document's rooms in list order. Records keep their place in memory
// while they are in the list.
class CChatRoomList {
 public:
  // The room with that name (any case), its password replaced when a
  // different one is given; else a new room at the front.
  CChatRoom* Add(std::string_view name, const char* password = nullptr);
  // Appends a finished record (the room fetch builds its list in order).
  CChatRoom* Append(std::unique_ptr<CChatRoom> room);
  CChatRoom* FindByName(std::string_view name) const;
  // The first room whose name begins with `prefix` (any case).
  CChatRoom* FindByPrefix(std::string_view prefix) const;
  CChatRoom* FindByAddress(std::string_view host, int port) const;
  CChatRoom* FindByAddressText(std::string_view address) const;
  bool Contains(const CChatRoom* room) const;
  void Clear() { rooms_.clear(); }
  void Swap(CChatRoomList& other) { rooms_.swap(other.rooms_); }
  size_t size() const { return rooms_.size(); }
  bool empty() const { return rooms_.empty(); }
  CChatRoom* at(size_t i) const { return rooms_[i].get(); }

 private:
  std::vector<std::unique_ptr<CChatRoom>> rooms_;
};

class ReadBuffer;
// The rooms of a directory listing of `count` entries: each service entry
// in order, named by its display name, tagged from 0, at its address. A
// broken entry ends the reading (nothing after it is in step).
void RoomsFromListing(ReadBuffer* reader, int count, CChatRoomList* rooms);

// "rooms.lst": one name a line, leading blanks skipped, empty lines
// skipped, a line of blanks ends the list; names cut to 63 characters.
std::vector<std::string> ParsePermanentRooms(std::string_view text);
// Read afresh through content access; none when the file is missing.
std::vector<std::string> LoadPermanentRooms();
// Position of the first line equal to the name, or of the first "Lobby..."
// line that begins the name (any case); -1 for a user-created room.
int ClassifyRoom(std::string_view room_name, const std::vector<std::string>& permanent);

// The rooms dialog's rows: marks hidden rooms and classifies each, then
// gives the shown ones permanent rooms first (by index), then user-created
// rooms, each group by name.
std::vector<CChatRoom*> RoomsDialogRows(const CChatRoomList& rooms, bool show_permanent, bool show_user_created,
                                        const std::vector<std::string>& permanent);

// Room query (5 bytes) and user search datagrams, and their replies.
std::vector<uint8_t> BuildRoomQuery(uint16_t tag);
std::vector<uint8_t> BuildUserSearch(uint16_t tag, std::string_view user_name);
// Tag and user count of a room query reply.
bool ParseRoomQueryReply(const uint8_t* data, size_t length, uint16_t* tag, uint16_t* users);
bool ParseUserSearchReply(const uint8_t* data, size_t length, uint16_t* tag);
// What a room's server reads from the two requests.
bool ParseRoomQuery(const uint8_t* data, size_t length, uint16_t* tag);
bool ParseUserSearch(const uint8_t* data, size_t length, uint16_t* tag, std::string* user_name);

// The room password goes onto a server's command line: blanks, quotes and
// control characters could split or bend it, so they are refused.
bool ValidRoomPassword(std::string_view password);

}  // namespace kv
