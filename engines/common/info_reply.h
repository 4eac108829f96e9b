// The server query protocol as far as the substitute engine speaks it: the
// info request it sends when connecting and the reply it waits for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::eng {

// 0xFF 0xFF 0xFF 0xFF "infostring\n" 0x00
std::string InfoRequest();

// A well-formed info reply: -1, "infostringresponse" (any case), then a
// non-empty info string. Fills `info` (at most 2047 characters).
bool ParseInfoReply(const uint8_t* data, size_t size, std::string& info);

// Value of `key` in a backslash-separated info string, "" when missing.
std::string InfoValue(std::string_view info, std::string_view key);

}  // namespace kv::eng
