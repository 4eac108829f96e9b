// Skin bitmaps of "gfx/shell/", the main button strip and the background
// picture the skinned dialogs are drawn over.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace kv {

using SkinBitmap = std::shared_ptr<const Canvas>;

// The largest picture a control draws from one skin file.
struct SkinBound {
  int width = 8192, height = 8192;
};
// Arrows, check marks, list and button pictures: drawn at some 16 x 16 to
// 20 x 20; this leaves room for a skin's own larger art, not for megapixels.
inline constexpr SkinBound kSkinIconBound{64, 64};

// "gfx/shell/<name>.bmp" through the search path, decoded once per file
// while the search path stays and shared by every control that shows it. A
// missing, truncated or malformed file shows text 59 with the file name and
// gives nothing; one larger than `bound` shows text 2400 and gives nothing;
// each file's fault is shown once. A file that is not a bitmap at all ("BM"
// missing) gives nothing silently.
SkinBitmap LoadSkinBitmap(std::string_view name, SkinBound bound = {});
// Loads a bitmap and gives its rectangle: `given` when set, else 45,45 with
// the bitmap's own size.
SkinBitmap LoadNamedSkin(std::string_view name, const Rect* given, Rect* out);

// Draws src_rect of a bitmap onto dst at (dx, dy), keeping the brighter of
// the two per channel (the kit's blend used for headings and strip faces).
void DrawBlended(Canvas& dst, const Canvas& bitmap, const Rect& src_rect, int dx, int dy);

// "btns_main": three stacked images per button. An uncompressed strip is
// decoded a button at a time, as buttons take their images (NeedRows): a
// dialog shows a few of its sixty-odd buttons, and the whole strip is 2 MB.
class ButtonStrip {
 public:
  // Loads once; nothing when already loaded. Text 25 when the strip height
  // is not a whole multiple of the button height (the strip stays loaded).
  bool Load();
  void Free();
  bool loaded() const { return bitmap_ != nullptr; }
  const SkinBitmap& bitmap() const { return bitmap_; }
  // From text 78 ("%i %i"), each within 2..2047, else 156 x 26.
  static void ButtonSize(int* width, int* height);
  int ButtonCount() const;
  // Decodes rows [first, first + count) of the strip's picture the first
  // time they are asked for; nothing for any other picture.
  void NeedRows(const SkinBitmap& picture, int first, int count);

 private:
  static constexpr const char* kStripName = "btns_main";
  SkinBitmap bitmap_;
  std::shared_ptr<Canvas> pixels_;  // the same picture while it is filled row by row
  std::vector<bool> ready_;         // rows decoded
};
ButtonStrip& MainButtonStrip();

// "splash", aligned with the launcher window's client area.
bool LoadBackground();
void FreeBackground();
// The picture's size (empty without one).
Rect BackgroundBounds();
// Draws the part of the background under `area` (window coordinates) at
// (dx, dy) of dst. Without a background, the area is painted black.
void DrawBackground(Canvas& dst, const Rect& area, int dx, int dy);
inline void DrawBackground(Canvas& dst, const Rect& area) { DrawBackground(dst, area, area.x, area.y); }

}  // namespace kv
