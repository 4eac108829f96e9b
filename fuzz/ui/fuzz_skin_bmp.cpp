// Skin bitmaps come from mods: any bytes must decode to a picture whose
// every pixel was read from inside the file, or to nothing.
#include <cstddef>
#include <cstdint>

#include "content/skin_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int w = 0, h = 0;
  // A bound below the picture's size refuses it before any pixel is read.
  const bool sized = kv::BmpSize({data, size}, &w, &h);
  std::optional<kv::Canvas> c = kv::DecodeBmp({data, size});
  if (sized && w > 1 && kv::DecodeBmp({data, size}, w - 1, h)) __builtin_trap();
  if (c) {
    volatile uint32_t sink = 0;
    for (int y = 0; y < c->height(); ++y) sink = sink + c->Row(y)[c->width() - 1];
  }
  return 0;
}
