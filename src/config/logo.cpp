/*
 * Turns a small 256-colour BMP into a WAD3 decal file holding one texture, and lists the pictures
 * to choose from. ReadLogoBitmap checks the raw bytes and fills a LogoBitmap; BuildLogoLump turns
 * that into a mip texture, BuildDecalWad wraps the lump, and WriteDecalFiles stores the result in
 * two places. An empty string from a builder means the picture was refused, and WriteDecalFiles
 * passes that on as false.
 */
#include "config/logo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/text_util.h"

namespace kv {

namespace {

// The bytes go through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bits. The caller must ensure that at + 3 lies inside s.
uint32_t U32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t U16(std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 255);
}
void PutName(std::string& out, std::string_view name) {
  std::string field(16, '\0');
  std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 15));
  out += field;
}

constexpr int kDamaged = 1401;
constexpr char kPad = char(0xEA);

}  // namespace

int ReadLogoBitmap(std::string_view f, LogoBitmap& out) {
  constexpr size_t kHeaders = 14 + 40;
  if (f.size() < kHeaders || f.substr(0, 2) != "BM") return kDamaged;
  if (U32(f, 14) != 40 || U16(f, 26) != 1 || U16(f, 28) != 8 || U32(f, 30) != 0) return kDamaged;
  const int32_t w = int32_t(U32(f, 18)), h_raw = int32_t(U32(f, 22));
  // INT32_MIN has no positive counterpart in 32 bits, so it is turned away before the negation
  // below.
  if (w <= 0 || h_raw == 0 || h_raw == INT32_MIN) return kDamaged;
  const bool top_down = h_raw < 0;
  const int32_t h = top_down ? -h_raw : h_raw;
  if (w != h) return 441;
  if (w > 64) return 442;
  if (w != 16 && w != 32 && w != 64) return 443;
  // Sizes are told first so a picture too large says why; the file limit comes after.
  if (f.size() > kLogoFileMax) return kDamaged;
  uint32_t colours = U32(f, 46);
  // Zero stands for the full 256 entries; a count above 256 becomes 0 here and is refused on the
  // next line.
  if (colours == 0 || colours > 256) colours = colours == 0 ? 256 : 0;
  if (colours == 0) return kDamaged;
  const size_t palette_end = kHeaders + size_t(colours) * 4;
  const size_t pixel_offset = U32(f, 10);
  const size_t stride = (size_t(w) + 3) & ~size_t(3);
  // The offset is compared with the file size before the subtraction, which would otherwise wrap
  // around. A 64 by 64 picture with 256 colours needs 54 + 1024 + 4096 = 5174 bytes, within
  // kLogoFileMax.
  if (palette_end > f.size() || pixel_offset < palette_end || pixel_offset > f.size() ||
      f.size() - pixel_offset < stride * size_t(h))
    return kDamaged;
  LogoBitmap logo;
  logo.width = w;
  logo.height = h;
  // Palette entries past the file's count stay zero, so pixels that name them come out black.
  for (uint32_t i = 0; i < colours; ++i) {
    logo.palette[i * 3 + 0] = uint8_t(f[kHeaders + i * 4 + 2]);
    logo.palette[i * 3 + 1] = uint8_t(f[kHeaders + i * 4 + 1]);
    logo.palette[i * 3 + 2] = uint8_t(f[kHeaders + i * 4 + 0]);
  }
  logo.pixels.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up unless the height is negative.
    const size_t src_row = top_down ? size_t(y) : size_t(h - 1 - y);
    std::memcpy(&logo.pixels[size_t(y) * size_t(w)], f.data() + pixel_offset + src_row * stride, size_t(w));
  }
  out = std::move(logo);
  return 0;
}

std::string BuildLogoLump(const LogoBitmap& logo, Color c) {
  const int w = logo.width, h = logo.height;
  // Sides must divide by 16 so that level 3, an eighth of the size, is still whole; the pixel
  // count check keeps the sampling below inside the vector.
  if (w <= 0 || h <= 0 || w % 16 || h % 16 || logo.pixels.size() != size_t(w) * size_t(h)) return {};
  std::string out;
  PutName(out, "LOGO");
  Put32(out, uint32_t(w));
  Put32(out, uint32_t(h));
  // The header takes 16 + 4 + 4 + 4 * 4 = 40 bytes. For 64 by 64 the levels start at 40, 4136,
  // 5160 and 5416.
  uint32_t offset = 40;
  for (int level = 0; level < 4; ++level) {
    Put32(out, offset);
    offset += uint32_t((w >> level) * (h >> level));
  }
  for (int level = 0; level < 4; ++level) {
    const int step = 1 << level;
    // Sampled, not averaged: the engine's own decals are made the same way.
    for (int y = 0; y < (h >> level); ++y)
      for (int x = 0; x < (w >> level); ++x) out += char(logo.pixels[size_t(y * step) * size_t(w) + size_t(x * step)]);
  }
  out += char(0);
  out += char(1);  // 256 palette entries
  // Only 255 entries are copied, because the chosen colour takes the last one.
  out.append(reinterpret_cast<const char*>(logo.palette.data()), 255 * 3);
  out += char((c >> 16) & 255);
  out += char((c >> 8) & 255);
  out += char(c & 255);
  while (out.size() % 4) out += kPad;
  return out;
}

std::string BuildDecalWad(const LogoBitmap& logo, Color logo_colour) {
  const std::string lump = BuildLogoLump(logo, logo_colour);
  if (lump.empty()) return {};
  std::string out = "WAD3";
  Put32(out, 1);
  Put32(out, uint32_t(12 + lump.size()));
  out += lump;
  Put32(out, 12);
  Put32(out, uint32_t(lump.size()));
  Put32(out, uint32_t(lump.size()));
  out += char(0x40);
  out += char(0);
  out += std::string(2, '\0');
  PutName(out, "LOGO");
  return out;
}

bool WriteDecalFiles(const LogoBitmap& logo, Color logo_colour, const std::filesystem::path& base_dir,
                     const std::filesystem::path& game_dir) {
  const std::string wad = BuildDecalWad(logo, logo_colour);
  if (wad.empty()) return false;
  bool ok = true;
  // A failure on the first path does not stop the second from being tried.
  for (const auto& path : {base_dir / "logos" / "pldecal.wad", game_dir / "pldecal.wad"}) {
    std::string error;
    if (!WriteFileAtomically(path, wad, &error)) {
      std::fprintf(stderr, "Korvane: %s not written: %s\n", path.c_str(), error.c_str());
      ok = false;
    }
  }
  return ok;
}

std::vector<std::string> ListLogos(const std::filesystem::path& base_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty range, so the list is empty.
  for (const auto& e : std::filesystem::directory_iterator(base_dir / "logos", ec)) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && EqualNoCase(std::string_view(name).substr(name.size() - 4), ".bmp") &&
        e.is_regular_file(ec))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Dividing by 256 keeps the last entry just under full strength: a channel of 255 ends at 255 *
// 255 / 256 = 254.
std::array<Color, 256> LogoRamp(Color c) {
  std::array<Color, 256> ramp{};
  const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = Rgb(r * i / 256, g * i / 256, b * i / 256);
  return ramp;
}

}  // namespace kv
