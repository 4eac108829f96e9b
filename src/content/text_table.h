// Text table (numbered texts, "gfx/shell/strings.lst") and colour table
// ("gfx/shell/colors.lst"), and the message helpers built on them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kv {

// One argument of a text-table format. Table entries are printf-style
// formats shipped by mods: conversions are checked against these arguments
// and a mismatch shows the text unformatted instead of formatting it.
using TextArg = std::variant<long long, double, std::string>;

bool LoadTextTable();    // from content access; missing file leaves it empty
bool LoadColourTable();
void FreeTextTables();

// Text n with "!game" replaced; missing: reports once, returns "".
std::string TextByNumber(int n);
// Word k of text n as a decimal number; 0 when missing.
int TextNumber(int n, int k);
// Formats `format` with checked conversions (see TextArg).
std::string FormatChecked(std::string_view format, std::initializer_list<TextArg> args);

int ShowText(int kind, int n);
int ShowTextFormatted(int kind, int n, std::initializer_list<TextArg> args);
int ShowMessage(int kind, const std::string& text);
[[noreturn]] void FatalError(const std::string& text);

// 0x00BBGGRR as the table stores it.
uint32_t ColourByName(std::string_view name);

}  // namespace kv
