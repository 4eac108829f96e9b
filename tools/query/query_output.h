// Printing refreshed servers: a plain table or a JSON array whose keys are
// the server record's field names.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CServerInfo;

// Texts on the wire are 8-bit and carry no encoding. A text that is valid
// UTF-8 is taken as UTF-8; any other is taken byte by byte as Latin-1.
// Code points of the text so taken.
std::u32string DecodeServerText(std::string_view text);

// A JSON string literal (quotes included) of the text, ASCII only: every
// other character is written as \u escapes, so the output is valid JSON
// whatever a server sends.
std::string JsonString(std::string_view text);

// The text as UTF-8 filling exactly `width` terminal columns: cut by whole
// characters or padded with blanks on the right (wide East Asian characters
// take two columns, combining marks none). Control characters become '?',
// so a server's name cannot move the cursor or recolour a terminal.
std::string TableCell(std::string_view text, size_t width);

// "packetloss" is null unless `pinged` (without a ping series it would say 100).
void PrintServersJson(const std::vector<CServerInfo*>& servers, bool pinged, bool players, bool rules,
                      std::ostream& out);
void PrintServersTable(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out);

}  // namespace kv
