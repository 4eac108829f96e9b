// The software engine: draws into the launcher's 16-bit frame buffer through
// the services table and lets the launcher present it.
#include <SDL.h>

#include "../common/draw.h"

namespace kv::eng {

namespace {

// Draws straight into memory lent by the launcher, holding the buffer only between LockBuffer and
// UnlockBuffer within one Draw.
class SoftwareRenderer : public Renderer {
 public:
  ~SoftwareRenderer() override { CloseFont(); }
  const char* name() const override { return "software"; }

  void Draw(const Screen& screen, EngineServices* services) override {
    if (!services || !services->LockBuffer || !services->CopyVideoDescription) return;
    VideoDescription video;
    services->CopyVideoDescription(&video);
    intptr_t buffer = services->LockBuffer();
    const int w = int(video.word[kVidWidth].num), h = int(video.word[kVidHeight].num);
    const int pitch = int(video.word[kVidPitch].num);
    // A 16-bit pixel takes two bytes, so a width of 640 needs a pitch of at least 1280; a smaller
    // one would make rows overlap.
    if (buffer > 3 && w > 0 && h > 0 && pitch >= w * 2) {
      // The surface wraps the buffer without copying, and freeing it leaves the pixels in place.
      SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(reinterpret_cast<void*>(buffer), w, h, 16, pitch,
                                                               SDL_PIXELFORMAT_RGB565);
      DrawScreen(target, screen);
      SDL_FreeSurface(target);
    }
    // Unlocks even when nothing was drawn, to pair with the LockBuffer call above.
    if (services->UnlockBuffer) services->UnlockBuffer();
    if (services->PresentFrame) services->PresentFrame();
  }
};

}  // namespace

Renderer* CreateRenderer() { return new SoftwareRenderer; }

}  // namespace kv::eng
