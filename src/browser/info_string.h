// Info strings: backslash-separated key/value text ("\map\foo\max\16").
#pragma once
#include <string>
#include <string_view>

namespace kv {

inline constexpr size_t kInfoLookupMax = 511;
inline constexpr size_t kInfoPairMax = 127;

// Value of the first key equal to `key` (case-sensitive); "" when missing.
// Keys and values are cut to 511 characters.
std::string InfoValueForKey(std::string_view info, std::string_view key);

// The same for several keys in one pass: values[i] belongs to keys[i] and
// points into `info`.
void InfoValuesForKeys(std::string_view info, const std::string_view* keys, std::string_view* values, size_t count);

// Removes every pair whose key is `key` (case-sensitive).
void InfoRemoveKey(std::string& info, std::string_view key);

// Sets key to value under the common rules: '*' keys are refused, as are keys
// or values holding '\' or '"' or of 128 characters or more; an old pair of
// the same key goes first; an empty value only removes; the pair is added
// only if the whole text stays below `max_size`. Characters are masked to 7
// bits (except for "name"), control characters dropped, "team" lowered.
// Returns true when the pair was added.
bool InfoSetValueForKey(std::string& info, std::string_view key, std::string_view value, size_t max_size);

}  // namespace kv
