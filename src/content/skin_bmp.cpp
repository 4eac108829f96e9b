#include "content/skin_bmp.h"

#include <algorithm>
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

// Run-length pixels (8 bits a pixel, or 4 with two alternating colours per
// run), bottom-up. Every step is bounded by the bytes left and the rows.
void DecodeRle(const uint8_t* p, const uint8_t* end, bool four, const uint32_t* palette, Canvas& out) {
  const int w = out.width(), h = out.height();
  int x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](int index) {
    if (x < w && y < h) out.Row(h - 1 - y)[x] = palette[index];
    ++x;
  };
  while (end - p >= 2 && y < h) {
    const int count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      // Past the row's end a run writes nothing; skipping it keeps the work
      // to what lands in the picture.
      const int n = std::min(count, std::max(0, w - x));
      for (int i = 0; i < n; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
      x += count - n;
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (end - p < 2) return;
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      // Absolute run: `value` pixels, padded to a 16-bit boundary.
      const size_t bytes = four ? (size_t(value) + 1) / 2 : size_t(value);
      const size_t padded = (bytes + 1) / 2 * 2;
      if (size_t(end - p) < bytes) return;
      for (int i = 0; i < value && x < w; ++i) put(four ? (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
      p += std::min(padded, size_t(end - p));
    }
  }
}

// The header's fields that decide the picture's shape.
struct BmpHeader {
  uint32_t header = 0, bpp = 0, compression = 0, used = 0;
  long long width = 0, height = 0;
  bool core = false;
};

bool ReadHeader(std::span<const uint8_t> file, BmpHeader* h) {
  constexpr size_t kFileHeader = 14;
  if (!HasBmpSignature(file) || file.size() < kFileHeader + 12) return false;
  const uint8_t* info = file.data() + kFileHeader;
  h->header = U32(info);
  h->core = h->header == 12;
  if (h->core) {
    h->width = U16(info + 4);
    h->height = U16(info + 6);
    h->bpp = U16(info + 10);
    return true;
  }
  if (h->header != 40 && h->header != 108 && h->header != 124) return false;
  // The version 4 and 5 headers (what image tools write by default) begin
  // with the same 40 bytes; the rest (masks, colour space) is read below
  // or not needed.
  if (file.size() - kFileHeader < h->header) return false;
  h->width = int32_t(U32(info + 4));
  h->height = int32_t(U32(info + 8));
  h->bpp = U16(info + 14);
  h->compression = U32(info + 16);
  h->used = U32(info + 32);
  return true;
}

}  // namespace

bool BmpSize(std::span<const uint8_t> file, int* width, int* height) {
  BmpHeader h;
  if (!ReadHeader(file, &h)) return false;
  const long long hh = h.height < 0 ? -h.height : h.height;
  if (h.width <= 0 || hh <= 0 || h.width > kSkinMaxSide || hh > kSkinMaxSide) return false;
  *width = int(h.width);
  *height = int(hh);
  return true;
}

bool HasBmpSignature(std::span<const uint8_t> file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

std::optional<BmpLayout> ReadBmpLayout(std::span<const uint8_t> file, int max_width, int max_height,
                                       bool* too_large) {
  constexpr size_t kFileHeader = 14;
  if (too_large) *too_large = false;
  BmpHeader h;
  if (!ReadHeader(file, &h)) return std::nullopt;
  const uint8_t* info = file.data() + kFileHeader;
  const size_t avail = file.size() - kFileHeader;
  const uint32_t header = h.header, bpp = h.bpp, compression = h.compression, used = h.used;
  const bool core = h.core;
  long long width = h.width, height = h.height;
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > kSkinMaxSide || height > kSkinMaxSide) return std::nullopt;
  if (width * height > kSkinMaxPixels) return std::nullopt;
  if (width > max_width || height > max_height) {
    if (too_large) *too_large = true;
    return std::nullopt;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  bool bitfields = compression == 3 && (bpp == 16 || bpp == 32);
  // Run-length files are stored bottom-up only.
  bool rle = !top_down && ((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4));
  if (compression != 0 && !bitfields && !rle) return std::nullopt;

  BmpLayout l;
  l.width = int(width);
  l.height = int(height);
  l.bpp = int(bpp);
  l.top_down = top_down;
  l.rle = rle;
  // Packed layout: information header, masks or palette, pixels.
  size_t pos = header;
  l.rmask = 0x7C00, l.gmask = 0x03E0, l.bmask = 0x001F;
  if (bpp == 32) l.rmask = 0xFF0000, l.gmask = 0x00FF00, l.bmask = 0x0000FF;
  if (bitfields && header >= 108) {
    // Masks are part of the longer headers.
    l.rmask = U32(info + 40);
    l.gmask = U32(info + 44);
    l.bmask = U32(info + 48);
  } else if (bitfields) {
    if (avail < pos + 12) return std::nullopt;
    l.rmask = U32(info + pos);
    l.gmask = U32(info + pos + 4);
    l.bmask = U32(info + pos + 8);
    pos += 12;
  }
  if (bpp <= 8) {
    size_t colours = size_t(1) << bpp;
    if (used != 0 && used < colours) colours = used;
    size_t entry = core ? 3 : 4;
    if (avail < pos + colours * entry) return std::nullopt;
    for (size_t i = 0; i < colours; ++i) {
      const uint8_t* e = info + pos + i * entry;
      l.palette[i] = Rgb(e[2], e[1], e[0]);
    }
    pos += colours * entry;
  } else if (used != 0) {
    // A colour table is allowed before true-colour pixels too; it is not
    // used, but the pixels start after it.
    if (used > (avail - pos) / 4) return std::nullopt;
    pos += size_t(used) * 4;
  }
  if (avail < pos) return std::nullopt;
  l.pixels = kFileHeader + pos;
  if (rle) return l;
  l.stride = ((size_t(width) * bpp + 31) / 32) * 4;
  if ((avail - pos) / l.stride < size_t(height)) return std::nullopt;
  return l;
}

namespace {
bool LayoutFitsFile(std::span<const uint8_t> file, const BmpLayout& l) {
  return !l.rle && l.stride != 0 && l.pixels <= file.size() && (file.size() - l.pixels) / l.stride >= size_t(l.height);
}
}  // namespace

void DecodeBmpArea(std::span<const uint8_t> file, const BmpLayout& l, const Rect& area, Canvas& out, int dx, int dy) {
  if (!LayoutFitsFile(file, l) || !out.valid()) return;
  // Clipped to the picture, then to `out`, keeping the two aligned.
  Rect src = area.Intersect({0, 0, l.width, l.height});
  Rect dst = src.Offset(dx - area.x, dy - area.y).Intersect(out.bounds());
  if (dst.empty()) return;
  src = dst.Offset(area.x - dx, area.y - dy);
  Channel r(l.rmask), g(l.gmask), b(l.bmask);
  const uint32_t* palette = l.palette;
  const int x0 = src.x, x1 = src.right();
  for (int y = src.y; y < src.bottom(); ++y) {
    const uint8_t* row = file.data() + l.pixels + size_t(l.top_down ? y : l.height - 1 - y) * l.stride;
    uint32_t* d = out.Row(dst.y + (y - src.y)) + dst.x - x0;
    // One loop per pixel format: the bitmaps run to millions of pixels.
    switch (l.bpp) {
      case 1:
        for (int x = x0; x < x1; ++x) d[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
        break;
      case 4:
        for (int x = x0; x < x1; ++x) d[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
        break;
      case 8:
        for (int x = x0; x < x1; ++x) d[x] = palette[row[x]];
        break;
      case 16:
        for (int x = x0; x < x1; ++x) {
          uint32_t px = U16(row + x * 2);
          d[x] = Rgb(int(r.Get(px)), int(g.Get(px)), int(b.Get(px)));
        }
        break;
      case 24:
        for (int x = x0; x < x1; ++x) d[x] = Rgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        break;
      case 32:
        for (int x = x0; x < x1; ++x) {
          uint32_t px = U32(row + x * 4);
          d[x] = Rgb(int(r.Get(px)), int(g.Get(px)), int(b.Get(px)));
        }
        break;
    }
  }
}

void DecodeBmpRows(std::span<const uint8_t> file, const BmpLayout& l, int first, int count, Canvas& out) {
  // Only what the layout was read from, into a picture of its size.
  if (out.width() != l.width || out.height() != l.height) return;
  first = std::clamp(first, 0, l.height);
  const int last = std::clamp(first + std::max(count, 0), first, l.height);
  DecodeBmpArea(file, l, {0, first, l.width, last - first}, out, 0, first);
}

std::optional<Canvas> DecodeBmp(std::span<const uint8_t> file, int max_width, int max_height, bool* too_large) {
  std::optional<BmpLayout> l = ReadBmpLayout(file, max_width, max_height, too_large);
  if (!l) return std::nullopt;
  Canvas out{l->width, l->height};
  if (!out.valid()) return std::nullopt;
  if (l->rle) DecodeRle(file.data() + l->pixels, file.data() + file.size(), l->bpp == 4, l->palette, out);
  else DecodeBmpRows(file, *l, 0, l->height, out);
  return out;
}

}  // namespace kv
