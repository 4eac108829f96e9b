// The spray logo: a small 256-colour bitmap under "logos/" that becomes the
// decal file "pldecal.wad" the engine paints from.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace kv {

inline constexpr size_t kLogoFileMax = 5192;

struct LogoBitmap {
  int width = 0, height = 0;
  std::array<uint8_t, 768> palette{};  // the file's colour table as red, green, blue
  std::vector<uint8_t> pixels;         // palette indices, top row first
};

// Checks the file before anything is built from it: "BM", a 40-byte
// information header, 8 bits per pixel, uncompressed, square 16, 32 or 64
// pixels a side, colour table and pixel rows inside the file. 0 with `out`
// filled, else the text-table number of the problem: 441 not square, 442
// wider than 64, 443 another width, 1401 anything else.
int ReadLogoBitmap(std::string_view file, LogoBitmap& out);

// The texture lump "LOGO" (four sampled mip levels, the palette with the
// logo colour as entry 255), padded with 0xEA to a multiple of four bytes.
std::string BuildLogoLump(const LogoBitmap& logo, Color logo_colour);
// The whole decal file: header, the lump, a one-entry directory.
std::string BuildDecalWad(const LogoBitmap& logo, Color logo_colour);

// Replaces "<base>/logos/pldecal.wad" and "<game dir>/pldecal.wad", each
// atomically; false when either could not be written (the old file stays).
bool WriteDecalFiles(const LogoBitmap& logo, Color logo_colour, const std::filesystem::path& base_dir,
                     const std::filesystem::path& game_dir);

// The names of "<base>/logos/*.bmp" (the decal file is not one), sorted.
std::vector<std::string> ListLogos(const std::filesystem::path& base_dir);

// A preview palette: entry i is the logo colour scaled by i / 256.
std::array<Color, 256> LogoRamp(Color logo_colour);

}  // namespace kv
