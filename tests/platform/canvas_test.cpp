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

}  // namespace
}  // namespace kv
