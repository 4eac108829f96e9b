/*
 * Checks how the launcher turns its parameter text and stored settings into the Launcher() record,
 * and what it writes back. A test stores values, sets the parameter text, calls one of the readers
 * and then compares both the record and the store, since the two can differ on purpose. The
 * parameter text has to be set before the reader is called, because the readers take no arguments.
 */
#include "shell/launcher_settings.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "platform/temp_dir.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {
namespace {

// The member `dir` gives each test an empty settings store, and ResetLauncher clears the
// process-wide record that a previous test filled.
class LauncherSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLauncher(); }
  void Read(const char* params) {
    SetParamText(params);
    ReadLauncherSettings();
  }
  // The fallback -99 is a value no test stores, so it means that the setting is absent.
  int Stored(const char* name) { return ReadSettingInt("Settings", name, -99); }
  test::TempDir dir;
};

TEST_F(LauncherSettingsTest, DefaultsAreReadAndWrittenBack) {
  Read("korvane");
  const LauncherValues& l = Launcher();
  EXPECT_EQ(l.launcher_width, 640);
  EXPECT_EQ(l.video.renderer, 1);
  EXPECT_EQ(l.video.renderer_name, "VT_Software");
  EXPECT_EQ(l.video.d3d_device, "Default");
  EXPECT_EQ(l.video.gl_driver, "Default");
  EXPECT_EQ(l.video.windowed_mouse, 1);
  for (auto [name, value] : {std::pair{"LauncherBPP", 16}, {"LauncherWidth", 640}, {"LauncherHeight", 480},
                             {"EngineType", 1}, {"EngineModeW", 640}, {"EngineModeH", 480}, {"EngineModeBPP", 16},
                             {"EngineModeCaptured", 1}, {"A3D Support", 0}, {"EngineModeWindowed", 0}})
    EXPECT_EQ(Stored(name), value) << name;
  EXPECT_EQ(ReadSettingText("Settings", "EngineGLDriver", ""), "Default");
  // This setting is written only once a window switch has been given.
  EXPECT_EQ(Stored("EngineAllowWindowed"), -99);
}

// The expected outcome for one parameter text; -99 in allow_windowed means that nothing was
// stored.
struct SwitchCase {
  const char* params;
  int renderer, windowed, allow_windowed;
};

TEST_F(LauncherSettingsTest, RendererAndWindowSwitches) {
  // Renderer 1 is software, 2 is GL and 3 is D3D. In conflicts "-soft" beats "-d3d" and
  // "-fullscreen" beats "-windowed", though the window permission is still stored.
  const SwitchCase cases[] = {
      {"k -windowed", 1, 1, 1},
      {"k -software", 1, 0, -99},  // holds "-soft", but not "-sw"
      {"k -d3d", 3, 0, -99},
      {"k -gl -windowed -fullscreen", 2, 0, 1},
      {"k -d3d -soft", 1, 0, -99},
      {"k -opengl -startwindowed", 2, 1, 1},
  };
  for (const auto& c : cases) {
    // Each reading writes its choices back, so without the wipe a case would start from the
    // renderer of the one before.
    ASSERT_TRUE(Settings().Wipe());
    Read(c.params);
    EXPECT_EQ(Launcher().video.renderer, c.renderer) << c.params;
    EXPECT_EQ(Launcher().video.windowed, c.windowed) << c.params;
    EXPECT_EQ(Stored("EngineAllowWindowed"), c.allow_windowed) << c.params;
    EXPECT_EQ(Stored("EngineType"), c.renderer) << c.params;
  }
}

TEST_F(LauncherSettingsTest, StoredValuesAreUsedAndBadRendererReset) {
  WriteSettingInt("Settings", "EngineType", 7);
  WriteSettingInt("Settings", "LauncherWidth", 800);
  WriteSettingInt("Settings", "EngineModeWindowed", 1);
  WriteSettingInt("Settings", "EngineModeCaptured", 0);
  WriteSettingInt("Settings", "A3D Support", 5);
  WriteSettingText("Settings", "EngineGLDriver", "mygl");
  Read("k -lh 600");
  // 7 is no known renderer, so it falls back to 1, and the correction is stored as well.
  EXPECT_EQ(Launcher().video.renderer, 1);
  EXPECT_EQ(Stored("EngineType"), 1);
  EXPECT_EQ(Launcher().launcher_width, 800);
  EXPECT_EQ(Launcher().launcher_height, 600);
  EXPECT_EQ(Launcher().video.windowed_mouse, 0);  // windowed and not captured
  // Any support value is reduced to a flag: the 5 comes back as 1.
  EXPECT_EQ(Stored("A3D Support"), 1);
  EXPECT_EQ(Launcher().video.gl_driver, "mygl");
  Read("k -gldrv other");
  EXPECT_EQ(ReadSettingText("Settings", "EngineGLDriver", ""), "other");
  EXPECT_EQ(Launcher().video.renderer, 2);  // "-gl" is inside "-gldrv"
}

TEST_F(LauncherSettingsTest, LauncherSizeIgnoresMissingAndNonPositiveNumbers) {
  WriteSettingInt("Settings", "LauncherWidth", 0);
  WriteSettingInt("Settings", "LauncherHeight", -7);
  // "-lw" is followed by another switch and so has no number, and "-lh" has 0. The stored 0 and -7
  // are no use either, which leaves the defaults 640 and 480.
  Read("k -lw -lh 0");
  EXPECT_EQ(Launcher().launcher_width, 640);
  EXPECT_EQ(Launcher().launcher_height, 480);
  EXPECT_EQ(Stored("LauncherWidth"), 640);
  Read("k -lw 1024 -lh 768");
  EXPECT_EQ(Launcher().launcher_width, 1024);
  EXPECT_EQ(Launcher().launcher_height, 768);
  // Below the size the menu is laid out for, the menu would be cut off.
  Read("k -lw 200 -lh 100");
  EXPECT_EQ(Launcher().launcher_width, 640);
  EXPECT_EQ(Launcher().launcher_height, 480);
}

TEST_F(LauncherSettingsTest, WipeSwitchResetsLauncherAndVideoChoices) {
  WriteSettingInt("Settings", "EngineType", 3);
  WriteSettingInt("Settings", "LauncherBPP", 32);
  WriteSettingText("Settings", "EngineD3DDevice", "card");
  // The word has no dash, and it takes effect before the values are read, so the stored 3, 32 and
  // "card" are never used.
  Read("k wipe");
  EXPECT_EQ(Launcher().video.renderer, 1);
  EXPECT_EQ(Launcher().launcher_bpp, 16);
  EXPECT_EQ(Launcher().video.d3d_device, "Default");
  EXPECT_EQ(Stored("LauncherBPP"), 16);
}

TEST_F(LauncherSettingsTest, CpuValues) {
  WriteSettingInt("Settings", "CPUMHZ", 300);
  // The speed is multiplied by 1024, so 2 becomes 2048; the ping count is held between 1 and 32,
  // so 99 becomes 32 and the -3 further down becomes 1.
  SetParamText("k -nommx -cpumhz 2 numpings 99");
  ReadCpuSettings();
  EXPECT_EQ(Launcher().mmx, 0);
  EXPECT_EQ(Launcher().cpu_mhz, 2048);
  EXPECT_EQ(Launcher().ping_count, 32);
  EXPECT_EQ(Stored("CPUMHZ"), 300);  // the stored value, not the switch's

  // This number does not fit in 32 bits; the speed must still come out positive.
  SetParamText("k -mmx numpings -3 -cpumhz 99999999999");
  ReadCpuSettings();
  EXPECT_EQ(Launcher().mmx, 1);
  EXPECT_EQ(Launcher().ping_count, 1);
  EXPECT_GT(Launcher().cpu_mhz, 0);

  SetParamText("k");
  ReadCpuSettings();
  EXPECT_EQ(Launcher().cpu_mhz, 300);
  EXPECT_FALSE(CpuMhzPending());
}

TEST_F(LauncherSettingsTest, SpeedIsMeasuredInTheBackgroundAndJoinedWhenRead) {
  // A stored 0 counts as unknown, which is what starts a measurement; the 300 in the test above
  // did not.
  WriteSettingInt("Settings", "CPUMHZ", 0);
  SetParamText("k");
  ReadCpuSettings();
  // Start-up goes on while the measurement runs; the first reader waits for it.
  EXPECT_TRUE(CpuMhzPending());
  EXPECT_GT(CpuMhz(), 0);
  EXPECT_FALSE(CpuMhzPending());
  EXPECT_EQ(Stored("CPUMHZ"), 0);  // the stored value, not the measured one

  // Ending the launcher stops a measurement still running; nothing is left to wait for.
  ReadCpuSettings();
  // The stored value is still 0, so the second reading has started a new measurement.
  ASSERT_TRUE(CpuMhzPending());
  StopCpuMeasurement();
  EXPECT_FALSE(CpuMhzPending());
}

TEST_F(LauncherSettingsTest, SettingsVersionWipesTheLaunchersOwnValues) {
  WriteSettingInt("Settings", "Version", 1);
  WriteSettingInt("Settings", "EngineType", 3);
  // False means the version matched and nothing was wiped.
  EXPECT_FALSE(CheckSettingsVersion());
  EXPECT_EQ(Stored("EngineType"), 3);

  // With another version the whole store goes, the "Filters" section included, and then the
  // current version is written.
  WriteSettingInt("Settings", "Version", 5);
  WriteSettingText("Filters", "Filter Responded", "1");
  EXPECT_TRUE(CheckSettingsVersion());
  EXPECT_EQ(Stored("EngineType"), -99);
  EXPECT_EQ(ReadSettingText("Filters", "Filter Responded", "gone"), "gone");
  EXPECT_EQ(Stored("Version"), 1);
}

TEST(SocketBudgetTest, FromDescriptorLimit) {
  struct {
    long long limit;
    int budget;
    bool few;
  } cases[] = {{1024, 1016, false}, {13, 5, false}, {12, 1, true}, {0, 1, true}, {1LL << 40, 2147483639, false}};
  // Eight descriptors are held back: 1024 gives 1016 and 13 gives 5. With 12 only 4 would remain,
  // which counts as too few, so the budget becomes 1 and the flag is set. A huge limit is first
  // cut to the largest int, 2147483647, which gives 2147483639.
  for (auto c : cases) {
    bool few = false;
    EXPECT_EQ(SocketBudgetFor(c.limit, &few), c.budget) << c.limit;
    EXPECT_EQ(few, c.few) << c.limit;
  }
}

}  // namespace
}  // namespace kv
