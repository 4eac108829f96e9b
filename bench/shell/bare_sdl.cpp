// The yardstick for the launcher's start-up: a bare SDL2 + SDL2_ttf program
// that opens one 640x480 window, draws one line of text and presents it.
// Usage: bench_bare_sdl STAMP_FILE [--stay]. At its first present it writes
// the monotonic clock (nanoseconds) to STAMP_FILE and ends; with --stay it
// goes on showing its window (at most a minute) until it is ended, for the
// memory benchmark.
#include <SDL.h>
#include <SDL_ttf.h>
#include <time.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool stay = argc == 3 && std::strcmp(argv[2], "--stay") == 0;
  if ((argc != 2 && !stay) || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: bench_bare_sdl STAMP_FILE [--stay]\n");
    return 2;
  }
  // A plain window surface, as the launcher uses: without the hint SDL first
  // probes for an OpenGL driver, which alone costs more than the whole program.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "bench_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  const char* fonts[] = {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"};
  TTF_Font* font = nullptr;
  for (const char* f : fonts)
    if ((font = TTF_OpenFont(f, 16)) != nullptr) break;
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_SHOWN);
  if (!font || !w) {
    std::fprintf(stderr, "bench_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* screen = SDL_GetWindowSurface(w);
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_Surface* text = TTF_RenderText_Blended(font, "Outpost Legion", SDL_Color{242, 172, 23, 255});
  SDL_Rect at{240, 230, 0, 0};
  if (text) SDL_BlitSurface(text, nullptr, screen, &at);
  SDL_UpdateWindowSurface(w);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%llu\n", (unsigned long long)ts.tv_sec * 1000000000ULL + (unsigned long long)ts.tv_nsec);
  std::fclose(out);
  // As a window stays on a desktop: its events read, nothing drawn again.
  for (Uint32 start = SDL_GetTicks(); stay && SDL_GetTicks() - start < 60000;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) break;
  }
  return 0;
}
