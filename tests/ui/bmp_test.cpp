#include <cstring>

#include "content/skin.h"
#include "content/skin_bmp.h"
#include "base/launcher.h"
#include "content/file_system.h"
#include "content/text_table.h"
#include "ui/blend_button.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

// The defaults give an uncompressed 2 x 2 picture of 24 bits, so a test sets just the fields it is
// about. MakeBmp does not check the fields against each other, which is how the damaged files are
// made.
struct BmpShape {
  int header = 40;
  int width = 2, height = 2;  // negative height: top-down
  int bpp = 24;
  int compression = 0;
  std::vector<uint32_t> masks;    // bit fields
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> pixels;    // rows as stored
};

// Low byte first, as the bitmap format stores numbers: 0x1234 becomes 0x34, 0x12. The string must
// already reach past o + 1.
void Put16(std::string& s, size_t o, uint32_t v) {
  s[o] = char(v & 255);
  s[o + 1] = char((v >> 8) & 255);
}
void Put32(std::string& s, size_t o, uint32_t v) {
  Put16(s, o, v & 0xFFFF);
  Put16(s, o + 2, v >> 16);
}

// Bytes 2 to 13, which include the file size and the pixel offset, stay zero. A picture built here
// decodes only if the pixels are located from the header, the masks and the palette.
std::string MakeBmp(const BmpShape& b) {
  std::string s(14 + b.header, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 14, b.header);
  if (b.header == 12) {
    // The 12-byte header has 16-bit sizes and no fields for compression or a palette count.
    Put16(s, 18, b.width);
    Put16(s, 20, b.height);
    Put16(s, 22, 1);
    Put16(s, 24, b.bpp);
  } else {
    Put32(s, 18, uint32_t(b.width));
    Put32(s, 22, uint32_t(b.height));
    Put16(s, 26, 1);
    Put16(s, 28, b.bpp);
    Put32(s, 30, b.compression);
    // A count of zero means, by the format, the full table for the depth: 256 entries at 8 bits.
    Put32(s, 46, uint32_t(b.palette.size()));
  }
  for (size_t i = 0; i < b.masks.size(); ++i) {
    // The version 4 and 5 headers hold their masks; the 40-byte one is followed by them.
    if (b.header >= 108) {
      // Offsets 54, 58 and 62, the same places where masks appended to a 40-byte header end up.
      Put32(s, 14 + 40 + 4 * i, b.masks[i]);
      continue;
    }
    std::string w(4, '\0');
    Put32(w, 0, b.masks[i]);
    s += w;
  }
  for (uint32_t c : b.palette) {
    // Stored blue, green, red; the headers other than the 12-byte one add a fourth, unused byte
    // per entry.
    s += char(c & 255);
    s += char((c >> 8) & 255);
    s += char((c >> 16) & 255);
    if (b.header != 12) s += '\0';
  }
  s.append(b.pixels.begin(), b.pixels.end());
  return s;
}

std::optional<Canvas> Decode(const std::string& s) {
  return DecodeBmp({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

// 2 x 2, 24 bits: bottom row blue, green; top row red, white.
BmpShape TwoByTwo() {
  BmpShape b;
  b.pixels = {255, 0, 0, 0, 255, 0, 0, 0,  // bottom row + 2 padding bytes
              0, 0, 255, 255, 255, 255, 0, 0};
  return b;
}

TEST(SkinBmp, DecodesTheFormatsSkinsUse) {
  auto check = [](const BmpShape& shape, Color tl, Color tr, Color bl, Color br) {
    auto c = Decode(MakeBmp(shape));
    // A failed ASSERT leaves just this lambda, so the formats after it are still checked.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Pixel(0, 0), tl);
    EXPECT_EQ(c->Pixel(1, 0), tr);
    EXPECT_EQ(c->Pixel(0, 1), bl);
    EXPECT_EQ(c->Pixel(1, 1), br);
  };
  const Color red = Rgb(255, 0, 0), white = Rgb(255, 255, 255), blue = Rgb(0, 0, 255), green = Rgb(0, 255, 0);
  check(TwoByTwo(), red, white, blue, green);

  BmpShape top_down = TwoByTwo();
  top_down.height = -2;
  // The same bytes now start with the top row, so the two rows trade places.
  check(top_down, blue, green, red, white);

  BmpShape paletted;
  paletted.bpp = 8;
  paletted.palette = {red, white, blue, green};
  // Rows are padded to 4 bytes: indices 2, 3 are the bottom row (blue, green) and 0, 1 the top
  // (red, white).
  paletted.pixels = {2, 3, 0, 0, 0, 1, 0, 0};
  check(paletted, red, white, blue, green);

  BmpShape core = paletted;
  core.header = 12;
  // Without a palette count in the header the table must have its full 256 entries, or the pixels
  // would be read as colours.
  core.palette.resize(256, 0);
  check(core, red, white, blue, green);

  BmpShape mono;
  mono.bpp = 1;
  mono.palette = {0, white};
  // The highest bit is the leftmost pixel: 0x40 is 01..., black then white, and 0x80 is 10...,
  // white then black.
  mono.pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
  check(mono, white, 0, 0, white);

  BmpShape rgb565;
  rgb565.bpp = 16;
  rgb565.compression = 3;
  rgb565.masks = {0xF800, 0x07E0, 0x001F};
  // Low byte first: 0x001F is blue, 0x07E0 green, 0xF800 red and 0xFFFF white. Two pixels fill 4
  // bytes, so no padding is needed.
  rgb565.pixels = {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xFF, 0xFF};
  check(rgb565, red, white, blue, green);

  // True-colour pixels follow the optional colour table.
  BmpShape with_table = TwoByTwo();
  // These 8 bytes sit between header and pixels. If they were not skipped, the bottom row would
  // start with green.
  with_table.palette = {green, green};
  check(with_table, red, white, blue, green);

  // The longer headers image tools write by default.
  for (int header : {108, 124}) {
    BmpShape v = TwoByTwo();
    v.header = header;
    check(v, red, white, blue, green);
    BmpShape pal = paletted;
    pal.header = header;
    check(pal, red, white, blue, green);
    // Masks inside the header, here in red-green-blue-alpha byte order.
    BmpShape rgba;
    rgba.header = header;
    rgba.bpp = 32;
    rgba.compression = 3;
    rgba.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    rgba.pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    check(rgba, red, white, blue, green);
  }
}

// A run-length shape over the four colours red, white, blue, green.
BmpShape RunLength(int width, int height, int bpp, std::vector<uint8_t> pixels) {
  BmpShape b;
  b.width = width;
  b.height = height;
  b.bpp = bpp;
  b.compression = bpp == 8 ? 1 : 2;
  b.palette = {Rgb(255, 0, 0), Rgb(255, 255, 255), Rgb(0, 0, 255), Rgb(0, 255, 0)};
  b.pixels = std::move(pixels);
  return b;
}

TEST(SkinBmp, DecodesRunLengthFiles) {
  const Color red = Rgb(255, 0, 0), white = Rgb(255, 255, 255), blue = Rgb(0, 0, 255), green = Rgb(0, 255, 0);
  // 4 x 3, bottom-up. RLE8: a run, an absolute run (odd, padded, cut at the
  // row's end), end of line, a delta, end of bitmap; skipped pixels stay black.
  BmpShape rle8 = RunLength(4, 3, 8,
                            {2, 1, 0, 3, 2, 3, 0, 0, 0, 0,  // bottom: white white, absolute blue green (red cut)
                             0, 2, 3, 0, 1, 3,              // middle: skip 3, one green
                             0, 0, 4, 0, 0, 1});            // top: four red, end of line, end of bitmap
  auto c = Decode(MakeBmp(rle8));
  ASSERT_TRUE(c);
  const std::vector<std::vector<Color>> want = {
      {red, red, red, red}, {0, 0, 0, green}, {white, white, blue, green}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c->Pixel(x, y), want[size_t(y)][size_t(x)]) << x << "," << y;

  // RLE4: runs alternate the two colours of their byte; absolute nibbles.
  // White blue white, then absolute green red (a third nibble cut at the row's end).
  c = Decode(MakeBmp(RunLength(5, 1, 4, {3, 0x12, 0, 3, 0x30, 0x00, 0, 1})));
  ASSERT_TRUE(c);
  const std::vector<Color> row = {white, blue, white, green, red};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(c->Pixel(x, 0), row[size_t(x)]) << x;

  // Runs past the right edge, deltas past the top and truncated data end the
  // picture without reading or writing outside it.
  BmpShape wild = rle8;
  wild.pixels = {255, 1, 0, 2, 200, 200, 255, 2, 0, 250, 1};
  EXPECT_TRUE(Decode(MakeBmp(wild)));
}

TEST(SkinBmp, PictureLargerThanItsBoundIsRefusedAsTooLarge) {
  BmpShape big = TwoByTwo();
  const std::string file = MakeBmp(big);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  bool too_large = false;
  EXPECT_FALSE(DecodeBmp(bytes, 1, 2, &too_large));
  EXPECT_TRUE(too_large);
  EXPECT_TRUE(DecodeBmp(bytes, 2, 2, &too_large));
  EXPECT_FALSE(too_large);
  int w = 0, h = 0;
  ASSERT_TRUE(BmpSize(bytes, &w, &h));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
}

TEST(SkinBmp, RejectsDamagedFiles) {
  std::string good = MakeBmp(TwoByTwo());
  ASSERT_TRUE(Decode(good));
  EXPECT_FALSE(Decode(good.substr(0, good.size() - 1))) << "truncated pixels";
  EXPECT_FALSE(Decode(good.substr(0, 30))) << "truncated header";
  BmpShape v5 = TwoByTwo();
  v5.header = 124;
  EXPECT_FALSE(Decode(MakeBmp(v5).substr(0, 14 + 100))) << "truncated version 5 header";
  EXPECT_FALSE(Decode("XY" + good.substr(2))) << "no signature";

  struct Case {
    const char* what;
    BmpShape shape;
  } cases[] = {
      {"header size 64", [] { BmpShape b = TwoByTwo(); b.header = 64; return b; }()},
      {"zero width", [] { BmpShape b = TwoByTwo(); b.width = 0; return b; }()},
      {"absurd width", [] { BmpShape b = TwoByTwo(); b.width = 1 << 30; return b; }()},
      {"absurd height", [] { BmpShape b = TwoByTwo(); b.height = -(1 << 30); return b; }()},
      {"run-length 24 bits", [] { BmpShape b = TwoByTwo(); b.compression = 1; return b; }()},
      {"run-length top-down", [] { BmpShape b; b.bpp = 8; b.height = -2; b.compression = 1; b.palette = {0};
                                   b.pixels = {2, 0, 0, 1}; return b; }()},
      {"odd depth", [] { BmpShape b = TwoByTwo(); b.bpp = 7; return b; }()},
      {"palette past the end", [] { BmpShape b; b.bpp = 8; b.pixels = {0, 0, 0, 0}; return b; }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(Decode(MakeBmp(c.shape))) << c.what;
}

class SkinTest : public UiTest {};

TEST_F(SkinTest, MissingOrDamagedSkinReportsText59) {
  UseTexts("59 \"Cannot load %s\"\n");
  Put("tessaly/gfx/shell/good.bmp", MakeBmp(TwoByTwo()));
  std::string bad = MakeBmp(TwoByTwo());
  // The header is intact and the pixels are 3 bytes short, so this is a damaged bitmap, unlike
  // text.bmp, which has no signature at all.
  Put("tessaly/gfx/shell/short.bmp", bad.substr(0, bad.size() - 3));
  Put("tessaly/gfx/shell/text.bmp", "just some text");

  EXPECT_TRUE(LoadSkinBitmap("good"));
  EXPECT_TRUE(prompts_.empty());
  EXPECT_FALSE(LoadSkinBitmap("short"));
  EXPECT_FALSE(LoadSkinBitmap("absent"));
  ASSERT_EQ(prompts_.size(), 2u);
  EXPECT_EQ(prompts_[0], "Cannot load gfx/shell/short.bmp");
  EXPECT_EQ(prompts_[1], "Cannot load gfx/shell/absent.bmp");
  EXPECT_FALSE(LoadSkinBitmap("text")) << "not a bitmap: dropped without a message";
  EXPECT_EQ(prompts_.size(), 2u);

  Rect r;
  EXPECT_TRUE(LoadNamedSkin("good", nullptr, &r));
  // With no rectangle given, the skin is placed at 45, 45 in the bitmap's own size of 2 x 2.
  EXPECT_EQ(r, (Rect{45, 45, 2, 2}));
  Rect given{1, 2, 3, 4};
  LoadNamedSkin("good", &given, &r);
  EXPECT_EQ(r, given);
}

TEST_F(SkinTest, EachFileIsDecodedOnceSharedAndReportedOnce) {
  UseTexts("59 \"Cannot load %s\"\n2400 \"%s is %i x %i, over %i x %i\"\n");
  PutSkin("arrow", 16, 16, Rgb(1, 2, 3));
  PutSkin("huge", 300, 200, Rgb(1, 2, 3));
  std::string bad = MakeBmp(TwoByTwo());
  Put("tessaly/gfx/shell/short.bmp", bad.substr(0, bad.size() - 3));

  SkinBitmap a = LoadSkinBitmap("arrow", kSkinIconBound), b = LoadSkinBitmap("arrow", kSkinIconBound);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get()) << "two controls, one picture";
  // A file rewritten on disk is read again.
  PutSkin("arrow", 8, 8, Rgb(4, 5, 6));
  SkinBitmap c = LoadSkinBitmap("arrow", kSkinIconBound);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width(), 8);

  for (int control = 0; control < 5; ++control) {
    EXPECT_FALSE(LoadSkinBitmap("short"));
    EXPECT_FALSE(LoadSkinBitmap("absent"));
    EXPECT_FALSE(LoadSkinBitmap("huge", kSkinIconBound));
  }
  const std::vector<std::string> once = {"Cannot load gfx/shell/short.bmp", "Cannot load gfx/shell/absent.bmp",
                                         "gfx/shell/huge.bmp is 300 x 200, over 64 x 64"};
  EXPECT_EQ(prompts_, once);
  EXPECT_TRUE(LoadSkinBitmap("huge")) << "a control that draws it whole may have it";
  // Another search path starts afresh.
  ShutdownSearchPath();
  InitSearchPath();
  EXPECT_FALSE(LoadSkinBitmap("absent"));
  EXPECT_EQ(prompts_.size(), once.size() + 1);
}

TEST_F(SkinTest, ButtonStripSizeComesFromText78WithinLimits) {
  struct Case {
    // 2 and 2047 are still accepted, 1 and 2048 are not. One bad number discards the pair: "110
    // 2048" gives 156 x 26, not 110 x 26.
    const char* text;
    int w, h;
  } cases[] = {{"110 26", 110, 26}, {"2 2047", 2, 2047}, {"110 2048", 156, 26}, {"1 26", 156, 26}, {"", 156, 26}};
  for (const Case& c : cases) {
    // Drops the previous case's texts, so that a size can only come from the case at hand.
    FreeTextTables();
    UseTexts(std::string("78 \"") + c.text + "\"\n1 \"x\"\n");
    int w, h;
    ButtonStrip::ButtonSize(&w, &h);
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
}

TEST_F(SkinTest, ButtonStripCountsWholeButtonsAndWarnsOnRemainder) {
  UseTexts("78 \"4 2\"\n25 \"strip remainder\"\n");
  BmpShape strip;
  strip.width = 4;
  strip.height = 13;  // two buttons of three 2-pixel cells, and one row over
  // 4 pixels of 3 bytes make 12 bytes a row, already a multiple of 4.
  strip.pixels.assign(size_t(4 * 3) * 13, 0);
  Put("tessaly/gfx/shell/btns_main.bmp", MakeBmp(strip));
  ASSERT_TRUE(MainButtonStrip().Load());
  // 13 rows / (3 cells * 2 pixels) = 2 buttons with 1 row left; the remainder brings up text 25
  // but does not make Load fail.
  EXPECT_EQ(MainButtonStrip().ButtonCount(), 2);
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_EQ(prompts_[0], "strip remainder");
  EXPECT_TRUE(MainButtonStrip().Load()) << "loading twice keeps the strip";
  EXPECT_EQ(prompts_.size(), 1u);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The strip is decoded a button at a time, as buttons take their images:
// rows of buttons nobody shows hold nothing, those taken are the file's, and
// a strip still held when it is freed is completed first. A run-length strip
// (rows found only from the file's start) is decoded whole at once.
TEST_F(SkinTest, ButtonStripIsDecodedAsButtonsTakeTheirImages) {
  UseTexts("78 \"4 2\"\n");
  BmpShape shape;  // three buttons of three 2-row cells
  shape.width = 4;
  shape.height = 18;
  for (int stored = 0; stored < 18; ++stored)  // bottom-up: picture row 17 first
    for (int x = 0; x < 4; ++x) shape.pixels.insert(shape.pixels.end(), {uint8_t(x + 1), 100, uint8_t(10 * (17 - stored) + 5)});
  const std::string file = MakeBmp(shape);
  Put("tessaly/gfx/shell/btns_main.bmp", file);
  std::optional<Canvas> whole = Decode(file);
  ASSERT_TRUE(whole);
  auto rows_as_file = [&](const Canvas& c, int first, int last) {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < 4; ++x)
        if (c.Pixel(x, y) != whole->Pixel(x, y)) return false;
    return true;
  };
  auto rows_black = [](const Canvas& c, int first, int last) {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < 4; ++x)
        if (c.Pixel(x, y) != 0) return false;
    return true;
  };

  ASSERT_TRUE(MainButtonStrip().Load());
  SkinBitmap strip = MainButtonStrip().bitmap();
  ASSERT_TRUE(strip);
  EXPECT_TRUE(rows_black(*strip, 0, 18)) << "nothing decoded before a button takes its images";
  struct Host : CDialog {
    Host() : CDialog(0, nullptr) {}
  } host;
  host.Add<CODBlendBtn>(1, Rect{0, 0, 4, 2}, "")->SetStripImage(4, 2, 1, strip);
  EXPECT_TRUE(rows_black(*strip, 0, 6));
  EXPECT_TRUE(rows_as_file(*strip, 6, 12));
  EXPECT_TRUE(rows_black(*strip, 12, 18));
  MainButtonStrip().Free();
  EXPECT_TRUE(rows_as_file(*strip, 0, 18)) << "a strip still shown is completed when it is let go";

  shape.bpp = 8;
  shape.height = 6;
  shape.compression = 1;
  shape.palette = {Rgb(1, 2, 3)};
  shape.pixels = {4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 1};
  Put("tessaly/gfx/shell/btns_main.bmp", MakeBmp(shape));
  ASSERT_TRUE(MainButtonStrip().Load());
  ASSERT_TRUE(MainButtonStrip().bitmap());
  EXPECT_EQ(MainButtonStrip().bitmap()->Pixel(3, 5), Rgb(1, 2, 3));
}

TEST_F(SkinTest, BackgroundCoversALauncherOfAnySize) {
  PutSkin("splash", 640, 480, Rgb(30, 60, 90));
  Launcher().launcher_width = 800;
  Launcher().launcher_height = 600;
  ASSERT_TRUE(LoadBackground());
  EXPECT_EQ(BackgroundBounds().w, 800);
  EXPECT_EQ(BackgroundBounds().h, 600);
  Canvas dc(800, 600);
  DrawBackground(dc, {0, 0, 800, 600});
  EXPECT_EQ(dc.Pixel(799, 599), Rgb(30, 60, 90)) << "no black band right or below";
  Launcher().launcher_width = 640;
  Launcher().launcher_height = 480;
  ASSERT_TRUE(LoadBackground());
  EXPECT_EQ(BackgroundBounds().w, 640);
}

TEST_F(SkinTest, BackgroundDrawnFromItsFileEqualsTheDecodedPicture) {
  UseTexts("59 \"Cannot load %s\"\n");
  // 7 x 5, 24 bits, bottom-up, every pixel its own colour; rows padded to 24 bytes.
  BmpShape shape;
  shape.width = 7;
  shape.height = 5;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) shape.pixels.insert(shape.pixels.end(), {uint8_t(x * 30), uint8_t(y * 40), 200});
    shape.pixels.insert(shape.pixels.end(), 3, 0);
  }
  const std::string file = MakeBmp(shape);
  Put("tessaly/gfx/shell/splash.bmp", file);
  Launcher().launcher_width = 0;
  Launcher().launcher_height = 0;
  ASSERT_TRUE(LoadBackground());
  EXPECT_EQ(BackgroundBounds(), (Rect{0, 0, 7, 5}));
  std::optional<Canvas> whole = Decode(file);
  ASSERT_TRUE(whole);
  // Inside, on the edges, partly outside the picture, and partly outside the target.
  const struct {
    Rect area;
    int dx, dy;
  } cases[] = {{{0, 0, 7, 5}, 0, 0}, {{2, 1, 3, 2}, 2, 1}, {{2, 1, 3, 2}, 0, 0},
               {{5, 3, 6, 6}, 1, 1}, {{-2, -1, 4, 3}, 3, 2}, {{1, 1, 4, 4}, 6, 7}};
  for (const auto& c : cases) {
    Canvas from_file(9, 8), expected(9, 8);
    from_file.Fill(Rgb(9, 9, 9));
    expected.Fill(Rgb(9, 9, 9));
    DrawBackground(from_file, c.area, c.dx, c.dy);
    expected.Fill({c.dx, c.dy, c.area.w, c.area.h}, 0);
    expected.Draw(*whole, c.area, c.dx, c.dy);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(from_file.Pixel(x, y), expected.Pixel(x, y))
            << x << "," << y << " of area " << c.area.x << "," << c.area.y << " " << c.area.w << "x" << c.area.h;
  }
  // A file changed since into another shape draws black, not a misread.
  shape.width = 6;
  Put("tessaly/gfx/shell/splash.bmp", MakeBmp(shape));
  Canvas after(7, 5);
  after.Fill(Rgb(9, 9, 9));
  DrawBackground(after, {0, 0, 7, 5});
  EXPECT_EQ(after.Pixel(3, 2), Rgb(0, 0, 0));
  EXPECT_TRUE(prompts_.empty());
  // A run-length picture is kept decoded and drawn the same way.
  Put("tessaly/gfx/shell/splash.bmp", MakeBmp(RunLength(4, 2, 8, {4, 1, 0, 0, 4, 1, 0, 1})));
  ASSERT_TRUE(LoadBackground());
  Canvas rle(4, 2);
  DrawBackground(rle, {0, 0, 4, 2});
  EXPECT_EQ(rle.Pixel(0, 0), Rgb(255, 255, 255));
  EXPECT_EQ(rle.Pixel(3, 1), Rgb(255, 255, 255));
}

}  // namespace
}  // namespace kv::test
