/*
 * Turns a server record and a 1-based column number into what the list draws there, and holds the
 * tables behind it. For the picture columns, a record first becomes a CellMark in ServerMark, and
 * that mark is then looked up in one table for its picture or its words. Text columns are
 * formatted directly, and titles and headings are handed out as text numbers for the caller to
 * resolve. The ping functions share PingMillis, where 0 stands for "not measured". Nothing here
 * keeps state between calls; column widths are worked out afresh from the layout texts on each
 * call.
 */
#include "browser/server_columns.h"

#include <cmath>
#include <cstdio>

#include "base/utf8.h"
#include "browser/join.h"
#include "browser/server_info.h"
#include "content/text_table.h"

namespace kv {

namespace {

constexpr int kTextColumnName = 94;
constexpr int kTextColumnPing = 95;
constexpr int kTextColumnMap = 96;
constexpr int kTextColumnGame = 99;
constexpr int kTextColumnPlayers = 97;
constexpr int kLanWidths = 482;
constexpr int kGameWidth = 484;
constexpr int kNarrowLayout = 494;
constexpr int kWideLayout = 498;
constexpr int kLanTightLayout = 599;
constexpr size_t kNameMax = 250;

// Runs parallel to kSpeedRates: the same index must name the same entry in both, so a change to
// one needs the matching change in the other.
constexpr int kSpeedTexts[kSpeedEntries] = {444, 422, 409, 421, 408, 407, 558, 406};
constexpr int kSpeedRates[kSpeedEntries] = {0, 1500, 2500, 3000, 3500, 5000, 7500, 9999};

}  // namespace

namespace {

constexpr int kTextHintFavourite = 3000;
constexpr int kTextHintPassword = 3001;
constexpr int kTextHintSecure = 3002;
constexpr int kTextHintType = 3003;
constexpr int kTextHintSystem = 3004;
constexpr int kTextFavourite = 3005;
constexpr int kTextNotFavourite = 3006;
constexpr int kTextPassword = 3007;
constexpr int kTextNoPassword = 3008;
constexpr int kTextSecure = 3009;
constexpr int kTextNotSecure = 3010;
constexpr int kTextDedicated = 3011;
constexpr int kTextListen = 3012;
constexpr int kTextProxy = 3013;
constexpr int kTextTypeUnknown = 3014;
constexpr int kTextLinux = 3015;
constexpr int kTextWindows = 3016;
constexpr int kTextSystemUnknown = 3017;
constexpr int kTextSystemHeading = 3018;

struct MarkLook {
  CellMark mark;
  const char* picture;
  int text;
};
// kNone has no row, which is how it ends up with no picture and text 0. The two unknown marks do
// have rows: their picture is empty but their words are not.
constexpr MarkLook kMarks[] = {
    {CellMark::kFavourite, "favorite", kTextFavourite},   {CellMark::kNotFavourite, "nonfav", kTextNotFavourite},
    {CellMark::kPassword, "lock", kTextPassword},         {CellMark::kNoPassword, "unlock", kTextNoPassword},
    {CellMark::kSecure, "secure", kTextSecure},           {CellMark::kNotSecure, "notsecure", kTextNotSecure},
    {CellMark::kDedicated, "dedicate", kTextDedicated},   {CellMark::kListen, "listen", kTextListen},
    {CellMark::kProxy, "proxy", kTextProxy},              {CellMark::kTypeUnknown, "", kTextTypeUnknown},
    {CellMark::kLinux, "linux", kTextLinux},              {CellMark::kWindows, "windows", kTextWindows},
    {CellMark::kSystemUnknown, "", kTextSystemUnknown},
};

const MarkLook* LookOf(CellMark mark) {
  for (const MarkLook& m : kMarks)
    if (m.mark == mark) return &m;
  return nullptr;
}

// Headings of columns 1 to 5: the picture of the column's marked state (the
// operating system has no such state, so its heading is a short text), and
// the words shown while the pointer rests on the heading.
constexpr const char* kHeadingPictures[kPictureColumns] = {"favorite", "lock", "secure", "dedicate", ""};
constexpr int kHeadingTexts[kPictureColumns] = {0, 0, 0, 0, kTextSystemHeading};
constexpr int kHeadingHints[kPictureColumns] = {kTextHintFavourite, kTextHintPassword, kTextHintSecure, kTextHintType,
                                                kTextHintSystem};

// Guards the heading tables, which are indexed by column - 1; column 0 or 6 would read outside
// them.
bool IsPictureColumn(int column) { return column >= 1 && column <= kPictureColumns; }

}  // namespace

CellMark ServerMark(const CServerInfo& s, int column) {
  // Until a server answers, its record holds defaults, not what it said.
  const bool answered = !s.GameUnknown();
  switch (column) {
    // Needs no answer from the server, so this column is filled even for a record that never
    // replied.
    case 1: return s.favorite ? CellMark::kFavourite : CellMark::kNotFavourite;
    case 2:
      if (!answered) return CellMark::kNone;
      return s.password ? CellMark::kPassword : CellMark::kNoPassword;
    case 3:
      if (!answered) return CellMark::kNone;
      return s.secure ? CellMark::kSecure : CellMark::kNotSecure;
    case 4:
      // Tested before the answer check, so a proxy is marked even while unanswered, and its mark
      // wins over whatever svtype holds.
      if (s.proxy) return CellMark::kProxy;
      // An empty type means nothing was reported and leaves the cell blank; a letter other than
      // 'd' or 'l' was reported and gets the unknown mark below.
      if (!answered || s.svtype == '\0') return CellMark::kNone;
      if (s.svtype == 'd') return CellMark::kDedicated;
      if (s.svtype == 'l') return CellMark::kListen;
      return CellMark::kTypeUnknown;
    case 5:
      if (!answered || s.svos == '\0') return CellMark::kNone;
      if (s.svos == 'l') return CellMark::kLinux;
      if (s.svos == 'w') return CellMark::kWindows;
      return CellMark::kSystemUnknown;
    default: return CellMark::kNone;
  }
}

std::string MarkPicture(CellMark mark) {
  const MarkLook* m = LookOf(mark);
  return m ? m->picture : "";
}

bool MarkIsUnknown(CellMark mark) { return mark == CellMark::kTypeUnknown || mark == CellMark::kSystemUnknown; }

int MarkText(CellMark mark) {
  const MarkLook* m = LookOf(mark);
  return m ? m->text : 0;
}

std::string ServerPicture(const CServerInfo& s, int column) { return MarkPicture(ServerMark(s, column)); }

std::string PictureColumnHeading(int column) {
  return IsPictureColumn(column) ? kHeadingPictures[column - 1] : "";
}

int PictureColumnHeadingText(int column) { return IsPictureColumn(column) ? kHeadingTexts[column - 1] : 0; }

int PictureColumnHint(int column) { return IsPictureColumn(column) ? kHeadingHints[column - 1] : 0; }

std::string ServerCellText(const CServerInfo& s, int column) {
  switch (column) {
    // Servers' texts come in either encoding; the list shows UTF-8.
    case kColumnName: return " " + ToUtf8Prefix(s.name, kNameMax);
    case kColumnMap: return " " + ToUtf8(s.map);
    case kColumnGame: return " " + ToUtf8(s.game);
    case kColumnPlayers: {
      // A proxy group's visible member speaks for the whole group.
      const bool group = s.proxy && s.group_maxplayers > 0;
      char text[48];
      // Both numbers switch to the group's together, so a group's player count is never set
      // against a single server's maximum.
      std::snprintf(text, sizeof text, " %i/%i", group ? s.group_currentplayers : s.currentplayers,
                    group ? s.group_maxplayers : s.maxplayers);
      return text;
    }
    default: return {};
  }
}

int ServerColumnTitle(int column) {
  switch (column) {
    case kColumnName: return kTextColumnName;
    case kColumnPing: return kTextColumnPing;
    case kColumnMap: return kTextColumnMap;
    case kColumnGame: return kTextColumnGame;
    case kColumnPlayers: return kTextColumnPlayers;
    default: return 0;
  }
}

// Column n has its width at index n - 1, so w[5] is the name column and w[9] the players column.
std::array<int, kServerColumns> ServerColumnWidths(bool lan) {
  std::array<int, kServerColumns> w{16, 16, 16, 16, 16};
  auto word = [](int k) { return TextNumber(kLanWidths, k); };
  if (!lan) {
    w[5] = 105;
    w[6] = 50;
    w[7] = 70;
    w[8] = TextNumber(kGameWidth, 0) + 75;
    w[9] = 70;
    if (TextNumber(kNarrowLayout, 0) != 0) {
      w[5] = 90;
      w[6] = 40;
      w[7] = 65;
      w[8] = 75;
    }
    // Applied after the narrow layout, so with both set the name and ping widths come from here
    // (100 and 65), while map and game keep the narrow 65 and 75.
    if (TextNumber(kWideLayout, 0) != 0) {
      w[5] = 100;
      w[6] = 65;
    }
    return w;
  }
  w[5] = word(0) - 15;
  w[6] = word(1) - 5;
  w[7] = word(2);
  w[8] = word(3) - 5;
  w[9] = word(4);
  // Starts again from the text's own numbers instead of subtracting further. The two adjustments
  // after it do add up: with all three set, the name column is word(0) - 28 - 5 - 5 = word(0) -
  // 38.
  if (TextNumber(kWideLayout, 0) != 0) {
    w[5] = word(0) - 28;
    w[6] = word(1) - 20;
    w[7] = word(2) - 5;
  }
  if (TextNumber(kLanTightLayout, 0) != 0) {
    w[5] -= 5;
    w[6] -= 5;
  }
  if (TextNumber(kNarrowLayout, 0) != 0) {
    w[5] -= 5;
    w[6] -= 5;
  }
  return w;
}

bool ServerDimmed(const CServerInfo& s) { return s.protocol != 0 && s.protocol != kLauncherProtocol; }

long long PingMillis(const CServerInfo& s) {
  const double ms = s.svping * 1000.0;
  // Written as a negated comparison so that a NaN also counts as not measured.
  if (!(ms > 0.0)) return 0;
  // A measured answer faster than a millisecond (loopback, a LAN) is not
  // "not measured".
  if (ms < 1.0) return 1;
  // The cap comes before the cast, because converting a double too large for long long is
  // undefined. The cast truncates: 0.0457 s gives 45.
  return ms >= 1e12 ? 1000000000000LL : static_cast<long long>(ms);
}

PingBar PingBarFor(long long ms) {
  PingBar bar;
  // The default PingBar is the unknown one, so values outside 1 to 32767 return it untouched.
  if (ms <= 0 || ms > 32767) return bar;
  bar.unknown = false;
  static const struct {
    long long upto;
    int dots;
  } kBands[] = {{100, 8}, {175, 7}, {250, 6}, {350, 5}, {500, 4}, {700, 3}, {900, 2}, {32767, 1}};
  // The first band whose upper bound is not exceeded wins, so kBands must stay in ascending order:
  // 175 gives 7 dots, 176 gives 6.
  for (const auto& b : kBands)
    if (ms <= b.upto) {
      bar.dots = b.dots;
      break;
    }
  bar.good = ms <= 500;
  return bar;
}

std::string NumericPing(const CServerInfo& s) {
  long long ms = PingMillis(s);
  char text[32];
  std::snprintf(text, sizeof text, "%lli ", ms == 0 ? 9999LL : ms);
  return text;
}

int SpeedEntryText(int index) { return index >= 0 && index < kSpeedEntries ? kSpeedTexts[index] : 0; }

// Index 0 is a valid entry with a text, but gives rate 0 just as an index out of range does.
int RateForSpeedIndex(int index) { return index > 0 && index < kSpeedEntries ? kSpeedRates[index] : 0; }

// The tolerance absorbs small differences: 2503 gives index 2 and 10000 gives 7, but 2505 matches
// nothing and gives 0. Listed rates lie at least 499 apart, so at most one can match.
int SpeedIndexForRate(float rate) {
  for (int i = kSpeedEntries - 1; i >= 1; --i)
    if (std::fabs(rate - float(kSpeedRates[i])) <= 4.0f) return i;
  return 0;
}

}  // namespace kv
