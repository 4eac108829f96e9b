// What each column of the server list shows for a record: pictures, texts,
// the round-trip bar, column titles and widths; and the connection-speed
// list of the internet dialog. Display-free so it can be tested directly.
#pragma once
#include <array>
#include <string>

namespace kv {

class CServerInfo;

inline constexpr int kServerColumns = 10;
inline constexpr int kPictureColumns = 5;
inline constexpr int kColumnName = 6, kColumnPing = 7, kColumnMap = 8, kColumnGame = 9, kColumnPlayers = 10;

// What a picture cell of columns 1 to 5 says about a server. Each mark has
// a picture and words of its own; a type or system the server reported but
// this launcher does not know gets the neutral "not known" mark, and a
// server that never answered shows nothing where only its answer could tell.
enum class CellMark {
  kNone,
  kFavourite,
  kNotFavourite,
  kPassword,
  kNoPassword,
  kSecure,
  kNotSecure,
  kDedicated,
  kListen,
  kProxy,
  kTypeUnknown,
  kLinux,
  kWindows,
  kSystemUnknown,
};
CellMark ServerMark(const CServerInfo& s, int column);
// Skin picture of a mark; "" for none and for the "not known" marks, which
// the list draws itself.
std::string MarkPicture(CellMark mark);
bool MarkIsUnknown(CellMark mark);
// Text number of the words naming a mark (0 for none).
int MarkText(CellMark mark);
// Skin picture of columns 1 to 5 ("" when the list draws none or its own).
std::string ServerPicture(const CServerInfo& s, int column);
// The picture columns' headings: a skin picture ("" for none) or a short
// text number (0 for none), and the text number of the words that explain
// the column when the pointer rests on its heading.
std::string PictureColumnHeading(int column);
int PictureColumnHeadingText(int column);
int PictureColumnHint(int column);
// Text of columns 6, 8, 9 and 10 (" %s" and " %i/%i").
std::string ServerCellText(const CServerInfo& s, int column);
// Text number of the column's title; 0 for the picture columns.
int ServerColumnTitle(int column);
// Column widths in pixels, from the layout texts 482, 484, 494, 498 and 599.
std::array<int, kServerColumns> ServerColumnWidths(bool lan);
// Servers of another protocol are listed but drawn dimmed.
bool ServerDimmed(const CServerInfo& s);

// The round-trip bar for a value in whole milliseconds.
struct PingBar {
  bool unknown = true;  // "?" instead of dots
  int dots = 0;
  bool good = false;
};
PingBar PingBarFor(long long ms);
// Milliseconds of the record's round trip, truncated.
long long PingMillis(const CServerInfo& s);
// "-numericping": the number drawn beside the bar ("9999" when not measured).
std::string NumericPing(const CServerInfo& s);

// Connection-speed list: entry texts by index, the rate an index sets (0:
// unchanged) and the index shown for a rate.
inline constexpr int kSpeedEntries = 8;
int SpeedEntryText(int index);
int RateForSpeedIndex(int index);
int SpeedIndexForRate(float rate);

}  // namespace kv
