// Install info: the profile-section reader and the key scan.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/install_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string section = kv::ReadProfileSection(text, "Ident");
  if (section.size() > kv::kInstallInfoBuffer) __builtin_trap();
  // substr clamps its count, so an input shorter than 40 bytes, even an empty one, is passed
  // whole.
  kv::ParseInstallInfo(section, text.substr(0, 40));
  // Parsing the raw text as well reaches the key scan when the input has no Ident section.
  kv::ParseInstallInfo(text);
  return 0;
}
