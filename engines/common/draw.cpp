#include "draw.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace kv::eng {

namespace {

TTF_Font* g_font = nullptr;
bool g_tried = false;
bool g_ttf_held = false;  // the font library is shared with the launcher: init and quit in pairs

TTF_Font* Font() {
  if (g_font || g_tried) return g_font;
  g_tried = true;
  if (TTF_Init() != 0) return nullptr;
  g_ttf_held = true;
  static const char* kFaces[] = {"/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
  for (const char* face : kFaces)
    if ((g_font = TTF_OpenFont(face, 16)) != nullptr) break;
  return g_font;
}

void Text(SDL_Surface* target, const std::string& text, int x, int y, SDL_Color colour) {
  if (text.empty() || !Font()) return;
  SDL_Surface* s = TTF_RenderUTF8_Blended(g_font, text.c_str(), colour);
  if (!s) return;
  SDL_Rect to{x, y, s->w, s->h};
  SDL_BlitSurface(s, nullptr, target, &to);
  SDL_FreeSurface(s);
}

}  // namespace

void CloseFont() {
  if (g_font) TTF_CloseFont(g_font);
  g_font = nullptr;
  g_tried = false;
  if (g_ttf_held) TTF_Quit();
  g_ttf_held = false;
}

void DrawScreen(SDL_Surface* target, const Screen& screen) {
  if (!target) return;
  const SDL_PixelFormat* f = target->format;
  const int w = target->w, h = target->h;
  const SDL_Color amber{255, 180, 53, 255}, white{255, 255, 255, 255};
  switch (screen.kind) {
    case Screen::kIdle:
      SDL_FillRect(target, nullptr, SDL_MapRGB(f, 16, 16, 40));
      Text(target, "Korvane", 16, 16, amber);
      break;
    case Screen::kLoading: {
      SDL_FillRect(target, nullptr, SDL_MapRGB(f, 0, 0, 0));
      SDL_Rect bar{w / 8, h * 3 / 4, w * 3 / 4, 12};
      SDL_FillRect(target, &bar, SDL_MapRGB(f, 60, 60, 60));
      bar.w = int(screen.frame % 64) * (w * 3 / 4) / 64;
      SDL_FillRect(target, &bar, SDL_MapRGB(f, 255, 180, 53));
      for (int i = 0; i < 3; ++i) Text(target, screen.lines[i], w / 8, h / 3 + i * 24, i == 0 ? amber : white);
      break;
    }
    case Screen::kGame: {
      // A moving gradient stands in for the world.
      for (int band = 0; band < 16; ++band) {
        SDL_Rect r{0, band * h / 16, w, h / 16 + 1};
        int shade = (band * 16 + int(screen.frame)) % 256;
        SDL_FillRect(target, &r, SDL_MapRGB(f, Uint8(shade / 2), Uint8(shade), Uint8(255 - shade)));
      }
      Text(target, screen.title, 16, 16, white);
      break;
    }
  }
}

}  // namespace kv::eng
