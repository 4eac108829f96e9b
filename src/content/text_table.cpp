/*
 * Keeps numbered texts in two maps, a main one and a fallback, and turns them into strings,
 * numbers or prompts. A lookup tries the main table first, then the fallback, and finds nothing
 * until one is loaded. The game name is put in at each use, so a change of name needs no reload.
 * Formatted texts take the name before their arguments.
 */
#include "content/text_table.h"

#include <cctype>
#include <cstdlib>
#include <set>

#include "content/file_system.h"
#include "content/messages.h"
#include "content/token.h"
#include "platform/atomic_file.h"
#include "platform/text_util.h"
#include "base/launcher.h"

namespace kv {

namespace {

std::string (*g_game_name)() = nullptr;
std::string CurrentModGameName() { return g_game_name ? g_game_name() : std::string(); }

std::map<int, std::string> g_texts;
std::map<int, std::string> g_resource_texts;
std::set<int> g_reported;
bool g_reporting = false;
constexpr size_t kResourceTextMax = 1023;

// atoi-like, but saturating instead of overflowing.
long long ParseDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Pinned one past the int range, so further digits cannot overflow long long and the negated
    // value is exactly the lowest int; ToInt32 cuts a positive one to 0x7fffffff.
    if (v > 0x7fffffffLL) v = 0x80000000LL;
  }
  return neg ? -v : v;
}

int ToInt32(std::string_view s) {
  long long v = ParseDecimal(s);
  if (v > 0x7fffffffLL) return 0x7fffffff;
  if (v < -0x7fffffffLL - 1) return -0x7fffffff - 1;
  return static_cast<int>(v);
}

// The pointer leads into a map, so it holds only until that table is loaded again or freed.
const std::string* Lookup(int n) {
  if (auto it = g_texts.find(n); it != g_texts.end()) return &it->second;
  if (auto it = g_resource_texts.find(n); it != g_resource_texts.end()) return &it->second;
  return nullptr;
}

std::string MissingText(int n) { return "Error Loading String: " + std::to_string(n); }

void ReportMissing(int n) {
  // The flag is tested first: a number missing while a report is up is not entered in the set, so
  // it can still be reported later.
  if (g_reporting || !g_reported.insert(n).second) return;
  g_reporting = true;
  ShowPrompt(0, MissingText(n));
  g_reporting = false;
}

// The mod name is put in before formatting, so a '%' in it must stay text.
std::string FormatEntry(const std::string& text, std::initializer_list<TextArg> args) {
  const std::string game = CurrentModGameName();
  std::string escaped;
  for (char c : game) {
    escaped += c;
    // Doubled so that formatting turns it back into one: a game called 50% goes in as 50%% and
    // comes out as 50%. The unformatted fallback below takes the plain name.
    if (c == '%') escaped += '%';
  }
  if (auto out = TryFormatChecked(ReplaceGameMarker(text, escaped), args)) return *out;
  return ReplaceGameMarker(text, game);
}

}  // namespace

void SetGameNameSource(std::string (*source)()) { g_game_name = source; }

std::map<int, std::string> ParseTextTable(std::string_view text) {
  std::map<int, std::string> out;
  CToken t(text);
  t.SetQuotedMode(true);
  t.SetCommentMode(true);
  for (;;) {
    std::string number = t.NextToken();
    if (number.empty()) break;
    const std::string& value = t.NextToken();
    // An empty token ends the reading: the pairs before it are kept, anything after it is dropped.
    // A word without leading digits is stored under 0.
    if (value.empty()) break;
    out[ToInt32(number)] = value;
  }
  return out;
}

std::vector<ColourEntry> ParseColourTable(std::string_view text) {
  std::vector<ColourEntry> out;
  CToken t(text);
  t.SetQuotedMode(true);
  t.SetCommentMode(true);
  for (;;) {
    std::string name = t.NextToken();
    if (name.empty()) break;
    if (name.size() > 31) name.resize(31);
    // Only the low byte counts: 300 gives 44 and -1 gives 255.
    uint32_t red = static_cast<uint32_t>(ParseDecimal(t.NextToken())) & 0xFF;
    uint32_t green = static_cast<uint32_t>(ParseDecimal(t.NextToken())) & 0xFF;
    const std::string& blue_text = t.NextToken();
    if (blue_text.empty()) break;
    uint32_t blue = static_cast<uint32_t>(ParseDecimal(blue_text)) & 0xFF;
    // Red sits in the low byte: 255 128 0 becomes 0x0080FF. Repeated names are all kept, in file
    // order.
    out.push_back({std::move(name), red | (green << 8) | (blue << 16)});
  }
  return out;
}

std::string ReplaceGameMarker(std::string_view text, std::string_view game) {
  while (!game.empty() && (game.back() == ' ' || game.back() == '\t')) game.remove_suffix(1);
  if (game.empty()) game = "Korvane";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (i + 5 <= text.size() && text[i] == '!') {
      if (EqualNoCase(text.substr(i + 1, 4), "game")) {
        out += game;
        i += 5;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

bool LoadTextTable() {
  g_texts.clear();
  // Numbers reported as missing before may be reported once more against the new table.
  g_reported.clear();
  std::optional<std::string> text = LoadFile("gfx/shell/strings.lst");
  if (!text) return false;
  g_texts = ParseTextTable(*text);
  return true;
}

bool LoadResourceTexts(const std::string& path) {
  g_resource_texts.clear();
  std::string file = path.empty() ? GameDataDirectory() + "/kv_res.lst" : path;
  std::string text;
  if (!ReadWholeFile(file, text)) return false;
  g_resource_texts = ParseTextTable(text);
  // The resource module's string table holds at most this much per entry.
  for (auto& [number, entry] : g_resource_texts)
    if (entry.size() > kResourceTextMax) entry.resize(kResourceTextMax);
  return true;
}

void FreeTextTables() {
  g_texts.clear();
  g_resource_texts.clear();
  g_reported.clear();
  FreeColourTable();
}

std::string TextByNumber(int n) {
  const std::string* text = Lookup(n);
  if (!text) {
    ReportMissing(n);
    return {};
  }
  return ReplaceGameMarker(*text, CurrentModGameName());
}

// Unlike TextByNumber, this does not report a missing text, so a caller can fall back on 0, as
// ButtonStrip::ButtonSize does. For the text 156 26, k = 1 gives 26.
int TextNumber(int n, int k) {
  const std::string* text = Lookup(n);
  if (!text || k < 0) return 0;
  CToken t(*text);
  t.SetQuotedMode(true);
  std::string word;
  for (int i = 0; i <= k; ++i) {
    word = t.NextToken();
    if (word.empty()) return 0;
  }
  return ToInt32(word);
}

std::string FormatText(int n, std::initializer_list<TextArg> args) {
  const std::string* text = Lookup(n);
  if (!text) {
    ReportMissing(n);
    return {};
  }
  return FormatEntry(*text, args);
}

// A missing text is shown on each call, outside the once-only record. The text is not used as a
// format, so a % in it stays.
int ShowText(int kind, int n) {
  const std::string* text = Lookup(n);
  return ShowPrompt(kind, text ? ReplaceGameMarker(*text, CurrentModGameName()) : MissingText(n));
}

int ShowTextFormatted(int kind, int n, std::initializer_list<TextArg> args) {
  const std::string* text = Lookup(n);
  if (!text) return ShowPrompt(kind, MissingText(n));
  return ShowPrompt(kind, FormatEntry(*text, args));
}

int ShowMessage(int kind, const std::string& text) { return ShowPrompt(kind, text); }

}  // namespace kv
