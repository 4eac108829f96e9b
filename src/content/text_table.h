// Text table (numbered texts, "gfx/shell/strings.lst") and colour table
// ("gfx/shell/colors.lst"), and the message helpers built on them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

// One argument of a text-table format. Table entries are printf-style
// formats shipped by mods: conversions are checked against these arguments
// and a mismatch shows the text unformatted instead of formatting it.
using TextArg = std::variant<long long, double, std::string>;

bool LoadTextTable();    // from content access; missing file leaves it empty
bool LoadColourTable();
void FreeColourTable();
void FreeTextTables();  // both tables

// The fallback text source ("kv_res.lst" beside the executable, same format
// as strings.lst): numbers missing from the text table are looked up here.
// With no argument the file beside the executable is read.
bool LoadResourceTexts(const std::string& path = {});

// Text n with "!game" replaced; missing: reports once, returns "".
std::string TextByNumber(int n);
// Word k of text n as a decimal number; 0 when missing.
int TextNumber(int n, int k);
// Formats `format` with checked conversions (see TextArg).
std::string FormatChecked(std::string_view format, std::initializer_list<TextArg> args);
std::string FormatChecked(std::string_view format, const std::vector<TextArg>& args);
// As FormatChecked, but nothing when the conversions disagree with `args`.
std::optional<std::string> TryFormatChecked(std::string_view format, std::initializer_list<TextArg> args);
// Text n used as a format; missing: reported as TextByNumber does and ""
// returned.
std::string FormatText(int n, std::initializer_list<TextArg> args);

// Where the name put in for the game marker comes from (the mod registry
// sets it to the current mod's game); without one the marker reads "Korvane".
void SetGameNameSource(std::string (*source)());
int ShowText(int kind, int n);
int ShowTextFormatted(int kind, int n, std::initializer_list<TextArg> args);
int ShowMessage(int kind, const std::string& text);
[[noreturn]] void FatalError(const std::string& text);

// 0x00BBGGRR as the table stores it.
uint32_t ColourByName(std::string_view name);

// The readers behind the two tables (also used on mod-shipped files):
// a later entry with the same number or name replaces an earlier one.
std::map<int, std::string> ParseTextTable(std::string_view text);
struct ColourEntry {
  std::string name;  // at most 31 characters
  uint32_t colour;   // 0x00BBGGRR
};
std::vector<ColourEntry> ParseColourTable(std::string_view text);

// "!game" (any case) replaced by `game` with trailing blanks removed, or by
// "Korvane" when that is empty.
std::string ReplaceGameMarker(std::string_view text, std::string_view game);

}  // namespace kv
