// Reads arbitrary text in every mode combination.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode < 4; ++mode) {
    kv::CToken t(text);
    t.SetQuotedMode(mode & 1);
    t.SetCommentMode(mode & 2);
    // Each non-empty token consumes at least one character.
    for (size_t i = 0; i <= size + 1; ++i) {
      if (t.NextToken().empty()) break;
      if (t.Cursor() > text.size()) __builtin_trap();
    }
  }
  return 0;
}
