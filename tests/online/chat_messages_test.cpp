// What the chat client makes of the messages a server sends, and of the
// lines the player types, without a network.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "online/lodestar_buffers.h"

namespace kv::test {
namespace {

// The message length stands in front but is known only once the body is written, so
// FinishLodestarMessage has to run last.
std::vector<uint8_t> Frame(uint32_t type, const std::function<void(WriteBuffer&)>& body) {
  WriteBuffer b(256);
  BeginLodestarMessage(b, kChatService, type);
  body(b);
  FinishLodestarMessage(b);
  return std::vector<uint8_t>(b.Data(), b.Data() + b.Length());
}

// The announced count is users.size() plus extra_count, while only the given users follow. A test
// raises extra_count to build a list that promises entries it does not hold.
std::vector<uint8_t> Users(uint32_t type, std::initializer_list<std::pair<int32_t, std::u16string>> users,
                           int extra_count = 0) {
  return Frame(type, [&](WriteBuffer& b) {
    b.AppendShort(static_cast<uint16_t>(users.size() + extra_count));
    for (auto& [id, name] : users) {
      b.AppendLong(static_cast<uint32_t>(id));
      b.AppendWString(name);
    }
  });
}

// The text has no length of its own: it is whatever remains of the frame after the four-byte
// sender and the two-byte tag.
std::vector<uint8_t> Data(int32_t sender, int16_t tag, const std::string& text) {
  return Frame(kChatData, [&](WriteBuffer& b) {
    b.AppendLong(static_cast<uint32_t>(sender));
    b.AppendShort(static_cast<uint16_t>(tag));
    b.Append(text.data(), static_cast<uint32_t>(text.size()));
  });
}

// Every test starts in a room with Ann as id 7, Bob as id 8 and this client, Me. Feed hands frames
// straight to HandleMessage, and the results are read from the panel, the user list and the
// collected diagnostics.
class ChatMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBundledTexts();
    SetOnlineDiagnosticSink([this](const std::string& line) { diagnostics.push_back(line); });
    Feed(Users(kChatUserList, {{7, u"Ann"}, {8, u"Bob"}}));
  }
  void TearDown() override {
    // The sink captures this fixture, so it is taken away before the fixture's members are
    // destroyed.
    SetOnlineDiagnosticSink({});
    FreeTextTables();
  }
  void Feed(const std::vector<uint8_t>& frame) { c->HandleMessage(frame.data(), static_cast<uint32_t>(frame.size())); }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const CChatUser* u = c.client->users().First(); u; u = u->next.get()) n.push_back(u->name);
    return n;
  }

  TestClient c{"Me", 0};
  std::vector<std::string> diagnostics;
};

TEST_F(ChatMessagesTest, CompleteListPutsThisClientFirstAndNewUsersGoToTheFront) {
  // Entries go in at the front one by one, so the list reads in reverse: Me was there first and is
  // now last, and Bob, sent after Ann, leads.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bob", "Ann", "Me"}));
  EXPECT_EQ(c.panel.shown_users, Names());
  Feed(Users(kChatUsersAdded, {{9, u"Cy"}}));
  EXPECT_EQ(Names().front(), "Cy");
  EXPECT_TRUE(c.panel.ShowsUser("Cy"));
  Feed(Frame(kChatUsersRemoved, [](WriteBuffer& b) {
    b.AppendShort(2);
    b.AppendLong(8);
    b.AppendLong(1234);  // not in the room: nothing happens
  }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cy", "Ann", "Me"}));
  EXPECT_FALSE(c.panel.ShowsUser("Bob"));
}

TEST_F(ChatMessagesTest, ListsThatClaimMoreThanTheyHoldKeepWhatWasThere) {
  // Two more users announced than sent, then a name whose length lies.
  Feed(Users(kChatUsersAdded, {{9, u"Cy"}}, 2));
  EXPECT_EQ(Names().front(), "Cy");
  std::vector<uint8_t> lying = Users(kChatUsersAdded, {{10, u"Dee"}});
  // Offset 18 is 12 bytes of header, 2 of user count and 4 of id. The count of Dee's name becomes
  // 255 with only three characters behind it, so Dee is not added and four names remain.
  lying[18] = 0xFF;  // the name's character count
  Feed(lying);
  EXPECT_EQ(Names().size(), 4u);
  // Three removals are announced but one id is sent. Cy still goes, leaving Bob, Ann and Me.
  Feed(Frame(kChatUsersRemoved, [](WriteBuffer& b) {
    b.AppendShort(3);
    b.AppendLong(9);
  }));
  EXPECT_EQ(Names().size(), 3u);
  EXPECT_EQ(diagnostics, std::vector<std::string>{"Invalid message received.\n"});
}

TEST_F(ChatMessagesTest, LongNamesAreCutToTheField) {
  std::u16string huge(65535, u'x');
  Feed(Users(kChatUsersAdded, {{11, huge}}));
  ASSERT_NE(c.client->users().First(), nullptr);
  EXPECT_EQ(std::string(c.client->users().First()->name), std::string(255, 'x'));
}

TEST_F(ChatMessagesTest, LinesAndEmotes) {
  // With the line end left out, "/me!" has four characters and stays a normal line, while "/me ü"
  // has five and becomes an emote.
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"hello\r\n", "<Ann> hello"},
      {"/me waves", "Ann waves"},
      {"/ME waves", "Ann waves"},
      {"/me", "<Ann> /me"},
      {"/me!", "<Ann> /me!"},
      {std::string("cut\0here", 8), "<Ann> cut"},
      // As a sender really sends them, with the line end: only what was
      // typed counts towards the five characters of an emote.
      {"/me waves\r\n", "Ann waves"},
      {"/me\r\n", "<Ann> /me"},
      {"/mex\r\n", "<Ann> /mex"},
      {"/me\xc3\xbc\r\n", "<Ann> /me\xc3\xbc"},  // four characters, five bytes
      {"/me \xc3\xbc\r\n", "Ann \xc3\xbc"},
      // An older peer's Latin-1 is shown as the characters it means.
      {"Gr\xfc\xdf" "e\r\n", "<Ann> Gr\xc3\xbc\xc3\x9f" "e"},
      {"\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae\r\n", "<Ann> \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae"},
  };
  for (const Case& k : cases) {
    c.panel.lines.clear();
    Feed(Data(7, kChatTagText, k.text));
    ASSERT_EQ(c.panel.lines.size(), 1u) << k.text;
    EXPECT_EQ(c.panel.lines[0], k.shown);
  }
  c.panel.lines.clear();
  Feed(Data(7, kChatTagText, std::string(600, 'a')));
  ASSERT_EQ(c.panel.lines.size(), 1u);
  EXPECT_EQ(c.panel.lines[0], "<Ann> " + std::string(511, 'a'));
  // The 511 bytes end between characters: 600 bytes of "ü" keep 255 of them.
  std::string u, kept;
  for (int i = 0; i < 300; ++i) u += "\xc3\xbc";
  // 255 times two bytes is 510. Byte 511 would be half a character, so it is left out.
  for (int i = 0; i < 255; ++i) kept += "\xc3\xbc";
  c.panel.lines.clear();
  Feed(Data(7, kChatTagText, u));
  ASSERT_EQ(c.panel.lines.size(), 1u);
  EXPECT_EQ(c.panel.lines[0], "<Ann> " + kept);
}

TEST_F(ChatMessagesTest, NamesOfAnyScriptArriveAsUtf8AndStayWhole) {
  Feed(Users(kChatUsersAdded, {{12, u"J\u00fcrgen \u6771\u4eac \U0001F3AE"}}));
  EXPECT_EQ(std::string(c.client->users().First()->name), "J\xc3\xbcrgen \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xae");
  // 254 ASCII letters then "東": the field's 255 bytes hold no part of it.
  Feed(Users(kChatUsersAdded, {{13, std::u16string(254, u'x') + u"\u6771"}}));
  // 254 + 3 is 257, over the 255 bytes, so the last character is dropped whole.
  EXPECT_EQ(std::string(c.client->users().First()->name), std::string(254, 'x'));
}

TEST_F(ChatMessagesTest, LinesNotShownFromStrangersOrToAClosedPanel) {
  // Id 99 is not in the user list. The line vanishes without a diagnostic, as the exact list at
  // the end shows.
  Feed(Data(99, kChatTagText, "who am i"));
  c.panel.open = false;
  Feed(Data(7, kChatTagText, "nobody sees this"));
  EXPECT_TRUE(c.panel.lines.empty());
  // An error text goes to the diagnostics, so a closed panel does not hide it.
  Feed(Data(7, kChatTagError, "room closing"));
  Feed(Frame(kChatData, [](WriteBuffer& b) { b.AppendLong(7); }));
  EXPECT_EQ(diagnostics, (std::vector<std::string>{" *** Server Error : room closing\n", "Invalid message received.\n"}));
}

TEST_F(ChatMessagesTest, TypedCommands) {
  auto* room = c->rooms().Add("Lobby 2");
  std::snprintf(room->address, sizeof room->address, "127.0.0.1:1");
  c->rooms().Add("Chess")->users = 3;
  c.panel.lines.clear();

  EXPECT_TRUE(c->ProcessTypedLine("/ROOMS"));
  // The command is matched by its beginning, so the extra letter still lists the rooms.
  EXPECT_TRUE(c->ProcessTypedLine("/roomsx"));
  EXPECT_EQ(c.panel.Count("Rooms"), 2);
  EXPECT_TRUE(c.panel.Saw("Chess:  , 3 -1"));

  // Leading blanks go, inner ones stay; the room's server is not there.
  c.panel.lines.clear();
  EXPECT_TRUE(c->ProcessTypedLine("/join   Lobby 2"));
  EXPECT_TRUE(c.panel.Saw("Joining room Lobby 2..."));
  EXPECT_TRUE(c.panel.Saw("Could not enter the room Lobby 2."));
  EXPECT_EQ(std::string(c.lists->ChatServer().host), "127.0.0.1");
  EXPECT_EQ(c.lists->ChatServer().port, 1);

  c.panel.lines.clear();
  EXPECT_TRUE(c->ProcessTypedLine("/join nowhere"));
  EXPECT_TRUE(c.panel.Saw("No room name begins with nowhere."));

  // Anything else is chat text, which needs a room.
  c.panel.lines.clear();
  // True above meant that the line was taken as a command, even when joining failed. False covers
  // the unknown command and the empty line.
  EXPECT_FALSE(c->ProcessTypedLine("/dance"));
  EXPECT_FALSE(c->ProcessTypedLine(""));
  EXPECT_EQ(c.panel.lines, std::vector<std::string>{"Not in a room"});
}

TEST(ChatWire, LoginAndDataMessages) {
  WriteBuffer b(256);
  BuildChatLogin(b, "Al", nullptr);
  const std::vector<uint8_t> login(b.Data(), b.Data() + b.Length());
  // 19 bytes: 12 of header, 2 of name length, 4 for two UTF-16 letters and one closing byte.
  EXPECT_EQ(login, (std::vector<uint8_t>{19, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'A', 0, 'l', 0, 1}));
  BuildChatLogin(b, "Al", "pw");
  // A password adds a two-byte length and one byte per letter: 19 + 2 + 2 is 23, with the length 2
  // at offset 19. The buffer is reused, so each build has to start it afresh.
  EXPECT_EQ(b.Length(), 23u);
  EXPECT_EQ(b.Data()[19], 2);
  BuildChatData(b, 5, "hi\r\n");
  const std::vector<uint8_t> data(b.Data(), b.Data() + b.Length());
  // The bytes 0xFE 0xFF are the tag -2, low byte first. The length 22 is 12 + 4 + 2 + 4.
  EXPECT_EQ(data, (std::vector<uint8_t>{22, 0, 0, 0, 50, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0, 0xFE, 0xFF, 'h', 'i', '\r', '\n'}));
}

}  // namespace
}  // namespace kv::test
