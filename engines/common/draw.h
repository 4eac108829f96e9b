// Paints a screen of the substitute engine onto an SDL surface.
#pragma once
#include "engine_core.h"

struct SDL_Surface;

namespace kv::eng {

void DrawScreen(SDL_Surface* target, const Screen& screen);
// Frees the font (on shutdown).
void CloseFont();

}  // namespace kv::eng
