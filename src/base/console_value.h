// Texts that go into a quoted console value (a host name, a password, the
// player's name): what would end the quotes or start a command is removed.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

inline constexpr size_t kServerTextMax = 63;  // host name, password

// Double quotes, ';' and control characters removed (any one would end a
// quoted console value or start a command), then cut to 63 bytes.
std::string CleanServerText(std::string_view text);

}  // namespace kv
