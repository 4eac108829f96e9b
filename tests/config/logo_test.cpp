/*
 * Builds small BMP files in memory, reads them with ReadLogoBitmap and takes apart the WAD3 file
 * that BuildDecalWad makes from them. Pixels and palette follow simple formulas, so an expected
 * byte can be worked out from its position. Later tests damage one property at a time to get a
 * given message number, then cover the two output files and the list of logos.
 */
#include "config/logo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/temp_dir.h"

namespace kv {
namespace {

// Writes the low byte first, as both BMP and WAD files need: 40 becomes the bytes 40, 0, 0, 0.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 255);
}
void Put16(std::string& s, uint16_t v) {
  s += char(v & 255);
  s += char(v >> 8);
}
// The casts to uint8_t come first because char may be signed, and a byte such as 0xEA would
// otherwise fill the upper bits with ones.
uint32_t Get32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// The defaults describe a valid 32 by 32 logo. Cases set the fields by position, so their order
// must not change. A negative h means that the rows are stored from the top down.
struct BmpShape {
  int w = 32, h = 32, bits = 8, compression = 0, header = 40;
  uint32_t colours = 0;
  int64_t cut = 0;  // bytes taken off the end
};

// Pixel (x, y) counted from the top holds (x + y) & 255; palette entry i is (i, 255 - i, 7).
std::string MakeBmp(const BmpShape& s) {
  // BMP rows are padded to a multiple of four bytes: a width of 30 would give 32.
  const int stride = (s.w + 3) & ~3;
  const int rows = s.h < 0 ? -s.h : s.h;
  std::string info;
  Put32(info, uint32_t(s.header));
  Put32(info, uint32_t(s.w));
  Put32(info, uint32_t(s.h));
  Put16(info, 1);
  Put16(info, uint16_t(s.bits));
  Put32(info, uint32_t(s.compression));
  Put32(info, 0);
  Put32(info, 0);
  Put32(info, 0);
  Put32(info, s.colours);
  Put32(info, 0);
  std::string palette;
  // BMP stores a palette entry as blue, green, red and a spare byte, so the red value i comes
  // third.
  for (int i = 0; i < 256; ++i) palette += {char(7), char(255 - i), char(i), char(0)};
  std::string pixels;
  for (int r = 0; r < rows; ++r) {
    // With a positive height the bottom row is stored first: for 32 rows, r = 0 is y = 31.
    const int y = s.h < 0 ? r : rows - 1 - r;
    for (int x = 0; x < stride; ++x) pixels += char(x < s.w ? (x + y) & 255 : 0);
  }
  std::string file = "BM";
  const uint32_t offset = uint32_t(14 + info.size() + palette.size());
  Put32(file, uint32_t(offset + pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file += info + palette + pixels;
  file.resize(size_t(int64_t(file.size()) - s.cut));
  return file;
}

TEST(LogoTest, EachAllowedSizeBecomesADecalWadWhoseLumpReadsBack) {
  for (int side : {16, 32, 64}) {
    LogoBitmap logo;
    ASSERT_EQ(ReadLogoBitmap(MakeBmp({side, side}), logo), 0) << side;
    const std::string wad = BuildDecalWad(logo, Rgb(255, 180, 24));
    ASSERT_EQ(wad.substr(0, 4), "WAD3");
    EXPECT_EQ(Get32(wad, 4), 1u);
    const uint32_t dir = Get32(wad, 8);
    // The directory is a single 32-byte entry at the very end of the file, and its first field
    // points at the lump, right behind the 12-byte header.
    ASSERT_EQ(dir + 32, wad.size());
    EXPECT_EQ(Get32(wad, dir), 12u);
    const uint32_t size = Get32(wad, dir + 4);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_EQ(uint8_t(wad[dir + 12]), 0x40);
    EXPECT_EQ(wad.substr(dir + 16, 5), std::string("LOGO\0", 5));
    const std::string lump = wad.substr(12, size);
    EXPECT_EQ(lump.substr(0, 5), std::string("LOGO\0", 5));
    EXPECT_EQ(Get32(lump, 16), uint32_t(side));
    EXPECT_EQ(Get32(lump, 20), uint32_t(side));
    const uint32_t level[4] = {Get32(lump, 24), Get32(lump, 28), Get32(lump, 32), Get32(lump, 36)};
    EXPECT_EQ(level[0], 40u);
    EXPECT_EQ(level[1], 40u + uint32_t(side * side));
    // Level 0 is top row first; level 2 samples every fourth pixel.
    EXPECT_EQ(uint8_t(lump[level[0] + 1 * side + 5]), 6);
    // Row 1, column 2 of this level is the source pixel x = 8, y = 4, whose value is 12.
    EXPECT_EQ(uint8_t(lump[level[2] + 1 * (side / 4) + 2]), (4 + 8) & 255);
    // The palette follows the smallest level, with a two-byte count of 256 in front of its
    // colours.
    const size_t palette = level[3] + size_t(side / 8) * (side / 8);
    EXPECT_EQ(uint8_t(lump[palette]) | uint8_t(lump[palette + 1]) << 8, 256);
    EXPECT_EQ(uint8_t(lump[palette + 2 + 3 * 9]), 9);  // entry 9 red
    EXPECT_EQ(uint8_t(lump[palette + 2 + 3 * 255]), 255);  // entry 255 is the logo colour
    EXPECT_EQ(uint8_t(lump[palette + 2 + 3 * 255 + 1]), 180);
    if (side == 64) {
      // For side 64 the sum is 40 + 4096 + 1024 + 256 + 64 + 2 + 768 = 6250. Padding to a multiple
      // of four gives 6252, and the 12-byte file header puts the directory at 6264.
      EXPECT_EQ(size, 6252u);  // 6250 bytes padded with two 0xEA bytes
      EXPECT_EQ(dir, 6264u);
      EXPECT_EQ(uint8_t(lump[6250]), 0xEA);
    }
  }
}

TEST(LogoTest, DamagedLogosAreRefusedWithTheirMessage) {
  struct Case {
    BmpShape shape;
    // 441 is for a picture that is not square, 442 for one that is too large, 443 for a side that
    // is not allowed and 1401 for a format that cannot be read.
    int message;
  } const cases[] = {
      {{32, 16}, 441}, {{128, 128}, 442},
      {{48, 48}, 443}, {{8, 8}, 443},      {{32, 32, 24}, 1401}, {{32, 32, 8, 1}, 1401},
      {{32, 32, 8, 0, 12}, 1401},          {{32, 32, 8, 0, 40, 300}, 1401}, {{32, 32, 8, 0, 40, 0, 1}, 1401},
  };
  for (const Case& c : cases) {
    LogoBitmap logo;
    EXPECT_EQ(ReadLogoBitmap(MakeBmp(c.shape), logo), c.message) << c.shape.w << "x" << c.shape.h;
  }
  LogoBitmap logo;
  EXPECT_EQ(ReadLogoBitmap("BX" + MakeBmp({}).substr(2), logo), 1401);
  EXPECT_EQ(ReadLogoBitmap("BM", logo), 1401);
  // A picture wider than 64 that fits the size limit is refused by its width.
  std::string wide = MakeBmp({16, 16});
  // Bytes 18 and 22 are the low bytes of width and height. The header now claims 80 by 80 while
  // the file keeps its small size.
  wide[18] = char(80);
  wide[22] = char(80);
  EXPECT_EQ(ReadLogoBitmap(wide, logo), 442);
  // Top-down rows are read the right way round.
  ASSERT_EQ(ReadLogoBitmap(MakeBmp({16, -16}), logo), 0);
  EXPECT_EQ(logo.pixels[1 * 16 + 5], 6);
}

TEST(LogoTest, DecalFilesAreReplacedAtomically) {
  test::TempDir dir;
  LogoBitmap logo;
  ASSERT_EQ(ReadLogoBitmap(MakeBmp({16, 16}), logo), 0);
  ASSERT_TRUE(WriteDecalFiles(logo, Rgb(0, 60, 255), dir.path(), dir.path() / "opl"));
  const std::string first = dir.Read("opl/pldecal.wad");
  EXPECT_EQ(first, dir.Read("logos/pldecal.wad"));
  EXPECT_EQ(first, BuildDecalWad(logo, Rgb(0, 60, 255)));
  // A game folder that cannot take the file: the failure is told, the old file stays.
  std::filesystem::remove_all(dir.path() / "opl");
  dir.Write("opl", "not a folder");
  EXPECT_FALSE(WriteDecalFiles(logo, Rgb(255, 73, 0), dir.path(), dir.path() / "opl"));
  EXPECT_EQ(dir.Read("opl"), "not a folder");
  dir.Write("logos/b.bmp", "x");
  dir.Write("logos/a.BMP", "x");
  dir.Write("logos/notes.txt", "x");
  // The extension matches in any letter case, and the text file and the decal written earlier are
  // left out.
  EXPECT_EQ(ListLogos(dir.path()), (std::vector<std::string>{"a.BMP", "b.bmp"}));
  // Entry 128 is half the logo colour, rounded down: 255 gives 127, 180 gives 90 and 24 gives 12.
  EXPECT_EQ(LogoRamp(Rgb(255, 180, 24))[128], Rgb(127, 90, 12));
}

}  // namespace
}  // namespace kv
