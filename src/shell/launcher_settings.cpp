/*
 * Turns the settings store and the command-line switches into the values the launcher starts with,
 * all placed in the shared Launcher() record. For most values the stored number is read first, a
 * switch may override it, and the result is written back, so a missing key gains its default. The
 * CPU speed differs: when it is 0 a background measurement starts, and a hook hands its result to
 * whoever asks later. A separate helper turns a descriptor limit into a socket count.
 */
#include "shell/launcher_settings.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/text_table.h"
#include "platform/cpu.h"
#include "platform/settings_store.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

constexpr const char* kSection = "Settings";

bool Has(const char* name) { return FindSwitch(name) != nullptr; }

// Leading decimal number of a word, 0 when there is none; huge values are
// held at the int range instead of overflowing.
long long WordNumber(const std::string& word) {
  // strtoll stops at the long long limits by itself, so the clamp below sees a valid number even
  // for an endless row of digits.
  long long v = std::strtoll(word.c_str(), nullptr, 10);
  return std::clamp<long long>(v, INT32_MIN, INT32_MAX);
}

// Decimal value of a switch's following word; `fallback` when absent.
int SwitchInt(const char* name, int fallback) {
  // SwitchValue() takes no name: it belongs to the latest FindSwitch call, so no other lookup may
  // come between the two.
  if (!FindSwitch(name, true)) return fallback;
  return static_cast<int>(WordNumber(SwitchValue()));
}

int ReadBack(const char* name, int def) {
  int v = ReadSettingInt(kSection, name, def);
  WriteSettingInt(kSection, name, v);
  return v;
}

// The launcher window needs a size: a bare "-lw", a zero or a negative
// number (typed or from a damaged settings file) keeps the size it had.
int PositiveOr(int value, int fallback) { return value > 0 ? value : fallback; }

// The menu is laid out for 640 x 480; a smaller window cuts it off.
constexpr int kMinLauncherWidth = 640, kMinLauncherHeight = 480;

CpuSpeedMeasurement& CpuMeasurement() {
  // Built on first use and shared by the start, the waiting hook and the cancel, which must all
  // reach the same measurement.
  static CpuSpeedMeasurement measurement;
  return measurement;
}

bool GlideAvailable() {
  // RTLD_NOW resolves every symbol at once, so a library that is present but cannot be fully
  // linked counts as absent.
  void* lib = dlopen("libglide2x.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  dlclose(lib);
  return true;
}

}  // namespace

void ReadLauncherSettings() {
  LauncherValues& l = Launcher();
  const bool wipe = Has("wipe");
  const bool vellum = Has("-vellum");

  if (wipe) {
    // On a wipe the stored size is not read; the size already in Launcher() overwrites it below.
    l.launcher_bpp = 16;
  } else {
    l.launcher_bpp = ReadSettingInt(kSection, "LauncherBPP", 16);
    l.launcher_width = PositiveOr(ReadSettingInt(kSection, "LauncherWidth", l.launcher_width), l.launcher_width);
    l.launcher_height = PositiveOr(ReadSettingInt(kSection, "LauncherHeight", l.launcher_height), l.launcher_height);
  }
  // Stored before "-lw", "-lh" and the 640 x 480 minimum are applied, so those affect this run
  // only.
  WriteSettingInt(kSection, "LauncherBPP", l.launcher_bpp);
  WriteSettingInt(kSection, "LauncherWidth", l.launcher_width);
  WriteSettingInt(kSection, "LauncherHeight", l.launcher_height);

  VideoSettings& v = l.video;
  v = VideoSettings{};
  v.gl_driver = ReadSettingText(kSection, "EngineGLDriver", "");
  if (FindSwitch("-gldrv", true)) v.gl_driver = SwitchValue();
  // A wipe also discards a name given with "-gldrv".
  if (v.gl_driver.empty() || wipe) v.gl_driver = GlideAvailable() ? "3dfxgl.dll" : "Default";
  WriteSettingText(kSection, "EngineGLDriver", v.gl_driver);

  v.d3d_device = ReadSettingText(kSection, "EngineD3DDevice", "");
  if (v.d3d_device.empty() || wipe) {
    v.d3d_device = "Default";
    WriteSettingText(kSection, "EngineD3DDevice", v.d3d_device);
  }

  int type = ReadSettingInt(kSection, "EngineType", vellum ? 2 : 1);
  // Later tests win: with "-d3d" and "-soft" both given, type ends as 1.
  if (Has("-d3d")) type = 3;
  if (Has("-gl") || Has("-opengl")) type = 2;
  if (Has("-soft") || Has("-software")) type = 1;
  // A wipe gives 1 even in Vellum mode, where a missing key would give 2.
  if (type < 1 || type > 3 || wipe) {
    type = 1;
    WriteSettingInt(kSection, "EngineType", type);
  }
  // The video code's renderer flag follows Launcher().video.renderer.
  v.renderer = type;
  WriteSettingInt(kSection, "EngineType", type);

  v.width = ReadBack("EngineModeW", 640);
  v.height = ReadBack("EngineModeH", 480);
  v.bpp = ReadBack("EngineModeBPP", 16);
  v.captured = ReadBack("EngineModeCaptured", 1);
  v.frame_cap = ReadSettingInt(kSection, "EngineFrameCap", 0);
  v.a3d = ReadSettingInt(kSection, "A3D Support", 0) != 0 ? 1 : 0;
  WriteSettingInt(kSection, "A3D Support", v.a3d);

  v.windowed = ReadSettingInt(kSection, "EngineModeWindowed", 0);
  if (Has("-windowed") || Has("-win") || Has("-sw") || Has("-startwindowed")) {
    v.windowed = 1;
    WriteSettingInt(kSection, "EngineAllowWindowed", 1);
  }
  // Tested after the windowed switches, so full screen wins when both are given.
  if (Has("-full") || Has("-fullscreen")) v.windowed = 0;
  WriteSettingInt(kSection, "EngineModeWindowed", v.windowed);

  // Without "-nowinmouse" the flag is 0 only for a window with captured 0; full screen gives 1.
  v.windowed_mouse = (Has("-nowinmouse") || (v.windowed && !v.captured)) ? 0 : 1;
  v.renderer_name = RendererName(v.renderer);

  // "-lw 800" gives 800, "-lw 0" keeps the present width, and "-lw 320" is raised to 640.
  l.launcher_width = std::max(PositiveOr(SwitchInt("-lw", l.launcher_width), l.launcher_width), kMinLauncherWidth);
  l.launcher_height =
      std::max(PositiveOr(SwitchInt("-lh", l.launcher_height), l.launcher_height), kMinLauncherHeight);
}

void ReadCpuSettings() {
  LauncherValues& l = Launcher();
  if (Has("-mmx"))
    l.mmx = 1;
  else if (Has("-nommx"))
    l.mmx = 0;
  else
    l.mmx = CpuHasMmx() ? 1 : 0;

  // Kept apart from mhz so that the write at the end puts back the stored number, not a switched
  // or measured one.
  const int stored = ReadSettingInt(kSection, "CPUMHZ", 0);
  int mhz = stored;
  if (FindSwitch("-cpumhz", true))
    mhz = static_cast<int>(std::clamp<long long>(WordNumber(SwitchValue()) * 1024, INT32_MIN, INT32_MAX));
  l.cpu_mhz = mhz;
  SetPendingCpuMhz(nullptr);
  // "-cpumhz 0" also lands here and forces a measurement over a stored speed.
  if (mhz == 0) {
    // Measured while the menu comes up; the engine start and the first
    // dialog transition wait for the result (CpuMhz).
    CpuMeasurement().Start();
    SetPendingCpuMhz([] { return CpuMeasurement().Wait(); });
  }

  if (FindSwitch("numpings", true)) l.ping_count = static_cast<int>(std::clamp<long long>(WordNumber(SwitchValue()), 1, 32));
  WriteSettingInt(kSection, "CPUMHZ", stored);
}

void StopCpuMeasurement() {
  // The hook goes first, so no later caller waits on a cancelled measurement.
  SetPendingCpuMhz(nullptr);
  CpuMeasurement().Cancel();
}

bool CheckSettingsVersion() {
  const int version = ReadSettingInt(kSection, "Version", 0);
  bool wiped = false;
  // A store without the key reads as 0 and is accepted without a wipe.
  if (version != 0 && version != 1) {
    ShowText(0, 446);
    Settings().Wipe();
    wiped = true;
  }
  WriteSettingInt(kSection, "Version", 1);
  return wiped;
}

}  // namespace kv

namespace kv {
int SocketBudgetFor(long long fd_limit, bool* too_few) {
  // The limit is capped before the subtraction so the result fits an int: 1024 gives 1016, while
  // 12 leaves 4 and so returns 1.
  long long budget = std::min<long long>(fd_limit, INT32_MAX) - 8;
  if (too_few) *too_few = budget <= 4;
  return budget <= 4 ? 1 : static_cast<int>(budget);
}
}  // namespace kv
