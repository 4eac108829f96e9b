/*
 * Holds the calculations and storage behind the video dialogs, apart from any control. The gamma
 * table and picture rectangle are worked out from slider positions alone, and the driver list is
 * parsed from text that LoadDriverMap() fetches. StoreVideoSettings() copies the shared launcher
 * and mode state to the settings store, so callers update that state first. The DirectDraw lookup
 * stands on its own.
 */
#include "config/video_options.h"

#include <algorithm>
#include <cmath>

#include "base/launcher.h"
#include "engine/video_modes.h"
#include "content/file_system.h"
#include "platform/settings_store.h"

namespace kv {

// Each level is raised to 2.5 / gamma, then bent at t: inputs up to t spread over the lowest
// eighth of the output, the rest over what remains. At gamma 25 and brightness 0 the curve is
// nearly a straight line; at brightness 10 level 13 becomes 32, because t has dropped to 0.05 and
// dark tones are lifted.
std::array<uint8_t, 256> PreviewGammaTable(int gamma_pos, int brightness_pos) {
  std::array<uint8_t, 256> table{};
  const double g = std::clamp(gamma_pos * 0.1, 1.0, 3.0);
  const double e = 2.5 / g;
  const double b = brightness_pos * 0.1;
  // Falls from 0.125 at brightness 0 to 0.05 at 1.0, with 0.10625 at 0.5. It never reaches 0, so
  // the division by t below holds.
  const double t = b <= 0 ? 0.125 : b > 1 ? 0.05 : 0.125 - b * b * 0.075;
  for (int i = 0; i < 256; ++i) {
    double x = std::pow(i * (1.0 / 255), e);
    if (b > 1) x *= b;
    double y = x <= t ? x / t * 0.125 : (x - t) / (1 - t) * 0.875 + 0.125;
    // Brightness above 1.0 can push y past 1, and the clamp keeps the value from wrapping round in
    // a byte.
    table[size_t(i)] = uint8_t(std::clamp(int(y * 255), 0, 255));
  }
  return table;
}

Rect PreviewRect(int W, int H, int screen_pos) {
  const int v = std::clamp(screen_pos * 10, 30, 120);
  // Height kept free below the picture: 24% up to position 10, 12% at 11 and none at 12.
  const int c = v < 110 ? int(H * 0.24) : v < 120 ? int(H * 0.12) : 0;
  double s = std::min(v, 100) * 0.01;
  int w = int(W * s);
  // Below 96 pixels the scale is worked out again from the width, so the height grows with it. In
  // a 268 by 198 frame position 3 gives 80, raised to 96, and the result is {86, 40, 96, 70}.
  if (w < 96) {
    s = 96.0 / W;
    w = 96;
  }
  // Width is cut to a multiple of 8 and height to an even number before centring, so the margins
  // take up what was cut.
  w &= ~7;
  int h = std::min(int(H * s), H - c) & ~1;
  const int left = (W - w) / 2, top = (H - c - h) / 2;
  return {left, top, w, h};
}

std::vector<DriverEntry> ParseDriverMap(std::string_view text) {
  std::vector<DriverEntry> out;
  size_t at = 0;
  while (at < text.size() && out.size() < kMaxDrivers) {
    // Either character ends a line, so "\r\n" leaves an empty line between the two, which is
    // skipped.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;  // no label: an empty label is not added
    // Splits at the first space only, so a label may contain spaces: "abc.dll My card" gives
    // "abc.dll" and "My card". Overlong parts are cut, not refused, and a line starting with a
    // space has no name and is dropped.
    DriverEntry d{std::string(line.substr(0, std::min<size_t>(space, 31))),
                  std::string(line.substr(space + 1, 111))};
    if (!d.name.empty() && !d.label.empty()) out.push_back(std::move(d));
  }
  return out;
}

std::vector<DriverEntry> LoadDriverMap() {
  std::optional<std::string> text = LoadFile("gldrv/drvmap.txt");
  if (!text) return {{"Default", "Default"}};
  return ParseDriverMap(*text);
}

void StoreVideoSettings() {
  const VideoSettings& v = Launcher().video;
  WriteSettingInt("Settings", "EngineType", v.renderer);
  // The mode number comes from Modes() and the sizes from the launcher's settings, so a caller has
  // to set both to the same mode.
  WriteSettingInt("Settings", "EngineMode", Modes().current);
  WriteSettingInt("Settings", "EngineModeW", v.width);
  WriteSettingInt("Settings", "EngineModeH", v.height);
  WriteSettingInt("Settings", "EngineModeBPP", v.bpp);
  WriteSettingInt("Settings", "EngineModeWindowed", v.windowed ? 1 : 0);
  WriteSettingInt("Settings", "EngineModeCaptured", v.captured ? 1 : 0);
  WriteSettingText("Settings", "EngineGLDriver", v.gl_driver);
  WriteSettingText("Settings", "EngineD3DDevice", v.d3d_device);
}

const char* DirectDrawResultText(uint32_t code) {
  struct Entry {
    uint32_t code;
    const char* text;
  };
  static const Entry kTable[] = {
      {0x00000000, "No error"}, {0x80004001, "Unsupported Operation"}, {0x80004005, "Generic failure"},
      {0x8007000E, "Out Of Memory"}, {0x80070057, "Invalid Params"}, {0x88760005, "Object already initialised"},
      {0x8876000A, "Cannot attack surface"}, {0x88760014, "Cannot detach surface"},
      {0x88760028, "Currently Not Available"}, {0x88760037, "Exception has occured"},
      {0x8876005A, "Height Alignment"}, {0x8876005F, "Incompatible Primary"}, {0x88760064, "Invalid Caps"},
      {0x8876006E, "Invlaid Clip List"}, {0x88760078, "Invalid Mode"}, {0x88760082, "Invalid Object"},
      {0x88760091, "Invalid Pixel Format"}, {0x88760096, "Invalid Rectangle"}, {0x887600A0, "Locked Surfaces"},
      {0x887600AA, "No 3d support present"}, {0x887600B4, "No Alpha Hardware"}, {0x887600CD, "No Clip List"},
      {0x887600D2, "No Colour Conversion Hardware"}, {0x887600D4, "No Cooperative Level Set"},
      {0x887600D7, "Surface Has No Colour Key"}, {0x887600DC, "No Hardware Colour Key"},
      {0x887600DE, "No Direct Draw Support"}, {0x887600E1, "No Exclusive Mode"}, {0x887600E6, "No Flip Hardware"},
      {0x887600F0, "GDI is not present"}, {0x887600FA, "No Mirror Hardware"},
      {0x887600FF, "Requested Item Was No Found"}, {0x88760104, "No Overlay Hardware"},
      {0x88760118, "No Raster Op Hardware"}, {0x88760122, "No Roatation Hardware"},
      {0x88760136, "No Stretch Hardware"}, {0x8876013C, "Not 4 Bit Colour"}, {0x8876013D, "Not 4 Bit Colour Index"},
      {0x88760140, "Not 8 Bit Colour"}, {0x8876014A, "No Texture Hardware"}, {0x8876014F, "No VSync Hardware"},
      {0x88760154, "No Z Buffer Hardware"}, {0x8876015E, "No Z Overlay Hardware"},
      {0x88760168, "Hardware Has Already Been Allocated"}, {0x8876017C, "Out Of Video Memory"},
      {0x8876017E, "Hardware can't clip overlays"},
      {0x88760180, "Can only have colour key active at one time for overlays"},
      {0x88760183, "Palette Locked by another thread"}, {0x88760190, "Colour key is not set"},
      {0x8876019A, "Surface already attached"}, {0x887601A4, "Surface Already Dependent"},
      {0x887601AE, "Surface Is Busy"}, {0x887601B8, "Surface Is Obscured"}, {0x887601C2, "Surface Lost"},
      {0x887601CC, "Surface Not Attached"}, {0x887601D6, "Height Too Big"},
      {0x887601E0, "Size Too Big - Height and Width are individually OK"}, {0x887601EA, "Width Too Big"},
      {0x887601FE, "Unsupported Format"}, {0x88760208, "Unsupported Mask Format"},
      {0x88760219, "Vertical Blank In Progress"}, {0x8876021C, "Still Drawing"}};
  // One text for each code from 0x88760230 to 0x8876024E, in order: 0x88760235 is entry 5, "No
  // Emulation". Adding or removing a text shifts those after it and must go with the range check
  // below.
  static const char* const kConsecutive[] = {
      "X Align", "Invalid Direct Draw GUID", "Direct Draw Already Created", "No Direct Draw HardWare",
      "Primary Surface Already Exists", "No Emulation", "Region Too Small", "Clipper is using a HWND",
      "No Clipper Attached", "No HWND set", "HWND Sub-Classed", "HWND Already Set", "No Palette Attrached",
      "No Palette Hardware", "Blit Fast Can't Clip", "No Blit Hardware", "No Direct Draw Raster OP Hardware",
      "Overlay Not Visible", "No Overlay Destination", "Invlaid Position", "Not An Overlay Surface",
      "Exclusive Mode Already Set", "Not Flippable", "Can't Duplicate", "Not Locked", "Can't Create DC",
      "No DC has ever Existed", "Wrong Mode", "Surface Cannot Be Restored", "Not Palettized", "Unsupported Mode"};
  // Exact codes are tried first, then the consecutive range; an unknown code gives "unk", never
  // null.
  for (const Entry& e : kTable)
    if (e.code == code) return e.text;
  if (code >= 0x88760230 && code <= 0x8876024E) return kConsecutive[code - 0x88760230];
  return "unk";
}

}  // namespace kv
