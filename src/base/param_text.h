// The launcher's working command line ("parameter text") and switch lookup.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The built text never exceeds this many characters.
inline constexpr size_t kParamTextMax = 4095;
inline constexpr size_t kSwitchValueMax = 128;

// What went wrong while building the parameter text; the caller reports it.
struct ParamTextProblems {
  std::vector<std::string> missing;    // "@file" that could not be opened
  std::vector<std::string> too_large;  // "@file" whose content would not fit
  bool cut = false;                    // the command line itself was cut short
};

// Builds the parameter text from argv (program path first, words joined by
// one blank). Every '@' starts a file name running to the next blank; the
// file's content replaces "@name", line feeds become blanks, carriage
// returns and zero bytes are dropped, and one blank follows the content.
// File content is not expanded again.
// Length rule: the text never exceeds kParamTextMax characters. A file whose
// content would push it past the limit is left out whole (reported in
// too_large) rather than cut mid-word; command-line words that do not fit
// are dropped from the first one that does not fit (cut).
std::string BuildParamText(int argc, const char* const* argv, ParamTextProblems* problems);
// Same, with the names of missing files appended to `missing_report`, one
// per line.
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
