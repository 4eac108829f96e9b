#include "platform/canvas.h"

#include <SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/font.h"

namespace kv {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Compared with a byte count, not a pixel count: 512 x 512 pixels of 4 bytes reach it exactly.
constexpr size_t kLargePixels = size_t(1) << 20;

// Zeroed pixel memory. A megabyte or more (the menu's background, the button
// strip, the screen) is mapped on a 2 MB boundary, and its whole 2 MB pages
// are asked for as large pages where the system offers them: touching fresh
// memory page by page costs more than all the drawing done with it, and a
// large page takes one fault instead of five hundred. The part after the
// last whole large page stays in small pages: rounded up to a large page, a
// 640 x 480 canvas would hold 2 MB resident for its 1.2 MB. A sparse
// picture, filled a part at a time, is mapped from 256 kB on and kept in
// small pages: its parts never drawn hold nothing, and a large page would
// make its first row hold 2 MB.
void* AllocatePixels(size_t bytes, bool sparse, size_t* mapped) {
  *mapped = 0;
  if (bytes >= kLargePixels || (sparse && bytes >= kHugePage / 8)) {
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t large = bytes / kHugePage * kHugePage;
    // Mapped one page too long, then trimmed to start on a page boundary.
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
      const size_t head = start - reinterpret_cast<uintptr_t>(raw);
      if (head) ::munmap(raw, head);
      if (kHugePage - head) ::munmap(reinterpret_cast<void*>(start + length), kHugePage - head);
      if (sparse) ::madvise(reinterpret_cast<void*>(start), length, MADV_NOHUGEPAGE);
      else if (large) ::madvise(reinterpret_cast<void*>(start), large, MADV_HUGEPAGE);
      *mapped = length;
      return reinterpret_cast<void*>(start);
    }
  }
  return SDL_calloc(1, bytes);
}

void FreePixels(void* pixels, size_t mapped) {
  if (!pixels) return;
  // munmap needs the rounded length from AllocatePixels, not the byte count first asked for.
  if (mapped) ::munmap(pixels, mapped);
  else SDL_free(pixels);
}

}  // namespace

Canvas::Canvas(int width, int height, Pages pages) {
  if (width <= 0 || height <= 0 || width > (INT32_MAX / 4) / height) return;
  const size_t pitch = size_t(width) * 4;
  pixels_ = AllocatePixels(pitch * size_t(height), pages == Pages::kSparse, &mapped_);
  if (!pixels_) return;
  surface_ = SDL_CreateRGBSurfaceWithFormatFrom(pixels_, width, height, 32, int(pitch), SDL_PIXELFORMAT_XRGB8888);
  if (!surface_) {
    Release();
    return;
  }
  width_ = width;
  height_ = height;
}

// The surface goes before the memory it points into. Resetting the fields makes a second call
// harmless, which the destructor relies on after a failed constructor.
void Canvas::Release() {
  if (surface_) SDL_FreeSurface(surface_);
  FreePixels(pixels_, mapped_);
  surface_ = nullptr;
  pixels_ = nullptr;
  mapped_ = 0;
  width_ = height_ = 0;
}

Canvas::~Canvas() { Release(); }

Canvas::Canvas(Canvas&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)),
      pixels_(std::exchange(o.pixels_, nullptr)),
      mapped_(std::exchange(o.mapped_, 0)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)) {}

Canvas& Canvas::operator=(Canvas&& o) noexcept {
  // Without this test a self-assignment would release the very surface it is about to take over.
  if (this != &o) {
    Release();
    surface_ = std::exchange(o.surface_, nullptr);
    pixels_ = std::exchange(o.pixels_, nullptr);
    mapped_ = std::exchange(o.mapped_, 0);
    width_ = std::exchange(o.width_, 0);
    height_ = std::exchange(o.height_, 0);
  }
  return *this;
}

// Requires a valid canvas and y from 0 to height - 1.
uint32_t* Canvas::Row(int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface_->pixels) + size_t(y) * surface_->pitch);
}
const uint32_t* Canvas::Row(int y) const {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface_->pixels) + size_t(y) * surface_->pitch);
}

Color Canvas::Pixel(int x, int y) const {
  if (!bounds().Contains(x, y)) return 0;
  return Row(y)[x] & 0xFFFFFF;
}

void Canvas::SetPixel(int x, int y, Color c) {
  if (bounds().Contains(x, y)) Row(y)[x] = c;
}

void Canvas::EnsureSize(int width, int height) {
  // Growing replaces the canvas, so its picture is lost and earlier Row pointers go stale. Neither
  // side shrinks: 800 x 600 asked for 640 x 700 becomes 800 x 700.
  if (width <= width_ && height <= height_) return;
  *this = Canvas(std::max(width, width_), std::max(height, height_));
}

Color BlendPixel(Color d, Color s, BlendMode mode) {
  switch (mode) {
    case BlendMode::kCopy: return s;
    case BlendMode::kOr: return (d | s) & 0xFFFFFF;
    case BlendMode::kLighten:
    case BlendMode::kDisabled: {
      Color out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        unsigned dc = (d >> shift) & 255, sc = (s >> shift) & 255;
        // For kDisabled, source 200 over 100 gives 50, and source 80 over 100 keeps 100. Equal
        // values take the quarter.
        unsigned v = mode == BlendMode::kLighten ? std::max(dc, sc) : (sc < dc ? dc : sc / 4);
        out |= Color(v) << shift;
      }
      return out;
    }
  }
  return s;
}

void Canvas::Fill(const Rect& r, Color c) {
  if (!valid()) return;
  Rect a = r.Intersect(bounds());
  for (int y = a.y; y < a.bottom(); ++y) std::fill_n(Row(y) + a.x, a.w, c);
}

void Canvas::Draw(const Canvas& src, const Rect& src_rect, int dx, int dy, BlendMode mode) {
  if (!valid() || !src.valid()) return;
  Rect s = src_rect.Intersect(src.bounds());
  // The target moves by whatever was clipped off the source's left and top: a src_rect.x of -5
  // shifts dx by 5.
  dx += s.x - src_rect.x;
  dy += s.y - src_rect.y;
  Rect d = Rect{dx, dy, s.w, s.h}.Intersect(bounds());
  if (d.empty()) return;
  // Pixels cut off at the destination are skipped in the source as well: with dx = -10, sx starts
  // 10 further right.
  int sx = s.x + (d.x - dx), sy = s.y + (d.y - dy);
  for (int y = 0; y < d.h; ++y) {
    const uint32_t* in = src.Row(sy + y) + sx;
    uint32_t* out = Row(d.y + y) + d.x;
    if (mode == BlendMode::kCopy) {
      std::copy_n(in, d.w, out);
    } else {
      for (int x = 0; x < d.w; ++x) out[x] = BlendPixel(out[x], in[x], mode);
    }
  }
}

void Canvas::Stretch(const Canvas& src, const Rect& src_rect, const Rect& dst, BlendMode mode) {
  if (!valid() || !src.valid() || dst.empty() || src_rect.empty()) return;
  if (dst.w == src_rect.w && dst.h == src_rect.h) return Draw(src, src_rect, dst.x, dst.y, mode);
  Rect clip = dst.Intersect(bounds());
  for (int y = clip.y; y < clip.bottom(); ++y) {
    // Offsets count from dst, not from the clipped area, so clipping does not change the scale.
    // Shrinking 300 rows to 100 reads rows 0, 3, 6 and so on.
    int sy = src_rect.y + int((long long)(y - dst.y) * src_rect.h / dst.h);
    if (sy < 0 || sy >= src.height()) continue;
    const uint32_t* in = src.Row(sy);
    uint32_t* out = Row(y);
    for (int x = clip.x; x < clip.right(); ++x) {
      int sx = src_rect.x + int((long long)(x - dst.x) * src_rect.w / dst.w);
      if (sx < 0 || sx >= src.width()) continue;
      out[x] = BlendPixel(out[x], in[sx], mode);
    }
  }
}

void Canvas::StretchSmooth(const Canvas& src, const Rect& dst) {
  if (!valid() || !src.valid() || dst.empty() || dst.Intersect(bounds()) != dst) return;
  SDL_Rect d{dst.x, dst.y, dst.w, dst.h};
  if (SDL_SoftStretchLinear(src.surface_, nullptr, surface_, &d) != 0)
    Stretch(src, src.bounds(), dst);
}

void Canvas::Frame(const Rect& r, Color c, int t) {
  Fill({r.x, r.y, r.w, t}, c);
  Fill({r.x, r.bottom() - t, r.w, t}, c);
  Fill({r.x, r.y, t, r.h}, c);
  Fill({r.right() - t, r.y, t, r.h}, c);
}

void Canvas::HLine(int x0, int x1, int y, Color c, int width) {
  // Both ends are drawn: x0 = 2 and x1 = 5 cover four pixels. A width of 3 at y = 10 covers rows 9
  // to 11.
  if (x1 < x0) std::swap(x0, x1);
  Fill({x0, y - width / 2, x1 - x0 + 1, width}, c);
}

void Canvas::VLine(int x, int y0, int y1, Color c, int width) {
  if (y1 < y0) std::swap(y0, y1);
  Fill({x - width / 2, y0, width, y1 - y0 + 1}, c);
}

int Canvas::DrawText(const Font& font, std::string_view text, const Rect& r, Color c, unsigned flags) {
  if (!valid()) return 0;
  return font.Draw(*this, text, r, c, flags);
}

}  // namespace kv
