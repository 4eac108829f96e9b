// The info reply the substitute engine waits for when connecting.
#include <cstdint>
#include <string>

#include "../../engines/common/info_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string info;
  if (kv::eng::ParseInfoReply(data, size, info)) {
    kv::eng::InfoValue(info, "map");
    kv::eng::InfoValue(info, "max");
  }
  return 0;
}
