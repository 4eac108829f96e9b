#include "draw.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "base/utf8.h"

namespace kv::eng {

namespace {

TTF_Font* g_font = nullptr;
TTF_Font* g_small = nullptr;
bool g_tried = false;
bool g_ttf_held = false;  // the font library is shared with the launcher: init and quit in pairs

TTF_Font* Font() {
  if (g_font || g_tried) return g_font;
  // Set before trying, so a machine without these fonts is not searched again for every piece of
  // text; CloseFont allows a new try.
  g_tried = true;
  if (TTF_Init() != 0) return nullptr;
  g_ttf_held = true;
  static const char* kFaces[] = {"/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
  for (const char* face : kFaces)
    if ((g_font = TTF_OpenFont(face, 16)) != nullptr) break;
  static const char* kMono[] = {"/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};
  for (const char* face : kMono)
    if ((g_small = TTF_OpenFont(face, 13)) != nullptr) break;
  // From here g_small is set whenever g_font is, which DrawConsole needs for its line height.
  if (!g_small) g_small = g_font;
  return g_font;
}

// Draws text; with `wrap` above 0 the text is broken into lines that fit.
// Returns the height drawn.
int Text(SDL_Surface* target, const std::string& text, int x, int y, SDL_Color colour, int wrap = 0,
         bool small = false) {
  if (text.empty() || !Font()) return 0;
  TTF_Font* font = small ? g_small : g_font;
  SDL_Surface* s = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, Uint32(wrap))
                            : TTF_RenderUTF8_Blended(font, text.c_str(), colour);
  if (!s) return 0;
  SDL_Rect to{x, y, s->w, s->h};
  SDL_BlitSurface(s, nullptr, target, &to);
  int h = s->h;
  SDL_FreeSurface(s);
  return h;
}

// Wrapped text whose last line ends just above `bottom`.
void TextAbove(SDL_Surface* target, const std::string& text, int x, int bottom, SDL_Color colour, int wrap) {
  if (text.empty() || !Font()) return;
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(g_font, text.c_str(), colour, Uint32(std::max(wrap, 1)));
  if (!s) return;
  SDL_Rect to{x, bottom - s->h, s->w, s->h};
  SDL_BlitSurface(s, nullptr, target, &to);
  SDL_FreeSurface(s);
}

int TextWidth(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  return TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 ? w : 0;
}

// Outside text cut, by whole characters, to what fits in `width` pixels
// with "..." after it, so a name never runs into the next column.
std::string Fitted(TTF_Font* font, const std::string& text, int width) {
  if (TextWidth(font, text) <= width) return text;
  std::string cut = text;
  while (!cut.empty()) {
    cut.resize(Utf8Fit(cut, cut.size() - 1));
    if (TextWidth(font, cut + "...") <= width) return cut + "...";
  }
  return {};
}

// The scoreboard: an opaque panel over the middle of the picture with rank,
// name, score and time columns; the player's own row stands out.
void DrawScoreboard(SDL_Surface* target, const Scoreboard& board) {
  if (!Font()) return;
  TTF_Font* font = g_small;
  const int w = target->w, h = target->h;
  const int skip = TTF_FontLineSkip(font);
  const int digit = std::max(TextWidth(font, "0"), 1);
  SDL_Rect panel{w / 10, 92, w - 2 * (w / 10), 0};
  const int lines = int(board.rows.size()) + (board.more ? 1 : 0) + (board.note.empty() ? 0 : 1);
  panel.h = std::min(h - 40 - panel.y, 8 + TTF_FontLineSkip(g_font) + skip + lines * skip + 10);
  SDL_FillRect(target, &panel, SDL_MapRGB(target->format, 12, 14, 30));
  SDL_Rect edge{panel.x, panel.y, panel.w, 2};
  SDL_FillRect(target, &edge, SDL_MapRGB(target->format, 255, 180, 53));
  SDL_SetClipRect(target, &panel);
  const SDL_Color white{235, 235, 235, 255}, grey{150, 150, 165, 255}, amber{255, 180, 53, 255};
  const int left = panel.x + 10, right = panel.x + panel.w - 10;
  // Columns from the right: time (h:mm:ss), score, the own row's tag.
  const int time_x = right - 9 * digit, score_x = time_x - 8 * digit, tag_x = score_x - 7 * digit;
  const int name_x = left + 4 * digit, name_w = tag_x - name_x - digit;
  int y = panel.y + 8;
  y += Text(target, Fitted(g_font, board.heading, panel.w - 20), left, y, amber);
  Text(target, "Name", name_x, y, grey, 0, true);
  Text(target, "Score", score_x, y, grey, 0, true);
  Text(target, "Time", time_x, y, grey, 0, true);
  y += skip;
  for (const ScoreRow& r : board.rows) {
    if (y + skip > panel.y + panel.h) break;
    const SDL_Color colour = r.own ? amber : white;
    if (r.own) {
      SDL_Rect band{panel.x + 4, y, panel.w - 8, skip};
      SDL_FillRect(target, &band, SDL_MapRGB(target->format, 48, 40, 20));
      Text(target, "you", tag_x, y, colour, 0, true);
    }
    Text(target, std::to_string(r.rank) + ".", left, y, colour, 0, true);
    if (name_w > 0) Text(target, Fitted(font, r.name, name_w), name_x, y, colour, 0, true);
    Text(target, std::to_string(r.frags), score_x, y, colour, 0, true);
    Text(target, PlayTime(r.seconds), time_x, y, colour, 0, true);
    y += skip;
  }
  if (board.more && y + skip <= panel.y + panel.h) {
    Text(target, "... and " + std::to_string(board.more) + " more", name_x, y, grey, 0, true);
    y += skip;
  }
  if (!board.note.empty()) Text(target, Fitted(font, board.note, panel.w - 20), left, y, white, 0, true);
  SDL_SetClipRect(target, nullptr);
}

// The console: a dark panel over the picture (all of it when nothing else
// is shown), its newest lines at the bottom above the line being typed.
void DrawConsole(SDL_Surface* target, const Screen& screen) {
  if (!Font()) return;
  const int w = target->w;
  // Over a game or the loading screen it keeps to the top, above the
  // loading screen's lines.
  const int h = screen.kind == Screen::kIdle ? target->h : target->h * 2 / 5;
  SDL_Surface* shade = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (shade) {
    SDL_FillRect(shade, nullptr, SDL_MapRGBA(shade->format, 8, 10, 24, 225));
    SDL_SetSurfaceBlendMode(shade, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(shade, nullptr, target, nullptr);
    SDL_FreeSurface(shade);
  }
  SDL_Rect edge{0, h - 2, w, 2};
  SDL_FillRect(target, &edge, SDL_MapRGB(target->format, 255, 180, 53));
  const SDL_Color text{220, 220, 220, 255}, amber{255, 180, 53, 255};
  const int skip = TTF_FontLineSkip(g_small);
  int y = h - 6 - skip;
  // Blinks by frame count: blank for frames 0 to 15, an underscore for 16 to 31, and so on.
  const std::string cursor = (screen.frame / 16) % 2 ? "_" : " ";
  Text(target, "]" + screen.input + cursor, 6, y, amber, 0, true);
  // Walks back from the newest line and stops when another row would start at or above the top
  // edge.
  for (size_t i = screen.console_lines.size(); i-- > 0 && y > skip;) {
    y -= skip;
    Text(target, screen.console_lines[i].empty() ? " " : screen.console_lines[i], 6, y, text, 0, true);
  }
}

}  // namespace

void CloseFont() {
  // g_small may be the same font as g_font and must then be closed once only. Both go before
  // TTF_Quit, which ends the library they belong to.
  if (g_small && g_small != g_font) TTF_CloseFont(g_small);
  g_small = nullptr;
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
      if (!screen.notice.empty()) {
        Text(target, screen.notice, 16, h / 3, white, w - 32);
        Text(target, "Press ~ for the console, Escape for the menu.", 16, h - 40, amber);
      }
      break;
    case Screen::kLoading: {
      SDL_FillRect(target, nullptr, SDL_MapRGB(f, 0, 0, 0));
      SDL_Rect bar{w / 8, h * 3 / 4, w * 3 / 4, 12};
      SDL_FillRect(target, &bar, SDL_MapRGB(f, 60, 60, 60));
      bar.w = int(screen.frame % 64) * (w * 3 / 4) / 64;
      SDL_FillRect(target, &bar, SDL_MapRGB(f, 255, 180, 53));
      int y = h / 2;
      for (int i = 0; i < 3; ++i) y += Text(target, screen.lines[i], w / 8, y, i == 0 ? amber : white, w * 3 / 4) + 4;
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
      Text(target, screen.lines[0], 16, 40, white);
      Text(target, screen.lines[1], 16, 64, white);
      // The keys: a second line on a narrow screen rather than cut off.
      TextAbove(target, screen.lines[2], 16, h - 12, amber, w - 32);
      if (screen.scores) DrawScoreboard(target, screen.board);
      break;
    }
  }
  if (screen.console) DrawConsole(target, screen);
}

}  // namespace kv::eng
