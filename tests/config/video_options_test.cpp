#include "config/video_options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

TEST(VideoOptionsTest, GammaTableFollowsGammaAndBrightness) {
  // Gamma 2.5 (exponent 1) at brightness 1.0: threshold 0.05, so 0.05 maps to 0.125.
  auto t = PreviewGammaTable(25, 10);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[11], 27);  // 11/255 / 0.05 × 0.125 × 255 = 27.5
  // Brightness 0: threshold 0.125.
  auto dark = PreviewGammaTable(25, 0);
  EXPECT_NEAR(dark[32], 32, 1);
  // A higher gamma lightens the middle; positions outside 10..30 are clamped.
  EXPECT_GT(PreviewGammaTable(30, 10)[128], t[128]);
  EXPECT_EQ(PreviewGammaTable(99, 10), PreviewGammaTable(30, 10));
}

TEST(VideoOptionsTest, PreviewRectangleLeavesTheStatusBarShare) {
  EXPECT_EQ(PreviewRect(200, 100, 12), (Rect{0, 0, 200, 100}));  // 120: whole frame, no status bar
  EXPECT_EQ(PreviewRect(200, 100, 11), (Rect{0, 0, 200, 88}));   // 110: 12 % kept for the bar
  EXPECT_EQ(PreviewRect(200, 100, 10), (Rect{0, 0, 200, 76}));   // 100: 24 %
  EXPECT_EQ(PreviewRect(210, 100, 12), (Rect{1, 0, 208, 100}));  // widths are multiples of 8
  EXPECT_EQ(PreviewRect(200, 100, 5).w, 96);                      // never narrower than 96
  EXPECT_EQ(PreviewRect(200, 100, 0), PreviewRect(200, 100, 3));
}

TEST(VideoOptionsTest, DriverMapAndResultTexts) {
  auto d = ParseDriverMap("Default Default driver\r\n\r\nmesa Mesa  3D (software)\nnolabel\n" +
                          std::string(40, 'n') + " long\n");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1].name, "mesa");
  EXPECT_EQ(d[1].label, "Mesa  3D (software)");  // only the first space separates
  EXPECT_EQ(d[2].name.size(), 31u);
  EXPECT_TRUE(ParseDriverMap("").empty());
  EXPECT_STREQ(DirectDrawResultText(0x887601C2), "Surface Lost");
  EXPECT_STREQ(DirectDrawResultText(0x88760230), "X Align");
  EXPECT_STREQ(DirectDrawResultText(0x8876024E), "Unsupported Mode");
  EXPECT_STREQ(DirectDrawResultText(0x12345678), "unk");
}

}  // namespace
}  // namespace kv
