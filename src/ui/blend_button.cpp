/*
 * Paints a push button off-screen and blends it over its background, with a glow that fades by the
 * clock. The glow rests on timer 1 and last_hover_: hovering or gaining focus stamps the time and
 * starts the timer, ticks renew the stamp while the cursor is inside, and painting derives the
 * level from the stamp's age. Paint has PaintFace draw strip picture, caption and brackets into a
 * work picture, then merges that with the background. Mouse capture spans a press, and the command
 * is sent on release.
 */
#include "ui/blend_button.h"

#include <algorithm>
#include <cmath>

#include "platform/font.h"
#include "platform/timers.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {
// Working pictures of every blend button, kept between paints (they only
// grow): buttons are painted one at a time on the interface thread, so one
// set serves them all instead of a set held by each.
struct PaintBuffers {
  Canvas back, face, glow;
};
PaintBuffers& Buffers() {
  static PaintBuffers buffers;
  return buffers;
}
// A larger button (a click area over a picture) paints through pictures of
// its own, for that paint only, so the shared ones stay button-sized.
constexpr long long kSharedPixels = 256 * 64;
// The returned picture may be larger than asked for, so callers pass their own area instead of its
// bounds. A 300 x 50 button (15000 pixels) shares, while 300 x 60 (18000) passes the limit of
// 16384 and uses own, which must outlive the reference.
Canvas& WorkCanvas(Canvas& shared, Canvas& own, int width, int height) {
  Canvas& c = (long long)width * height <= kSharedPixels ? shared : own;
  c.EnsureSize(width, height);
  return c;
}
}  // namespace

CODBlendBtn::CODBlendBtn(CDialog* parent, int id, const Rect& rect, std::string caption) : Control(parent, id, rect) {
  SetText(std::move(caption));
  // Named with its class because a virtual call made here would not reach a derived override
  // anyway; a derived button wanting other fonts sets them itself.
  CODBlendBtn::SetFont(11, kWeightNormal);
}

CODBlendBtn::~CODBlendBtn() = default;

void CODBlendBtn::SetStripImage(int cell_width, int cell_height, int index, SkinBitmap strip) {
  image_ = std::move(strip);
  cell_w_ = cell_width;
  cell_h_ = cell_height;
  index_ = index;
  // Each button owns three stacked cells: index 2 with cells 26 high starts at row 156 and needs
  // 78 rows.
  MainButtonStrip().NeedRows(image_, 3 * index * cell_height, 3 * cell_height);
  Invalidate();
}

void CODBlendBtn::SetOwnBitmap(std::string_view name) {
  image_ = LoadSkinBitmap(name);
  // A picture that did not load leaves the cell size at zero, and the button paints as one without
  // an image.
  cell_w_ = image_ ? image_->width() : 0;
  cell_h_ = image_ ? image_->height() / 3 : 0;
  index_ = 0;
  Invalidate();
}

void CODBlendBtn::SetFont(int size, int weight) {
  font_ = Font::Get("Arial", size, weight);
  bold_ = Font::Get("Arial", size, std::min(weight + 200, kWeightHeavy));
  Invalidate();
}

void CODBlendBtn::SetTextColors(Color normal, Color focused, Color hover) {
  text_normal_ = normal;
  text_focused_ = focused;
  text_hover_ = hover;
  Invalidate();
}

void CODBlendBtn::SetFrameColors(Color pressed, Color normal) {
  frame_pressed_ = pressed;
  frame_normal_ = normal;
  Invalidate();
}

void CODBlendBtn::SetFrame(bool on) {
  frame_ = on;
  Invalidate();
}

void CODBlendBtn::SetBackgroundBrush(std::optional<Color> brush) {
  brush_ = brush;
  Invalidate();
}

int CODBlendBtn::GlowLevel(double now) const {
  if (!enabled() || !Timers().Running(this, 1)) return -1;
  double elapsed = now - last_hover_;
  if (elapsed < delay_) return 0;
  if (fade_ <= delay_) return 31;
  return std::clamp(int(std::lround(32.0 * (elapsed - delay_) / (fade_ - delay_))), 0, 31);
}

void CODBlendBtn::StartGlow() {
  last_hover_ = UiClock();
  if (!Timers().Running(this, 1)) Timers().Set(this, 1, 50, [this](int) { GlowTick(); });
  Invalidate();
}

void CODBlendBtn::GlowTick() {
  double now = UiClock();
  if (CursorInside()) last_hover_ = now;
  // Killed before the level is taken: the level then becomes -1, differs from the last one ticked,
  // and so brings the final repaint without glow.
  if (now - last_hover_ >= fade_) Timers().Kill(this, 1);
  // A button held at full glow under the cursor looks the same each tick.
  const int level = GlowLevel(now);
  if (level == ticked_level_) return;
  ticked_level_ = level;
  Invalidate();
}

Color CODBlendBtn::CaptionColor() const {
  if (!enabled()) return text_normal_;
  int level = GlowLevel(UiClock());
  if (level >= 0) {
    Color out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      // Level 0 gives the hover colour and 31 the normal one. At level 16 a channel going from 255
      // to 192 stands at 255 - 32 = 223.
      int h = (text_hover_ >> sh) & 255, n = (text_normal_ >> sh) & 255;
      out |= Color(h + (n - h) * level / 31) << sh;
    }
    return out;
  }
  return HasFocus() ? text_focused_ : text_normal_;
}

void CODBlendBtn::DrawCell(Canvas& dc, int k, const Rect& r, BlendMode mode) const {
  Rect cell = Rect{0, (3 * index_ + k) * cell_h_, cell_w_, cell_h_}.Intersect(image_->bounds());
  if (cell.empty()) return;
  if (r.w == cell.w) {
    dc.Draw(*image_, cell, r.x, r.y, mode);
    return;
  }
  // A button wider or narrower than its cell keeps the cell's ends and
  // stretches the middle, so its frame stays a frame.
  int edge = std::min(cell.w / 4, std::max(0, r.w / 2));
  int mid = std::max(0, r.w - 2 * edge);
  dc.Draw(*image_, {cell.x, cell.y, edge, cell.h}, r.x, r.y, mode);
  dc.Stretch(*image_, {cell.x + edge, cell.y, cell.w - 2 * edge, cell.h}, {r.x + edge, r.y, mid, cell.h}, mode);
  dc.Draw(*image_, {cell.right() - edge, cell.y, edge, cell.h}, r.x + edge + mid, r.y, mode);
}

void CODBlendBtn::PaintStripImage(Canvas& dc, const Rect& r, bool pressed) {
  if (!image_ || cell_w_ <= 0 || cell_h_ <= 0) return;
  Rect area{r.x, r.y, r.w, std::min(r.h, cell_h_)};
  if (latched_) {
    for (int k = 0; k < 3; ++k) DrawCell(dc, k, area, BlendMode::kOr);
    return;
  }
  if (pressed) {
    DrawCell(dc, pressed_cell1_ ? 1 : 2, area, BlendMode::kCopy);
    return;
  }
  DrawCell(dc, 0, area, BlendMode::kCopy);
  int level = GlowLevel(UiClock());
  if (level < 0) return;
  Canvas own;
  Canvas& glow = WorkCanvas(Buffers().glow, own, area.w, area.h);
  if (!glow.valid()) return;
  // The shared picture still holds an earlier button's pixels, and a cell cut short by the strip's
  // end would let them through; black adds no glow.
  glow.Fill({0, 0, area.w, area.h}, 0);
  DrawCell(glow, 1, {0, 0, area.w, area.h}, BlendMode::kCopy);
  // The loop below writes pixels directly, so it has to stay inside dc by itself.
  Rect clip = area.Intersect(dc.bounds());
  for (int y = clip.y; y < clip.bottom(); ++y) {
    const uint32_t* g = glow.Row(y - area.y) + (clip.x - area.x);
    uint32_t* out = dc.Row(y) + clip.x;
    for (int x = 0; x < clip.w; ++x) {
      Color c = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        unsigned gv = (g[x] >> sh) & 255, nv = (out[x] >> sh) & 255;
        // Adds the glow cell, weakened by the level, to what is already drawn: 128 over 100 at
        // level 15 gives (128 * 16 + 100 * 32) / 32 = 164. At level 31 nothing is added, and sums
        // above 255 are capped.
        c |= Color(std::min(255u, (gv * unsigned(31 - level) + nv * 32) / 32)) << sh;
      }
      out[x] = c;
    }
  }
}

void CODBlendBtn::PaintFace(Canvas& dc, const Rect& r, bool focused, bool pressed, bool force_pressed) {
  (void)focused;
  bool down = pressed || force_pressed;
  if (image_) PaintStripImage(dc, r, down);
  if (!text().empty()) {
    // A caption longer than the face stops short of its end caps (or
    // brackets), with an ellipsis, instead of running over them.
    const int caps = image_ || frame_ ? std::min(10, r.w / 8) : 0;
    Rect tr = r.Offset(text_offset_, 0).Inset(caps, 0, caps, 0);
    dc.DrawText(*font_, text(), tr, CaptionColor(), text_format_ | kTextVCenter | kTextEllipsis);
  }
  if (image_ || !frame_) return;
  Color c = down ? frame_pressed_ : frame_normal_;
  int pen = down ? 5 : 3;
  for (int side = 0; side < 2; ++side) {
    int x = side == 0 ? r.x : r.right() - 1;
    int dir = side == 0 ? 1 : -1;
    dc.VLine(x, r.y, r.bottom() - 1, c, pen);
    dc.HLine(x, x + dir * 5, r.y, c, pen);
    dc.HLine(x, x + dir * 5, r.bottom() - 1, c, pen);
  }
}

void CODBlendBtn::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  Canvas own_back, own_face;
  Canvas& back = WorkCanvas(Buffers().back, own_back, r.w, r.h);
  Canvas& face = WorkCanvas(Buffers().face, own_face, r.w, r.h);
  Rect area{0, 0, r.w, r.h};
  back.Fill(area, brush_.value_or(0));
  if (draw_parent_background_) back.Draw(dc, r, 0, 0);
  // Black is neutral in both the lighten and the OR blend, so the background shows wherever the
  // face draws nothing.
  face.Fill(area, 0);
  PaintFace(face, area, HasFocus(), pressed_, false);
  BlendMode mode = !enabled() ? BlendMode::kDisabled : image_ ? BlendMode::kLighten : BlendMode::kOr;
  back.Draw(face, area, 0, 0, mode);
  dc.Draw(back, area, r.x, r.y);
}

void CODBlendBtn::OnMouseDown(int, int) {
  if (!enabled()) return;
  PlayInterfaceSound(1);
  pressed_ = true;
  SetCapture(true);
  Invalidate();
}

void CODBlendBtn::OnMouseMove(int x, int y) {
  if (HasCapture()) {
    bool inside = rect().Contains(x, y);
    if (inside != pressed_) {
      pressed_ = inside;
      Invalidate();
    }
  }
  if (rect().Contains(x, y) && enabled()) StartGlow();
}

void CODBlendBtn::OnMouseEnter() {
  if (enabled()) StartGlow();
}

void CODBlendBtn::OnFocus(bool gained) {
  if (gained && enabled()) StartGlow();
  // Losing focus needs a repaint too, as the caption colour depends on it.
  Invalidate();
}

void CODBlendBtn::OnMouseUp(int x, int y) {
  if (!HasCapture()) return;
  SetCapture(false);
  bool click = pressed_ && rect().Contains(x, y) && enabled();
  pressed_ = false;
  Invalidate();
  if (click) SendCommand();
}

}  // namespace kv
