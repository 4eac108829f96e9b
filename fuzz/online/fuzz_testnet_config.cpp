// The test network's config file and the dedicated server's command line.
#include <cstdint>
#include <string>

#include "kvds_options.h"
#include "testnet_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  kv::TestNetworkSpec plan;
  std::string error;
  kv::ParseTestnetConfig(text, &plan, &error);
  kv::KvdsOptions options;
  kv::ParseKvdsOptions(kv::SplitCommandWords(text), &options, &error);
  return 0;
}
