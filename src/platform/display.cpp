/*
 * Asks SDL for the mode of display 0 and writes the sizes only when both are positive.
 */
#include "platform/display.h"

#include <SDL.h>

namespace kv {

bool DisplaySize(int* width, int* height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

const char* VideoError() { return SDL_GetError(); }

}  // namespace kv
