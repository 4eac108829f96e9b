// Skin bitmaps come from mods: any bytes must decode to a picture whose
// every pixel was read from inside the file, or to nothing. A band of rows
// decoded alone (the button strip is filled that way) is the same band of
// the whole picture.
#include <cstddef>
#include <cstdint>

#include "content/skin_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int w = 0, h = 0;
  // A bound below the picture's size refuses it before any pixel is read.
  const bool sized = kv::BmpSize({data, size}, &w, &h);
  std::optional<kv::Canvas> c = kv::DecodeBmp({data, size});
  if (sized && w > 1 && kv::DecodeBmp({data, size}, w - 1, h)) __builtin_trap();
  std::optional<kv::BmpLayout> layout = kv::ReadBmpLayout({data, size});
  if (layout.has_value() != c.has_value()) __builtin_trap();
  if (c) {
    volatile uint32_t sink = 0;
    for (int y = 0; y < c->height(); ++y) sink = sink + c->Row(y)[c->width() - 1];
  }
  if (c && !layout->rle) {
    kv::Canvas band(c->width(), c->height(), kv::Canvas::Pages::kSparse);
    const int first = int(size % unsigned(c->height())), count = 1 + int(size / 7 % 5);
    kv::DecodeBmpRows({data, size}, *layout, first, count, band);
    for (int y = 0; y < c->height(); ++y)
      for (int x = 0; x < c->width(); ++x) {
        const bool in_band = y >= first && y < first + count;
        if (band.Row(y)[x] != (in_band ? c->Row(y)[x] : 0u)) __builtin_trap();
      }
  }
  return 0;
}
