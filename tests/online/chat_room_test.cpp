/*
 * Checks how chat rooms are named, listed, found and addressed, and the datagrams that ask rooms
 * about their users. Names are compared without regard to case and cut to 63 bytes. A name that
 * belongs to a permanent room maps to its place in the permanent list, and the dialog rows are
 * chosen and sorted by that. The room pointers compared here belong to the list that each test
 * builds.
 */
#include "online/chat_room.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Append keeps the order given here, whereas Add puts a new room first.
CChatRoomList Rooms(std::initializer_list<std::pair<const char*, int>> rooms) {
  CChatRoomList list;
  for (auto& [name, users] : rooms) {
    auto r = std::make_unique<CChatRoom>();
    CopyField(r->name, name);
    r->users = users;
    list.Append(std::move(r));
  }
  return list;
}

std::vector<std::string> Names(const std::vector<CChatRoom*>& rows) {
  std::vector<std::string> n;
  for (auto* r : rows) n.push_back(r->name);
  return n;
}

TEST(ChatRooms, DialogRows) {
  // Lobby 1 and Lobby 2 both count as the permanent Lobby. In the first case Lobby 1 has users, so
  // the empty Lobby 2 is hidden, while the empty Chess is user-created and stays.
  const std::vector<std::string> lobby = {"Lobby"};
  struct Case {
    std::initializer_list<std::pair<const char*, int>> rooms;
    bool show_permanent, show_user_created;
    std::vector<std::string> rows;
  } cases[] = {
      // At most one empty lobby, and only while every lobby is empty.
      {{{"Lobby 1", 2}, {"Lobby 2", 0}, {"Chess", 0}}, true, true, {"Lobby 1", "Chess"}},
      {{{"Lobby 1", 0}, {"Lobby 2", 0}, {"Chess", 0}}, true, true, {"Lobby 1", "Chess"}},
      {{{"Lobby 1", 0}, {"Lobby 2", 0}, {"Chess", 0}}, false, true, {"Chess"}},
      {{{"Lobby 1", 0}, {"Chess", 0}}, true, false, {"Lobby 1"}},
      // User-created rooms come after permanent ones, by name in any case.
      {{{"Beta", 0}, {"alpha", 0}, {"Lobby 3", 1}}, true, true, {"Lobby 3", "alpha", "Beta"}},
  };
  for (const Case& k : cases) {
    // The rows point into list, so it has to live until they are compared.
    CChatRoomList list = Rooms(k.rooms);
    EXPECT_EQ(Names(RoomsDialogRows(list, k.show_permanent, k.show_user_created, lobby)), k.rows);
  }
}

TEST(ChatRooms, PermanentFileAndClassification) {
  // The empty line is passed over, but the line of blanks ends the reading, so "After blanks" does
  // not become a name. The 70 letters are cut to 63.
  auto names = ParsePermanentRooms("  Lobby\r\n\r\nTrivia\n" + std::string(70, 'L') + "\n   \nAfter blanks\n");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Lobby");
  EXPECT_EQ(names[2].size(), 63u);
  // The result is an index into names, or -1. A number after the name still matches; the word
  // "night" does not.
  EXPECT_EQ(ClassifyRoom("lobby 7", names), 0);
  EXPECT_EQ(ClassifyRoom("TRIVIA", names), 1);
  EXPECT_EQ(ClassifyRoom("Trivia night", names), -1);
  EXPECT_EQ(ClassifyRoom("Den", {}), -1);
}

TEST(ChatRooms, ListFindsByNamePrefixAndAddress) {
  CChatRoomList list;
  CChatRoom* a = list.Add("Lobby 2", "old");
  CopyField(a->address, "10.0.0.1:6200");
  CChatRoom* b = list.Add("Chess");
  EXPECT_EQ(list.at(0), b);  // new rooms go first
  // Adding a known name in other case gives back the same room with the new password, not a second
  // room.
  EXPECT_EQ(list.Add("LOBBY 2", "new"), a);
  EXPECT_STREQ(a->password, "new");
  EXPECT_EQ(list.FindByPrefix("lob"), a);
  EXPECT_EQ(list.FindByAddress("10.0.0.1", 6200), a);
  EXPECT_EQ(list.FindByAddress("10.0.0.1", 6201), nullptr);
  CChatRoom* long_name = list.Add(std::string(300, 'n'));
  EXPECT_EQ(std::string(long_name->name).size(), 63u);
}

TEST(ChatRooms, NamesOfAnyScriptMatchWithoutRegardToCase) {
  CChatRoomList list;
  CChatRoom* cafe = list.Add("Caf\xc3\xa9 Den");
  CChatRoom* tokyo = list.Add("\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae");
  CChatRoom* lodz = list.Add("\xc5\x81\xc3\xb3" "d\xc5\xba");
  // The beginning of a name is found by prefix only, so whole is null there; a name typed in full
  // is found both ways.
  const struct {
    const char* typed;
    CChatRoom* prefix;  // found by FindByPrefix
    CChatRoom* whole;   // found by FindByName
  } cases[] = {
      {"caf\xc3\xa9", cafe, nullptr},                 // UTF-8, lower case
      {"CAF\xc3\x89 DEN", cafe, cafe},                // UTF-8, capitals
      {"caf\xe9 den", cafe, cafe},                     // Latin-1 typed by an older tool
      {"cafe", nullptr, nullptr},                       // no accent: another word
      {"\xe6\x9d\xb1", tokyo, nullptr},               // three-byte characters
      {"\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae", tokyo, tokyo},
      {"\xc5\x82\xc3\x93" "D\xc5\xb9", lodz, lodz},  // Latin Extended-A
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.FindByPrefix(c.typed), c.prefix) << c.typed;
    EXPECT_EQ(list.FindByName(c.typed), c.whole) << c.typed;
  }
  EXPECT_EQ(list.Add("CAF\xc3\x89 den"), cafe);
  // A room name is cut to its 63 bytes between characters.
  std::string long_name(62, 'n');
  // 62 + 2 bytes is 64, one over the field, so the ü is dropped whole.
  CChatRoom* cut = list.Add(long_name + "\xc3\xbc");
  EXPECT_EQ(std::string(cut->name), long_name);
  EXPECT_EQ(ClassifyRoom("CAF\xc3\x89 DEN", {"caf\xc3\xa9 den"}), 0);
  EXPECT_EQ(ParsePermanentRooms(long_name + "\xc3\xbc\n")[0], long_name);
}

TEST(ChatRooms, AddressesAreDottedOnly) {
  uint32_t ip = 0;
  uint16_t port = 0;
  ASSERT_TRUE(ParseRoomAddress("127.0.0.1", &ip, &port));
  EXPECT_EQ(port, 6100);
  ASSERT_TRUE(ParseRoomAddress("127.0.0.1:6201", &ip, &port));
  EXPECT_EQ(port, 6201);
  // Host names are refused, and so are port 0, a port that is no number, and 70000, which does not
  // fit 16 bits.
  for (const char* bad : {"localhost:6200", "127.0.0.1:0", "127.0.0.1:x", "127.0.0.1:70000", ""})
    EXPECT_FALSE(ParseRoomAddress(bad, &ip, &port)) << bad;
}

TEST(ChatRooms, Datagrams) {
  // The tag goes out low byte first: 0x0102 becomes 2, 1.
  EXPECT_EQ(BuildRoomQuery(0x0102), (std::vector<uint8_t>{3, 1, 1, 2, 1}));
  uint16_t tag = 0, users = 0;
  const uint8_t reply[] = {3, 1, 2, 4, 0, 9, 0, 0, 0};
  ASSERT_TRUE(ParseRoomQueryReply(reply, sizeof reply, &tag, &users));
  EXPECT_EQ(tag, 4);
  EXPECT_EQ(users, 9);
  // Six bytes end inside the user count, which starts at offset 5.
  EXPECT_FALSE(ParseRoomQueryReply(reply, 6, &tag, &users));

  std::vector<uint8_t> search = BuildUserSearch(3, "Ann");
  EXPECT_EQ(search, (std::vector<uint8_t>{3, 1, 3, 3, 0, 0, 3, 0, 'A', 0, 'n', 0, 'n', 0}));
  std::string name;
  ASSERT_TRUE(ParseUserSearch(search.data(), search.size(), &tag, &name));
  EXPECT_EQ(name, "Ann");
  EXPECT_FALSE(ParseUserSearch(search.data(), search.size() - 1, &tag, &name));
  // Eight bytes come before the name, which is cut to 255 characters of two bytes each: 518 in
  // all.
  EXPECT_EQ(BuildUserSearch(0, std::string(5000, 'x')).size(), 8u + 2 * 255);
  std::vector<uint8_t> wide = BuildUserSearch(1, "J\xc3\xbcrgen");
  ASSERT_TRUE(ParseUserSearch(wide.data(), wide.size(), &tag, &name));
  EXPECT_EQ(wide[8 + 2], 0xFC);  // "ü" is one UTF-16 character
  EXPECT_EQ(name, "J\xc3\xbcrgen");
}

TEST(ChatRooms, RoomPasswordsThatCannotBendACommandLine) {
  EXPECT_TRUE(ValidRoomPassword("x1"));
  EXPECT_TRUE(ValidRoomPassword(std::string(31, 'p')));
  // The explicit length 5 keeps the zero byte inside the string; without it the text would end at
  // "nul" and test nothing.
  const std::vector<std::string> bad_ones = {"", "a b", "a\"b", "it's", "tab\there", std::string("nul\0x", 5),
                                            std::string(32, 'p'), "\x7f"};
  for (const std::string& bad : bad_ones)
    EXPECT_FALSE(ValidRoomPassword(bad)) << bad;
}

}  // namespace
}  // namespace kv
