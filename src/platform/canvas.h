// A software drawing surface (32-bit XRGB) over an SDL surface: the
// launcher's device context and memory bitmap in one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/geometry.h"

struct SDL_Surface;

namespace kv {

class Font;

// How source pixels meet the destination.
enum class BlendMode {
  kCopy,
  kOr,        // bitwise OR of the pixels
  kLighten,   // per channel, the brighter of the two
  kDisabled,  // per channel: destination where the source is darker, else a quarter of the source
};

// Text layout flags.
enum TextFlags : unsigned {
  kTextLeft = 0,
  kTextCenter = 1,
  kTextRight = 2,
  kTextVCenter = 4,
  kTextWordWrap = 8,
  kTextEllipsis = 16,
};

class Canvas {
 public:
  // How the pixel memory is taken: kSparse for a picture filled a part at
  // a time, whose parts never drawn hold no memory (small pages only).
  enum class Pages { kAny, kSparse };
  Canvas() = default;
  Canvas(int width, int height, Pages pages = Pages::kAny);
  ~Canvas();
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Pixels start black.
  bool valid() const { return surface_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }
  SDL_Surface* surface() const { return surface_; }

  uint32_t* Row(int y);
  const uint32_t* Row(int y) const;
  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);

  // Grows the canvas when it is smaller than the size asked for; keeps it otherwise.
  void EnsureSize(int width, int height);

  void Fill(const Rect& r, Color c);
  void Fill(Color c) { Fill(bounds(), c); }
  // Copies src_rect of src to (dx, dy), clipped on both sides.
  void Draw(const Canvas& src, const Rect& src_rect, int dx, int dy, BlendMode mode = BlendMode::kCopy);
  void Stretch(const Canvas& src, const Rect& src_rect, const Rect& dst, BlendMode mode = BlendMode::kCopy);
  // The whole of src scaled smoothly into dst (which must lie inside this canvas).
  void StretchSmooth(const Canvas& src, const Rect& dst);
  // Rectangle outline `thickness` pixels wide, inside r.
  void Frame(const Rect& r, Color c, int thickness = 1);
  // Axis-aligned line centred on the given coordinates with a pen `width` wide.
  void HLine(int x0, int x1, int y, Color c, int width = 1);
  void VLine(int x, int y0, int y1, Color c, int width = 1);

  // Draws text clipped to r. Returns the height used.
  int DrawText(const Font& font, std::string_view text, const Rect& r, Color c, unsigned flags = kTextLeft);

 private:
  void Release();

  SDL_Surface* surface_ = nullptr;
  void* pixels_ = nullptr;  // owned: from the C heap, or mapped when mapped_ > 0
  size_t mapped_ = 0;
  int width_ = 0, height_ = 0;
};

// Per-channel combination used by BlendMode.
Color BlendPixel(Color dst, Color src, BlendMode mode);

}  // namespace kv
