// Skin bitmaps come from mods: any bytes must decode to a picture whose
// every pixel was read from inside the file, or to nothing. A band of rows
// decoded alone (the button strip is filled that way), or an area decoded
// into another picture at an offset (the background is drawn that way), is
// the same part of the whole picture.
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
    // An area that may reach past the picture, drawn where it may reach past the target.
    const int ax = int(size % 7) - 3, ay = int(size / 3 % 7) - 3, dx = int(size / 5 % 9) - 4, dy = int(size / 11 % 9) - 4;
    const kv::Rect area{ax, ay, 1 + int(size / 13 % unsigned(c->width() + 4)), 1 + int(size / 17 % unsigned(c->height() + 4))};
    kv::Canvas target(1 + int(size / 19 % 64), 1 + int(size / 23 % 64));
    target.Fill(0x123456);
    kv::DecodeBmpArea({data, size}, *layout, area, target, dx, dy);
    for (int y = 0; y < target.height(); ++y)
      for (int x = 0; x < target.width(); ++x) {
        const int px = x - dx + ax, py = y - dy + ay;
        const bool inside = area.Contains(px, py) && px >= 0 && py >= 0 && px < c->width() && py < c->height();
        if (target.Row(y)[x] != (inside ? c->Row(py)[px] : 0x123456u)) __builtin_trap();
      }
  }
  return 0;
}
