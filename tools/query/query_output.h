// Printing refreshed servers: a plain table or a JSON array whose keys are
// the server record's field names.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CServerInfo;

// Server texts carry no encoding: they are read, printed and written to
// JSON by the launcher's text rule (base/utf8.h: JsonString, TerminalCell).

// "packetloss" is null unless `pinged` (without a ping series it would say 100).
void PrintServersJson(const std::vector<CServerInfo*>& servers, bool pinged, bool players, bool rules,
                      std::ostream& out);
void PrintServersTable(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out);

}  // namespace kv
