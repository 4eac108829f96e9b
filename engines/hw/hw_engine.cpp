// The hardware engine: draws through an SDL renderer on the engine window.
#include <SDL.h>

#include "../common/draw.h"

namespace kv::eng {

namespace {

// Renders each frame in memory and copies it to the window through a texture. HardwareInit must
// succeed before Draw does anything, and the renderer and texture belong to this object until
// HardwareShutdown.
class HardwareRenderer : public Renderer {
 public:
  ~HardwareRenderer() override {
    HardwareShutdown();
    CloseFont();
  }
  const char* name() const override { return "hardware"; }

  int HardwareInit(SDL_Window* window, intptr_t* word1, intptr_t* word2) override {
    // Releases what an earlier call created, so repeated calls do not leak a renderer.
    HardwareShutdown();
    if (!window) return 0;
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // Falls back to SDL's software renderer when no accelerated one can be created.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return 0;
    if (word1) *word1 = reinterpret_cast<intptr_t>(renderer_);
    if (word2) *word2 = 0;
    return 1;
  }

  void HardwareShutdown() override {
    // The texture goes first: destroying a renderer also frees its textures, so the other order
    // would free it twice.
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }

  void HardwarePresent() override {
    if (renderer_) SDL_RenderPresent(renderer_);
  }

  void Draw(const Screen& screen, EngineServices* services) override {
    if (!renderer_) return;
    int w = 0, h = 0;
    // The canvas takes the current output size, so a resized window is followed on the next frame.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!canvas) return;
    DrawScreen(canvas, screen);
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTextureFromSurface(renderer_, canvas);
    SDL_FreeSurface(canvas);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    if (services && services->PresentFrame) services->PresentFrame();
  }

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

}  // namespace

Renderer* CreateRenderer() { return new HardwareRenderer; }

}  // namespace kv::eng
