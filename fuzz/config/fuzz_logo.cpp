// Spray logo bitmaps: whatever the file, the reader either refuses it or
// gives a square 16/32/64 picture whose decal lump has the size it must.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/logo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  kv::LogoBitmap logo;
  if (kv::ReadLogoBitmap(file, logo) != 0) return 0;
  const int w = logo.width;
  if (w != logo.height || (w != 16 && w != 32 && w != 64)) __builtin_trap();
  const std::string wad = kv::BuildDecalWad(logo, kv::Rgb(255, 180, 24));
  const size_t raw = 40 + size_t(w * w) * 85 / 64 + 770;
  if (wad.size() != 12 + ((raw + 3) & ~size_t(3)) + 32) __builtin_trap();
  return 0;
}
