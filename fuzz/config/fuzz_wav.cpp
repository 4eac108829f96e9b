// WAV files: a parse that succeeds names samples that lie inside the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  kv::WavInfo info;
  if (!kv::ParseWav(file, info)) return 0;
  if (info.channels == 0 || info.bytes_per_sample == 0) __builtin_trap();
  if (info.data_offset > size || info.data_size() > size - info.data_offset) __builtin_trap();
  return 0;
}
