// What the server list shows for a record, and the connection-speed list.
#include "browser/server_columns.h"
#include "browser/server_info.h"
#include "browser_fixture.h"
#include "content/text_table.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace kv::test {
namespace {

// Both edges of the bands are tried: 100 still has 8 dots and 101 has 7. The colour stops being
// good between 500 and 501, where 4 dots become 3. Times from 901 up to 32767 keep one dot, while
// 0 and 32768 count as unknown and show none.
TEST(ServerColumns, RoundTripBandsGiveDotsAndColour) {
  struct Case {
    long long ms;
    bool unknown;
    int dots;
    bool good;
  } cases[] = {{0, true, 0, false},     {1, false, 8, true},     {100, false, 8, true},   {101, false, 7, true},
               {175, false, 7, true},   {176, false, 6, true},   {250, false, 6, true},   {251, false, 5, true},
               {350, false, 5, true},   {351, false, 4, true},   {500, false, 4, true},   {501, false, 3, false},
               {700, false, 3, false},  {701, false, 2, false},  {900, false, 2, false},  {901, false, 1, false},
               {1100, false, 1, false}, {1300, false, 1, false}, {32767, false, 1, false}, {32768, true, 0, false}};
  for (const Case& c : cases) {
    PingBar bar = PingBarFor(c.ms);
    EXPECT_EQ(bar.unknown, c.unknown) << c.ms;
    EXPECT_EQ(bar.dots, c.dots) << c.ms;
    EXPECT_EQ(bar.good, c.good) << c.ms;
  }
}

TEST(ServerColumns, PicturesAndTexts) {
  CServerInfo s("10.0.0.5", 27015);
  s.name = "Harbor";
  s.map = "harbor";
  s.game = "Outpost Legion";
  s.currentplayers = 3;
  s.maxplayers = 16;
  // A non-empty dir is enough for the record to count as answered. Without it the picture columns
  // after the first would be empty, and the checks below would fail.
  s.dir = "opl";  // it has answered
  EXPECT_EQ(ServerPicture(s, 1), "nonfav");
  EXPECT_EQ(ServerPicture(s, 2), "unlock");
  EXPECT_EQ(ServerPicture(s, 3), "notsecure");
  EXPECT_EQ(ServerPicture(s, 4), "listen");
  // Type and system have not been set yet, so these two lines check the record's defaults.
  EXPECT_EQ(ServerPicture(s, 5), "windows");
  s.favorite = s.password = s.secure = true;
  s.svtype = 'd';
  s.svos = 'l';
  EXPECT_EQ(ServerPicture(s, 1), "favorite");
  EXPECT_EQ(ServerPicture(s, 2), "lock");
  EXPECT_EQ(ServerPicture(s, 3), "secure");
  EXPECT_EQ(ServerPicture(s, 4), "dedicate");
  EXPECT_EQ(ServerPicture(s, 5), "linux");
  EXPECT_EQ(ServerCellText(s, kColumnName), " Harbor");
  EXPECT_EQ(ServerCellText(s, kColumnMap), " harbor");
  EXPECT_EQ(ServerCellText(s, kColumnGame), " Outpost Legion");
  EXPECT_EQ(ServerCellText(s, kColumnPlayers), " 3/16");
  s.name = std::string(300, 'x');
  // The cell is one leading space plus at most 250 bytes of the name, so 300 characters come out
  // as 251.
  EXPECT_EQ(ServerCellText(s, kColumnName).size(), 251u);
  // Servers' texts in either encoding show as UTF-8, cut between characters.
  const struct {
    std::string name, cell;
  } names[] = {
      {"Caf\xe9", " Caf\xc3\xa9"},                                   // Latin-1
      {"Gr\xc3\xbc\xc3\x9f" "e", " Gr\xc3\xbc\xc3\x9f" "e"},       // two-byte
      {std::string(249, 'x') + "\xe6\x9d\xb1", " " + std::string(249, 'x')},  // three-byte at the limit
      {std::string(248, 'x') + "\xf0\x9f\x8e\xae", " " + std::string(248, 'x')},  // four-byte
  };
  // The 250-byte limit never splits a character: 249 bytes plus a three-byte character would make
  // 252, so the whole character is dropped and 249 remain. The Latin-1 byte e9 grows to the two
  // bytes c3 a9.
  for (const auto& n : names) {
    s.name = s.map = n.name;
    EXPECT_EQ(ServerCellText(s, kColumnName), n.cell);
  }
  s.map = "h\xe4" "fen";
  EXPECT_EQ(ServerCellText(s, kColumnMap), " h\xc3\xa4" "fen");

  // A proxy group's visible member shows the group's players.
  s.proxy = true;
  s.svtype = 'p';
  // The record's own counts are still 3 and 16, so the 9/40 expected below can only come from the
  // group fields.
  s.group_currentplayers = 9;
  s.group_maxplayers = 40;
  EXPECT_EQ(ServerPicture(s, 4), "proxy");
  EXPECT_EQ(ServerCellText(s, kColumnPlayers), " 9/40");

  // No ping has been set at this point, and such a record reads 9999. The value is in seconds, so
  // 0.0421 below becomes 42.
  EXPECT_EQ(NumericPing(s), "9999 ");
  s.svping = 0.0421;
  EXPECT_EQ(NumericPing(s), "42 ");
  // A loopback answer under a millisecond is measured, not unknown.
  s.svping = 0.0003;
  // 0.0003 s is 0.3 ms. Cut to 0 it would fall into the unknown band of PingBarFor, so a measured
  // time gives at least 1.
  EXPECT_EQ(PingMillis(s), 1);
  EXPECT_FALSE(PingBarFor(PingMillis(s)).unknown);

  s.protocol = 46;
  EXPECT_TRUE(ServerDimmed(s));
  s.protocol = 45;
  EXPECT_FALSE(ServerDimmed(s));
  // Protocol 0 leaves the row undimmed just as 45 does; of the three values tried, 46 alone dims
  // it.
  s.protocol = 0;
  EXPECT_FALSE(ServerDimmed(s));
}

// The sets find duplicates, because insert gives false in second when the value is already there.
// One set of text numbers runs through the whole test, so marks, unknown marks and column hints
// may not share a number with each other.
TEST(ServerColumns, EveryMarkHasAPictureAndWordsOfItsOwn) {
  const CellMark marks[] = {CellMark::kFavourite, CellMark::kNotFavourite, CellMark::kPassword, CellMark::kNoPassword,
                            CellMark::kSecure,    CellMark::kNotSecure,    CellMark::kDedicated, CellMark::kListen,
                            CellMark::kProxy,     CellMark::kLinux,        CellMark::kWindows};
  std::set<std::string> pictures;
  std::set<int> texts;
  for (CellMark m : marks) {
    EXPECT_FALSE(MarkIsUnknown(m));
    EXPECT_FALSE(MarkPicture(m).empty()) << int(m);
    EXPECT_TRUE(pictures.insert(MarkPicture(m)).second) << "shared picture " << MarkPicture(m);
    EXPECT_TRUE(texts.insert(MarkText(m)).second) << "shared words " << MarkText(m);
  }
  // The "not known" marks are the list's own neutral mark, with words that
  // say which value is not known.
  for (CellMark m : {CellMark::kTypeUnknown, CellMark::kSystemUnknown}) {
    EXPECT_TRUE(MarkIsUnknown(m));
    EXPECT_EQ(MarkPicture(m), "");
    EXPECT_TRUE(texts.insert(MarkText(m)).second) << int(m);
  }
  for (int c = 1; c <= kPictureColumns; ++c) EXPECT_TRUE(texts.insert(PictureColumnHint(c)).second) << c;
  EXPECT_EQ(MarkPicture(CellMark::kNone), "");
  // Text number 0 stands for no text, which is why it is not looked up in the table below.
  EXPECT_EQ(MarkText(CellMark::kNone), 0);
  EXPECT_EQ(PictureColumnHint(kColumnName), 0);

  // The words are the text table's: every number names its own entry.
  const std::string table_path = KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst";
  std::ifstream in(table_path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::map<int, std::string> table = ParseTextTable(bytes.str());
  std::set<std::string> words;
  for (int n : texts) {
    // This has to be an ASSERT, since at() throws for a number the table lacks. The insert below
    // then catches two different numbers that carry the same words.
    ASSERT_TRUE(table.count(n)) << n;
    EXPECT_FALSE(table.at(n).empty()) << n;
    EXPECT_TRUE(words.insert(table.at(n)).second) << n;
  }
  ASSERT_TRUE(table.count(PictureColumnHeadingText(5)));
  EXPECT_EQ(PictureColumnHeading(5), "");
  // Of the picture columns, the fifth alone has a heading number; the four before it return 0.
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(PictureColumnHeadingText(c), 0) << c;
}

TEST(ServerColumns, TypeAndSystemBytesAServerSendsMapToOneMarkEach) {
  CServerInfo s("10.0.0.5", 27015);
  s.dir = "opl";
  for (int b = 0; b < 256; ++b) {
    // The same byte goes into both fields because its meaning depends on the column: 'l' is listen
    // as a type and Linux as a system. Values from 128 up may be negative as a char and must still
    // end as unknown.
    s.svtype = s.svos = char(b);
    const CellMark type = ServerMark(s, 4), os = ServerMark(s, 5);
    if (b == 0) {
      EXPECT_EQ(type, CellMark::kNone);
      EXPECT_EQ(os, CellMark::kNone);
    } else {
      EXPECT_EQ(type, b == 'd' ? CellMark::kDedicated : b == 'l' ? CellMark::kListen : CellMark::kTypeUnknown) << b;
      EXPECT_EQ(os, b == 'l' ? CellMark::kLinux : b == 'w' ? CellMark::kWindows : CellMark::kSystemUnknown) << b;
    }
    EXPECT_TRUE(MarkIsUnknown(type) == (b != 0 && b != 'd' && b != 'l')) << b;
  }
  // A proxy is a proxy whatever type byte it sent.
  s.proxy = true;
  // The loop left svtype at byte 255, which gave the unknown mark a moment ago, so the proxy flag
  // is what decides here.
  EXPECT_EQ(ServerMark(s, 4), CellMark::kProxy);
}

TEST(ServerColumns, AServerThatNeverAnsweredShowsOnlyWhatTheLauncherKnows) {
  CServerInfo s("10.0.0.5", 27015);  // the record's defaults: listen, Windows, open, not secure
  ASSERT_TRUE(s.GameUnknown());
  EXPECT_EQ(ServerMark(s, 1), CellMark::kNotFavourite);
  for (int c = 2; c <= kPictureColumns; ++c) EXPECT_EQ(ServerMark(s, c), CellMark::kNone) << c;
  // Being a favourite does not depend on an answer, so column 1 changes while the other picture
  // columns stay empty.
  s.favorite = true;
  EXPECT_EQ(ServerPicture(s, 1), "favorite");
  for (int c = 2; c <= kPictureColumns; ++c) EXPECT_EQ(ServerPicture(s, c), "") << c;
}

TEST(ServerColumns, TitlesFollowTheirColumns) {
  // Columns count from 1, hence the c - 1 below. The five picture columns have title 0. The array
  // holds ten entries, so it must grow along with kServerColumns or the loop reads past its end.
  int want[] = {0, 0, 0, 0, 0, 94, 95, 96, 99, 97};
  for (int c = 1; c <= kServerColumns; ++c) EXPECT_EQ(ServerColumnTitle(c), want[c - 1]) << c;
}

TEST(ServerColumns, ConnectionSpeedEntries) {
  int rates[] = {0, 1500, 2500, 3000, 3500, 5000, 7500, 9999};
  for (int i = 0; i < kSpeedEntries; ++i) EXPECT_EQ(RateForSpeedIndex(i), rates[i]);
  // A rate a few units off still finds its entry: 9995 gives 7 and 7504 gives 6. A rate near no
  // entry falls back to index 0, as 2000 does, and so does 1494, which is 6 below 1500.
  EXPECT_EQ(SpeedIndexForRate(9999), 7);
  EXPECT_EQ(SpeedIndexForRate(9995), 7);
  EXPECT_EQ(SpeedIndexForRate(7504), 6);
  EXPECT_EQ(SpeedIndexForRate(2500), 2);
  EXPECT_EQ(SpeedIndexForRate(1500), 1);
  EXPECT_EQ(SpeedIndexForRate(2000), 0);
  EXPECT_EQ(SpeedIndexForRate(1494), 0);
  EXPECT_EQ(SpeedEntryText(0), 444);
  EXPECT_EQ(SpeedEntryText(7), 406);
}

}  // namespace
}  // namespace kv::test
