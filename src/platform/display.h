// The display the launcher opens on.
#pragma once

namespace kv {

// Size of the first display's current mode; false without a display.
bool DisplaySize(int* width, int* height);
// The video layer's last error, for messages ("" when there is none).
const char* VideoError();

}  // namespace kv
