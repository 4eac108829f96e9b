// Console text as the engine gets it from config files and the launcher.
#include <cstdint>
#include <string_view>

#include "../../engines/common/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::eng::Console console;
  console.Register("exec", [&console](const kv::eng::Args& a) {
    if (a.size() > 1) console.Run(a[1], 1);
  });
  std::string_view text(reinterpret_cast<const char*>(data), size);
  console.Queue(text);
  console.Execute();
  console.Run(text);
  return 0;
}
