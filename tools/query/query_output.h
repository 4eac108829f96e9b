// Printing refreshed servers: a plain table or a JSON array whose keys are
// the server record's field names.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CServerInfo;

// Texts are 8-bit: bytes above 127 are taken as Latin-1 and escaped, so the
// output is valid JSON whatever a server sends.
std::string JsonString(std::string_view text);

void PrintServersJson(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out);
void PrintServersTable(const std::vector<CServerInfo*>& servers, bool players, bool rules, std::ostream& out);

}  // namespace kv
