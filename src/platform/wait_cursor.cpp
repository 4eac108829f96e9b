/*
 * Counts nested waits and switches SDL's cursor by that count, which is kept even while video is
 * not up and never stays below zero.
 */
#include "platform/wait_cursor.h"

#include <SDL.h>

namespace kv {

namespace {
int g_depth = 0;
SDL_Cursor* g_wait = nullptr;
}  // namespace

void SetWaitCursor(bool on) {
  g_depth += on ? 1 : -1;
  if (g_depth < 0) g_depth = 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (g_depth > 0) {
    if (!g_wait) g_wait = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    if (g_wait) SDL_SetCursor(g_wait);
  } else if (SDL_Cursor* arrow = SDL_GetDefaultCursor()) {
    SDL_SetCursor(arrow);
  }
}

}  // namespace kv
