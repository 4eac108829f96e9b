// Reader for the skin folder's BMP files. Mods ship these files, so every
// field is checked against the file's real size before it is used.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "platform/canvas.h"

namespace kv {

// Largest width or height, and largest pixel count, a skin bitmap may have
// (the tallest real one is the button strip at some 5,000 rows).
inline constexpr int kSkinMaxSide = 8192;
inline constexpr long long kSkinMaxPixels = 16LL * 1024 * 1024;

// Decodes a whole BMP file (starting with "BM"). Accepts the 40-, 108- and
// 124-byte information headers and the old 12-byte one, 1/4/8-bit palettes, 16/24/32-bit pixels,
// uncompressed, with bit-field masks or run-length encoded (4 and 8 bits),
// bottom-up or top-down rows. Anything else, truncated or larger than
// max_width x max_height, gives nothing; `too_large` (when given) tells the
// last case from a damaged file. Pixels a run-length file skips stay black.
std::optional<Canvas> DecodeBmp(std::span<const uint8_t> file, int max_width = kSkinMaxSide,
                                int max_height = kSkinMaxSide, bool* too_large = nullptr);
// A file's checked pixel layout: every row it names lies inside the file.
struct BmpLayout {
  int width = 0, height = 0, bpp = 0;
  bool top_down = false, rle = false;
  uint32_t rmask = 0, gmask = 0, bmask = 0;
  uint32_t palette[256] = {};
  size_t pixels = 0;  // offset of the pixels from the file's start
  size_t stride = 0;  // bytes a row (uncompressed files)
};
// The layout of a file DecodeBmp would decode (same checks), or nothing.
std::optional<BmpLayout> ReadBmpLayout(std::span<const uint8_t> file, int max_width = kSkinMaxSide,
                                       int max_height = kSkinMaxSide, bool* too_large = nullptr);
// Decodes rows [first, first + count) of an uncompressed file into `out`,
// which has the picture's size (a picture filled a band at a time); nothing
// for a run-length file, whose rows can only be read from the start, or for
// an `out` or a file that does not fit the layout.
void DecodeBmpRows(std::span<const uint8_t> file, const BmpLayout& layout, int first, int count, Canvas& out);
// Decodes the part of an uncompressed file's picture under `area` (picture
// coordinates) into `out` at (dx, dy), clipped to both; nothing for a
// run-length file or a file that does not fit the layout.
void DecodeBmpArea(std::span<const uint8_t> file, const BmpLayout& layout, const Rect& area, Canvas& out, int dx,
                   int dy);

// Width and height from the header, without decoding; false when unreadable.
bool BmpSize(std::span<const uint8_t> file, int* width, int* height);

// True when the file starts with "BM" (a file without it is not a bitmap at
// all and is dropped silently).
bool HasBmpSignature(std::span<const uint8_t> file);

}  // namespace kv
