// The launcher's working command line ("parameter text") and switch lookup.
#pragma once
#include <string>
#include <string_view>

namespace kv {

// The built text never exceeds this many characters.
inline constexpr size_t kParamTextMax = 4095;
inline constexpr size_t kSwitchValueMax = 128;

// Builds the parameter text from argv (program path first), expanding
// "@file" words. Names of files that could not be opened are appended to
// `missing` (the caller reports them).
std::string BuildParamText(int argc, const char* const* argv, std::string* missing_report = nullptr);

// The process-wide parameter text.
std::string& ParamText();
void SetParamText(std::string text);

// Plain substring search, case-sensitive, anywhere (also inside a longer word).
// Returns nullptr when not found. With want_value, the following word (at most
// 128 characters) is copied into the switch value buffer, see SwitchValue().
const char* FindSwitch(std::string_view name, bool want_value = false);
// Value word of the last FindSwitch with want_value.
const std::string& SwitchValue();
void RemoveSwitch(std::string_view name);
void SetSwitch(std::string_view name, std::string_view value = {});

}  // namespace kv
