// What the video dialogs compute and store: the preview's gamma table and
// picture rectangle, the OpenGL driver list, and the video settings.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace kv {

// Gamma position 18..30 (gamma × 10), brightness position 0..10.
std::array<uint8_t, 256> PreviewGammaTable(int gamma_pos, int brightness_pos);
// The picture's place inside a W × H frame for screen-size position 3..12.
Rect PreviewRect(int frame_w, int frame_h, int screen_pos);

struct DriverEntry {
  std::string name;   // at most 31 characters
  std::string label;  // at most 127 characters
};
inline constexpr size_t kMaxDrivers = 128;
// "gldrv/drvmap.txt": one driver a line, the name, one space, the label.
std::vector<DriverEntry> ParseDriverMap(std::string_view text);
// The file through content access; a single "Default" entry when it is missing.
std::vector<DriverEntry> LoadDriverMap();

// The video state into the settings store ("EngineType" .. "EngineD3DDevice").
void StoreVideoSettings();

// DirectDraw's result codes as words, for the messages that quote them.
const char* DirectDrawResultText(uint32_t code);

}  // namespace kv
