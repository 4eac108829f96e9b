// Parameter text: command-line words (split at zero bytes, '@' removed so no
// files are read) and the switch lookups and edits run on the result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/param_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  for (char& c : input)
    if (c == '@') c = 'a';
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos <= input.size()) {
    size_t end = input.find('\0', pos);
    if (end == std::string::npos) end = input.size();
    words.push_back(input.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<const char*> argv;
  for (auto& w : words) argv.push_back(w.c_str());
  kv::ParamTextProblems problems;
  std::string text = kv::BuildParamText(static_cast<int>(argv.size()), argv.data(), &problems);
  if (text.size() > kv::kParamTextMax) __builtin_trap();
  kv::SetParamText(text);
  const std::string name = words.size() > 1 ? words[1].substr(0, 16) : std::string("-game");
  kv::FindSwitch(name, true);
  if (kv::SwitchValue().size() > kv::kSwitchValueMax) __builtin_trap();
  kv::RemoveSwitch(name);
  kv::SetSwitch("-game", words.back().substr(0, 8));
  kv::FindSwitch("-game", true);
  return 0;
}
