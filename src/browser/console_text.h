// Texts that the browser puts into engine console commands. Server names,
// player names and passwords come from other people: none of them may end a
// quoted word or a command line, so they are cleaned before they go in, and
// only plain host[:port] addresses are used as connect targets.
#pragma once
#include <string>
#include <string_view>

namespace kv {

// Drops double quotes, ';' and control characters (below 32 and 127).
std::string CleanConsoleWord(std::string_view text);

// True for "host" or "host:port": host a dotted IPv4 address or a name of
// letters, digits, '-' and '.', at most 253 characters; port 1..65535.
bool IsHostPort(std::string_view text);

// "password \"...\"\n" with the cleaned password.
std::string PasswordCommand(std::string_view password);

}  // namespace kv
