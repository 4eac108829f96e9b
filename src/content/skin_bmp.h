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
// Width and height from the header, without decoding; false when unreadable.
bool BmpSize(std::span<const uint8_t> file, int* width, int* height);

// True when the file starts with "BM" (a file without it is not a bitmap at
// all and is dropped silently).
bool HasBmpSignature(std::span<const uint8_t> file);

}  // namespace kv
