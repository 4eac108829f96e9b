// Engine key numbers from keyboard scan codes.
#pragma once

namespace kv {

// The engine key for a PC scan code (set 1) and its extended-key flag.
// Codes of 128 and above (bit 7 of the scan byte) give 0.
int EngineKeyFromScan(int scan, bool extended);
// The PC scan code of an SDL scan code; false when the key has none.
bool PcScanFromSdl(int sdl_scancode, int& scan, bool& extended);
// Both steps; 0 for keys the engine does not know.
int EngineKeyFromSdl(int sdl_scancode);

inline constexpr int kKeyWheelDown = 239;
inline constexpr int kKeyWheelUp = 240;

}  // namespace kv
