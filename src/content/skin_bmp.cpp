/*
 * Turns the bytes of a BMP file into a Canvas in one pass. DecodeBmp reads and bounds the header
 * fields, moves pos past masks or palette to the first pixel, and compares the bytes the rows need
 * with the bytes present before it makes the Canvas. Only then are rows converted, through the
 * palette, directly, or through one Channel per colour. A failed check returns nullopt, so a
 * caller never gets a partly filled picture. Nothing is kept between calls.
 */
#include "content/skin_bmp.h"

#include <bit>

namespace kv {
namespace {

// Built byte by byte, low byte first, so the result depends neither on the host's byte order nor
// on the alignment of p.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// One channel described by a bit-field mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // For the mask 0x7C00 shift becomes 10 and bits 5. A zero mask leaves both at 0, and Get then
  // returns 0 for the channel.
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
  }
  uint32_t Get(uint32_t px) const {
    if (!mask) return 0;
    uint32_t v = (px & mask) >> shift;
    // Wide channels keep their top 8 bits; narrow ones are stretched so that full intensity
    // reaches 255. With 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    if (bits >= 8) return v >> (bits - 8);
    uint32_t max = (1u << bits) - 1;
    return max ? v * 255 / max : 0;
  }
};

}  // namespace

bool HasBmpSignature(std::span<const uint8_t> file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

std::optional<Canvas> DecodeBmp(std::span<const uint8_t> file) {
  constexpr size_t kFileHeader = 14;
  // The 12 bytes of the shortest header must be there, because the size field and all the fields
  // of that header are read without another test.
  if (!HasBmpSignature(file) || file.size() < kFileHeader + 12) return std::nullopt;
  const uint8_t* info = file.data() + kFileHeader;
  const size_t avail = file.size() - kFileHeader;
  uint32_t header = U32(info);
  // 64 bits wide so that negating the lowest 32-bit height and multiplying the sides cannot
  // overflow.
  long long width = 0, height = 0;
  uint32_t bpp = 0, compression = 0, used = 0;
  bool core = header == 12;
  if (core) {
    width = U16(info + 4);
    height = U16(info + 6);
    bpp = U16(info + 10);
  } else if (header == 40 || header == 108 || header == 124) {
    // The version 4 and 5 headers (what image tools write by default) begin
    // with the same 40 bytes; the rest (masks, colour space) is read below
    // or not needed.
    if (avail < header) return std::nullopt;
    width = int32_t(U32(info + 4));
    height = int32_t(U32(info + 8));
    bpp = U16(info + 14);
    compression = U32(info + 16);
    used = U32(info + 32);
  } else {
    return std::nullopt;
  }
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > kSkinMaxSide || height > kSkinMaxSide) return std::nullopt;
  // Needed besides the side limit: 8192 by 8192 passes that one but is four times the allowed
  // pixel count.
  if (width * height > kSkinMaxPixels) return std::nullopt;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  bool bitfields = compression == 3 && (bpp == 16 || bpp == 32);
  if (compression != 0 && !bitfields) return std::nullopt;

  // Packed layout: information header, masks or palette, pixels.
  size_t pos = header;
  // Defaults for files without masks: five bits per channel at 16 bits per pixel, eight at 32.
  uint32_t rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  if (bpp == 32) rmask = 0xFF0000, gmask = 0x00FF00, bmask = 0x0000FF;
  if (bitfields && header >= 108) {
    // Masks are part of the longer headers.
    rmask = U32(info + 40);
    gmask = U32(info + 44);
    bmask = U32(info + 48);
  } else if (bitfields) {
    // After a 40-byte header the three masks stand on their own, so pos moves from 40 to 52.
    if (avail < pos + 12) return std::nullopt;
    rmask = U32(info + pos);
    gmask = U32(info + pos + 4);
    bmask = U32(info + pos + 8);
    pos += 12;
  }
  // Zero-filled at full size, so a pixel index beyond a shortened palette reads 0 instead of
  // memory outside the array.
  uint32_t palette[256] = {};
  if (bpp <= 8) {
    size_t colours = size_t(1) << bpp;
    if (used != 0 && used < colours) colours = used;
    size_t entry = core ? 3 : 4;
    if (avail < pos + colours * entry) return std::nullopt;
    for (size_t i = 0; i < colours; ++i) {
      const uint8_t* e = info + pos + i * entry;
      palette[i] = Rgb(e[2], e[1], e[0]);
    }
    pos += colours * entry;
  } else if (used != 0) {
    // A colour table is allowed before true-colour pixels too; it is not
    // used, but the pixels start after it.
    if (used > (avail - pos) / 4) return std::nullopt;
    pos += size_t(used) * 4;
  }
  // Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, which round up to 8
  // units or 32 bytes.
  size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
  if (avail < pos || (avail - pos) / stride < size_t(height)) return std::nullopt;

  Canvas out{static_cast<int>(width), static_cast<int>(height)};
  if (!out.valid()) return std::nullopt;
  Channel r(rmask), g(gmask), b(bmask);
  const int w = static_cast<int>(width);
  for (long long y = 0; y < height; ++y) {
    // Bottom-up files store the last row first: with height 3, y = 0 reads stored row 2.
    const uint8_t* row = info + pos + size_t(top_down ? y : height - 1 - y) * stride;
    uint32_t* dst = out.Row(int(y));
    // One loop per pixel format: the bitmaps run to millions of pixels.
    switch (bpp) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
        for (int x = 0; x < w; ++x) dst[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
        break;
      case 8:
        for (int x = 0; x < w; ++x) dst[x] = palette[row[x]];
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          uint32_t px = U16(row + x * 2);
          dst[x] = Rgb(int(r.Get(px)), int(g.Get(px)), int(b.Get(px)));
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x) dst[x] = Rgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        break;
      case 32:
        for (int x = 0; x < w; ++x) {
          uint32_t px = U32(row + x * 4);
          dst[x] = Rgb(int(r.Get(px)), int(g.Get(px)), int(b.Get(px)));
        }
        break;
    }
  }
  return out;
}

}  // namespace kv
