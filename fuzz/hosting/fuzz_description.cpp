// An option script: parsed, written back, parsed again; the second reading
// keeps every option except where a rewritten choice name reads as a
// closing brace; game.cfg text is built too.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "content/messages.h"
#include "hosting/description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    kv::SetPromptHook([](int, const std::string&) { return static_cast<int>(kv::kPromptOk); });
    return true;
  }();
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::tm now{};
  kv::CServerDescription d;
  d.Parse(text);
  std::string script = d.ScriptText(now);
  d.SettingsText(now);
  kv::CServerDescription again;
  again.Parse(script);
  if (again.Options().size() > d.Options().size()) __builtin_trap();
  return 0;
}
