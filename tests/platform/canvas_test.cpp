#include "platform/canvas.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/font.h"

namespace kv {
namespace {

// Small canvases come from the heap, large ones (a megabyte and more) are
// mapped: both start black, draw, move and grow alike.
TEST(Canvas, SmallAndLargeCanvasesStartBlackAndKeepTheirPixelsWhenMoved) {
  for (auto [w, h] : {std::pair{19, 19}, std::pair{640, 480}, std::pair{110, 4992}, std::pair{1024, 768}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Canvas c(w, h);
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.Pixel(0, 0), 0u);
    EXPECT_EQ(c.Pixel(w - 1, h - 1), 0u);
    EXPECT_EQ(c.Pixel(w / 2, h / 2), 0u);
    c.Fill({0, 0, w, 1}, Rgb(1, 2, 3));
    c.SetPixel(w - 1, h - 1, Rgb(200, 100, 50));
    ASSERT_EQ(c.surface()->w, w);
    ASSERT_EQ(c.surface()->pitch, w * 4);
    Canvas moved(std::move(c));
    EXPECT_FALSE(c.valid());
    EXPECT_EQ(moved.Pixel(w - 1, 0), Rgb(1, 2, 3));
    EXPECT_EQ(moved.Pixel(w - 1, h - 1), Rgb(200, 100, 50));
    Canvas other(3, 3);
    other = std::move(moved);
    EXPECT_EQ(other.Pixel(w - 1, h - 1), Rgb(200, 100, 50));
    // Growing gives a fresh black canvas of the larger size.
    other.EnsureSize(w + 1, h);
    EXPECT_EQ(other.width(), w + 1);
    EXPECT_EQ(other.Pixel(w - 1, h - 1), 0u);
    // A copy onto another canvas through SDL sees the same pixels.
    other.SetPixel(2, 2, Rgb(9, 8, 7));
    Canvas dst(8, 8);
    dst.Draw(other, {0, 0, 8, 8}, 0, 0);
    EXPECT_EQ(dst.Pixel(2, 2), Rgb(9, 8, 7));
  }
  EXPECT_FALSE(Canvas(0, 5).valid());
  EXPECT_FALSE(Canvas(1 << 20, 1 << 20).valid());
}

// Each face file is mapped once, however many sizes of it are opened.
TEST(Font, EveryFaceFileIsMappedOnceForAllSizes) {
  const std::string face = Font::FacePath("Arial", false, false);
  if (face.empty()) GTEST_SKIP() << "no Liberation fonts installed";
  const std::string regular = std::filesystem::canonical(face).string();
  for (int size = 9; size <= 16; ++size) ASSERT_GT(Font::Get("Arial", size)->TextWidth("Outpost"), 0);
  std::ifstream maps("/proc/self/maps");
  int mapped = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= regular.size() && line.compare(line.size() - regular.size(), regular.size(), regular) == 0) ++mapped;
  EXPECT_EQ(mapped, 1);
  Canvas c(200, 40);
  Font::Get("Arial", 16)->Draw(c, "Outpost", c.bounds(), Rgb(255, 255, 255), kTextLeft);
  bool drawn = false;
  for (int y = 0; y < 40 && !drawn; ++y)
    for (int x = 0; x < 200 && !drawn; ++x) drawn = c.Pixel(x, y) != 0;
  EXPECT_TRUE(drawn);
}

// A server may send its name in UTF-8; the launcher's own texts are Latin-1.
// Either way each character is one glyph, and no shortening or wrapping cuts
// a UTF-8 character through its bytes.
TEST(Font, Utf8AndLatin1TextsDrawTheSameCharacters) {
  if (Font::FacePath("Arial", false, false).empty()) GTEST_SKIP() << "no Liberation fonts installed";
  auto font = Font::Get("Arial", 14);
  const std::string utf8 = "Caf\xC3\xA9 \xC3\x9C" "berl\xC3\xA4ufer", latin1 = "Caf\xE9 \xDC" "berl\xE4ufer";
  EXPECT_EQ(font->TextWidth(utf8), font->TextWidth(latin1));
  auto whole_characters = [](const std::string& s) {
    // Valid UTF-8 is exactly what survives a round through a decoder here:
    // a cut sequence would leave a lead byte without its continuation.
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (n == 0 || i + n > s.size()) return false;
      i += n - 1;
    }
    return true;
  };
  const std::string name = "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80 \xE2\x98\x85\xE2\x98\x85 \xF0\x9F\x8E\xAE";
  for (int width = 1; width <= font->TextWidth(name) + 2; width += 3) {
    EXPECT_TRUE(whole_characters(font->Shorten(name, width))) << width;
    for (const std::string& line : font->WrapLines(name, width)) EXPECT_TRUE(whole_characters(line)) << width;
  }
  // A Latin-1 text loses whole characters too and comes back as UTF-8.
  EXPECT_EQ(font->Shorten(latin1, font->TextWidth("Caf\xE9...")), "Caf\xC3\xA9...");
}

TEST(Font, CharactersTheFaceLacksComeFromTheFallbackFace) {
  if (Font::FacePath("Arial", false, false).empty() ||
      !std::filesystem::exists("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"))
    GTEST_SKIP() << "no Liberation or fallback fonts installed";
  auto font = Font::Get("Arial", 14);
  // Missing glyphs all look alike; drawn from the fallback, "東" and "一"
  // (one stroke) differ, and "a東" is drawn on the line of "a".
  auto picture = [&](const std::string& text) {
    Canvas c(60, 20);
    c.Fill({0, 0, 60, 20}, Rgb(0, 0, 0));
    c.DrawText(*font, text, {0, 0, 60, 20}, Rgb(255, 255, 255));
    std::string pixels;
    for (int y = 0; y < 20; ++y) pixels.append(reinterpret_cast<const char*>(c.Row(y)), 60 * 4);
    return pixels;
  };
  EXPECT_NE(picture("\xe6\x9d\xb1"), picture("\xe4\xb8\x80"));
  EXPECT_GT(font->TextWidth("a\xe6\x9d\xb1"), font->TextWidth("a"));
  EXPECT_EQ(font->TextWidth("a\xe6\x9d\xb1"), font->TextWidth("a") + font->TextWidth("\xe6\x9d\xb1"));
}

}  // namespace
}  // namespace kv
