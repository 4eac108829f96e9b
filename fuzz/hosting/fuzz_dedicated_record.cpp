// The dedicated server's record (kvds.run): any bytes, and a pid it accepts
// is always one a process could have.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hosting/dedicated_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::DedicatedRecord r;
  if (kv::ParseDedicatedRecord(std::string_view(reinterpret_cast<const char*>(data), size), &r)) {
    if (r.pid <= 1 || r.program.empty() || r.program[0] != '/' || r.start_ticks.empty()) __builtin_trap();
  }
  return 0;
}
