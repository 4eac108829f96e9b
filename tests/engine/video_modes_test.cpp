/*
 * Checks how the table of screen modes is put together and which row becomes the current one.
 * Several tests fill a ModeTableInput by hand and look at what MakeModeTable returns. The others
 * go through BuildModeTable, which takes the wanted size from the launcher values and the
 * parameter text and leaves its result behind Modes(). That state is shared by the whole process,
 * so those tests set it before building, then clear the table and put a plain parameter text back.
 */
#include <gtest/gtest.h>

#include "engine/video_modes.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {
namespace {

// 40 MB, enough for all the window sizes; the small heap test uses 14 MB to lose some of them.
constexpr int64_t kBigHeap = 40 << 20;

ModeTableInput Input(std::vector<DisplayMode> modes) {
  ModeTableInput in;
  in.heap_size = kBigHeap;
  in.display_modes = std::move(modes);
  return in;
}

TEST(ModeTable, WindowSizesThenAcceptedDisplayModesSorted) {
  // Four of the six display modes must go: 1600 x 1200 is over 1024 lines, 1280 x 1024 is refused
  // by its size, 320 x 240 is narrower than 400, and 800 x 600 is offered at 32 bits.
  ModeTable t = MakeModeTable(Input({{1600, 1200, 16}, {1280, 1024, 16}, {320, 240, 16}, {800, 600, 32},
                                     {1024, 768, 16}, {640, 480, 16}}));
  int windows = 0, fullscreen = 0;
  for (size_t i = 0; i < t.modes.size(); ++i) {
    const ModeRecord& r = t.modes[i];
    (r.kind == kModeWindow ? windows : fullscreen)++;
    EXPECT_EQ(r.label, std::to_string(r.width) + " x " + std::to_string(r.height));
    EXPECT_FALSE(r.width == 1280 && r.height == 1024);
    EXPECT_LE(r.height, 1024);
    EXPECT_GE(r.width, 400);
    if (i > 0) {
      // Equal widths are allowed, since a window row and a full-screen row can share a size.
      EXPECT_LE(t.modes[i - 1].width, r.width);
    }
  }
  EXPECT_EQ(windows, 7);
  EXPECT_EQ(fullscreen, 2);  // 1024x768 and 640x480 at 16 bits
}

TEST(ModeTable, WindowSizesLargerThanTheDesktopAreLeftOut) {
  ModeTableInput in = Input({});
  in.want_windowed = true;
  in.desktop_width = 1024;
  in.desktop_height = 768;
  std::vector<int> widths;
  // With no display modes given, the rows are window sizes alone. One as large as the desktop
  // stays, so five of the seven remain.
  for (const ModeRecord& r : MakeModeTable(in).modes) widths.push_back(r.width);
  EXPECT_EQ(widths, (std::vector<int>{400, 512, 640, 800, 1024}));
}

TEST(ModeTable, FifteenAndSixteenBitRowsAndTheSavedDepthChooses) {
  for (int want_bpp : {15, 16}) {
    ModeTableInput in = Input({{640, 480, 15, true}, {640, 480, 16}});
    in.want_bpp = want_bpp;
    ModeTable t = MakeModeTable(in);
    int rows = 0;
    for (const ModeRecord& r : t.modes)
      if (r.kind == kModeFullscreen && r.label == "640 x 480") ++rows;
    EXPECT_EQ(rows, 2);
    const ModeRecord& current = t.modes[size_t(t.current)];
    EXPECT_EQ(current.kind, kModeFullscreen);
    EXPECT_EQ(current.bits_per_pixel, want_bpp);
    EXPECT_EQ(current.fifteen_bit, want_bpp == 15 ? 1 : 0);
  }
}

TEST(ModeTable, SmallHeapDropsLargeSizesAndChoiceFallsBack) {
  ModeTableInput in = Input({});
  in.heap_size = 14680064;
  in.want_windowed = true;
  in.want_width = 800;  // does not fit: the nearest size
  in.want_height = 600;
  ModeTable t = MakeModeTable(in);
  ASSERT_EQ(t.modes.size(), 3u);  // 400, 512, 640
  // Rows are sorted by width, so index 2 is the 640 row, the nearest to 800 that fits the heap.
  EXPECT_EQ(t.current, 2);
  in.want_width = 640;
  in.want_bpp = 32;  // width matches, depth does not: last record of that width
  EXPECT_EQ(MakeModeTable(in).current, 2);
}

TEST(ModeTable, FullScreenWithoutTheWantedSizeTakesTheNearestListedOne) {
  // Nearness goes by distance, up or down: for 640 the 1024 mode is 384 away and 1600 is 960 away,
  // while for 1152 the 1024 mode is 128 away and 800 is 352 away. The first case also shows that a
  // full-screen row is preferred although a window row of exactly 640 exists.
  struct Case {
    std::vector<DisplayMode> display;
    int want_w, want_h, kind, w;
  } cases[] = {
      {{{1024, 768, 16}, {1600, 1200, 16}}, 640, 480, kModeFullscreen, 1024},
      {{{800, 600, 16}, {1024, 768, 16}}, 1152, 864, kModeFullscreen, 1024},
      {{{1920, 1080, 16}}, 640, 480, kModeWindow, 640},  // no 4:3 display mode: the nearest window size
  };
  for (const Case& c : cases) {
    ModeTableInput in = Input(c.display);
    in.want_width = c.want_w;
    in.want_height = c.want_h;
    in.want_bpp = 16;
    ModeTable t = MakeModeTable(in);
    ASSERT_GE(t.current, 0);
    const ModeRecord& r = t.modes[size_t(t.current)];
    EXPECT_EQ(r.kind, c.kind) << c.want_w;
    EXPECT_EQ(r.width, c.w) << c.want_w;
  }
}

// The window sizes disappear as well, so users of the table must cope with having no rows at all.
TEST(ModeTable, NoDisplayLayerEmptiesTheTable) {
  ModeTableInput in = Input({{640, 480, 16}});
  in.display_available = false;
  EXPECT_TRUE(MakeModeTable(in).modes.empty());
}

TEST(ModeTable, AtMostFiftyRecords) {
  std::vector<DisplayMode> many;
  // The sizes run from 400 x 300 to 716 x 537 and are all 4:3, so none is refused for its shape or
  // size and the limit alone does the cutting.
  for (int i = 0; i < 80; ++i) many.push_back({400 + 4 * i, 300 + 3 * i, 16});
  EXPECT_EQ(MakeModeTable(Input(many)).modes.size(), size_t(kMaxModes));
}

TEST(ModeTable, BuiltTableTakesSwitchesAndDescribesModes) {
  Launcher() = LauncherValues{};
  Launcher().video.windowed = 1;
  SetParamText("korvane -w 800 -width 640");
  ClearModeTable();
  BuildModeTable(kBigHeap);
  EXPECT_EQ(Modes().width, 800);
  const ModeRecord* current = ModeByIndex(Modes().current);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->width, 800);
  // The text describes the chosen row, not the wanted size. Without a height switch the wanted
  // height stays 480, yet the row matching width 800 is 800 x 600.
  EXPECT_EQ(ModeLongDescription(Modes().current), "800 x 600 windowed");
  EXPECT_EQ(ModeLongDescription(-1), "");
  EXPECT_EQ(ModeByIndex(int(Modes().modes.size())), nullptr);
  ClearModeTable();
  SetParamText("korvane");
}

TEST(ModeTable, SizeSwitchesAreWholeWordsWithNumbers) {
  // The short switch wins over the long one wherever it stands in the line, and a switch with no
  // number after it changes nothing.
  struct Case {
    const char* line;
    int width, height;
  } cases[] = {
      {"korvane -w 800 -width 640", 800, 480},
      {"korvane -width 640 -w 800 -height 480 -h 600", 800, 600},
      {"korvane -width 1024 -height 768", 1024, 768},
      // "-windowed" and "-heapsize" are not "-w" and "-h": the saved size stays.
      {"korvane -windowed -heapsize 32768 -game opl", 640, 480},
      {"korvane -w -game opl", 640, 480},
  };
  for (const Case& c : cases) {
    // Values and table are reset for each case, so a size from the case before cannot pass for the
    // saved one.
    Launcher() = LauncherValues{};
    Launcher().video.windowed = 1;
    SetParamText(c.line);
    ClearModeTable();
    BuildModeTable(kBigHeap);
    EXPECT_EQ(Modes().width, c.width) << c.line;
    EXPECT_EQ(Modes().height, c.height) << c.line;
    const ModeRecord* current = ModeByIndex(Modes().current);
    ASSERT_NE(current, nullptr) << c.line;
    EXPECT_EQ(current->width, c.width) << c.line;
  }
  ClearModeTable();
  SetParamText("korvane");
}

TEST(ModeTable, RepeatedDisplayModesGiveOneRowEach) {
  // The same size offered at several refresh rates or pixel layouts.
  ModeTable t = MakeModeTable(Input({{800, 600, 16}, {800, 600, 16}, {800, 600, 15, true}, {800, 600, 16}}));
  // The three 16-bit entries become one row although a 15-bit one stands between them, so repeats
  // need not be neighbours. Window rows are skipped, as 800 x 600 is also a window size.
  int rows16 = 0, rows15 = 0;
  for (const ModeRecord& r : t.modes)
    if (r.kind == kModeFullscreen) (r.bits_per_pixel == 16 ? rows16 : rows15)++;
  EXPECT_EQ(rows16, 1);
  EXPECT_EQ(rows15, 1);
}

}  // namespace
}  // namespace kv
