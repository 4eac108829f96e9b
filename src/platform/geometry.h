// Rectangles and colours shared by the drawing layer and the controls.
#pragma once
#include <algorithm>
#include <cstdint>

namespace kv {

// 0x00RRGGBB.
using Color = uint32_t;
// Masking keeps each component in its own byte: 256 becomes 0 and does not spill into the next
// channel.
constexpr Color Rgb(int r, int g, int b) {
  return (Color(r & 255) << 16) | (Color(g & 255) << 8) | Color(b & 255);
}
// The colour table stores 0x00BBGGRR.
constexpr Color ColorFromTable(uint32_t bgr) {
  // Red is the low byte of the input, so 0x000080FF is read as r=255, g=128, b=0 and returned as
  // 0x00FF8000.
  return Rgb(int(bgr & 255), int((bgr >> 8) & 255), int((bgr >> 16) & 255));
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  // The right and bottom edges lie outside, so two rectangles that touch do not share a point.
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  Rect Offset(int dx, int dy) const { return {x + dx, y + dy, w, h}; }
  Rect Inset(int l, int t, int r, int b) const { return {x + l, y + t, w - l - r, h - t - b}; }
  Rect Intersect(const Rect& o) const {
    int l = std::max(x, o.x), t = std::max(y, o.y);
    int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Without the clamp, rectangles that do not overlap would get a negative size.
    return {l, t, std::max(0, r - l), std::max(0, b - t)};
  }
  Rect Union(const Rect& o) const {
    // An empty operand must not stretch the result towards its position.
    if (empty()) return o;
    if (o.empty()) return *this;
    int l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
  bool operator==(const Rect&) const = default;
};

// Builds a rectangle from edges, swapping reversed edges.
inline Rect RectFromEdges(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return {l, t, r - l, b - t};
}

}  // namespace kv
