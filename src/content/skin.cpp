/*
 * Loads the launcher's skin pictures and keeps the button strip and background for drawing. A name
 * becomes a path, LoadFileBytes supplies the bytes, and the decoded Canvas is shared as const, so
 * a holder keeps its picture alive after Free or a reload. The strip and the background live in
 * function-local statics, created on first use.
 */
#include "content/skin.h"

#include <algorithm>
#include <cstdio>

#include "base/launcher.h"
#include "content/file_system.h"
#include "content/skin_bmp.h"
#include "content/text_table.h"

namespace kv {

namespace {

// The message box is itself skinned: a skin missing while the report of
// another is on screen is not reported again, or the reports would nest
// without end.
void ReportMissing(const std::string& path) {
  static bool reporting = false;
  if (reporting) return;
  reporting = true;
  ShowTextFormatted(0, 59, {path});
  reporting = false;
}

}  // namespace

SkinBitmap LoadSkinBitmap(std::string_view name) {
  std::string path = "gfx/shell/" + std::string(name) + ".bmp";
  std::optional<FileBytes> data = LoadFileBytes(path);
  if (!data) {
    ReportMissing(path);
    return nullptr;
  }
  std::span<const uint8_t> bytes(data->data(), data->size());
  if (!HasBmpSignature(bytes)) return nullptr;
  std::optional<Canvas> canvas = DecodeBmp(bytes);
  if (!canvas) {
    ReportMissing(path);
    return nullptr;
  }
  return std::make_shared<const Canvas>(std::move(*canvas));
}

SkinBitmap LoadNamedSkin(std::string_view name, const Rect* given, Rect* out) {
  SkinBitmap bitmap = LoadSkinBitmap(name);
  // `out` is filled even when loading failed, with zero size if no rectangle was given.
  if (out) {
    if (given) *out = *given;
    else if (bitmap) *out = {45, 45, bitmap->width(), bitmap->height()};
    else *out = {45, 45, 0, 0};
  }
  return bitmap;
}

void DrawBlended(Canvas& dst, const Canvas& bitmap, const Rect& src_rect, int dx, int dy) {
  dst.Draw(bitmap, src_rect, dx, dy, BlendMode::kLighten);
}

ButtonStrip& MainButtonStrip() {
  static ButtonStrip strip;
  return strip;
}

void ButtonStrip::ButtonSize(int* width, int* height) {
  int w = TextNumber(78, 0), h = TextNumber(78, 1);
  // Both numbers stand or fall together: "200 1" gives 156 x 26, not 200 x 26. The lower bound
  // also keeps the divisions by height below from dividing by zero.
  bool ok = w >= 2 && w <= 2047 && h >= 2 && h <= 2047;
  *width = ok ? w : 156;
  *height = ok ? h : 26;
}

bool ButtonStrip::Load() {
  if (bitmap_) return true;
  bitmap_ = LoadSkinBitmap("btns_main");
  if (!bitmap_) return false;
  int w, h;
  ButtonSize(&w, &h);
  if (bitmap_->height() % h != 0) ShowText(0, 25);
  return true;
}

void ButtonStrip::Free() { bitmap_.reset(); }

int ButtonStrip::ButtonCount() const {
  if (!bitmap_) return 0;
  int w, h;
  ButtonSize(&w, &h);
  // Each button has three faces: a strip 780 high with 26-pixel buttons holds 30 faces, so 10
  // buttons.
  return bitmap_->height() / h / 3;
}

namespace {
SkinBitmap& BackgroundSlot() {
  static SkinBitmap background;
  return background;
}
}  // namespace

bool LoadBackground() {
  SkinBitmap picture = LoadSkinBitmap("splash");
  // The picture covers the whole launcher, whatever size "-lw" and "-lh" give it.
  const LauncherValues& l = Launcher();
  if (picture && l.launcher_width > 0 && l.launcher_height > 0 &&
      (picture->width() != l.launcher_width || picture->height() != l.launcher_height)) {
    auto scaled = std::make_shared<Canvas>(l.launcher_width, l.launcher_height);
    // If the scaled canvas is not valid, the picture is kept at its own size.
    if (scaled->valid()) {
      scaled->StretchSmooth(*picture, scaled->bounds());
      picture = std::move(scaled);
    }
  }
  // Assigned even when loading failed, so an earlier background does not survive a failed reload.
  BackgroundSlot() = std::move(picture);
  return BackgroundSlot() != nullptr;
}

void FreeBackground() { BackgroundSlot().reset(); }

const SkinBitmap& Background() { return BackgroundSlot(); }

void DrawBackground(Canvas& dst, const Rect& area, int dx, int dy) {
  // Filled first, so parts of the area that the picture does not cover still get a defined colour.
  dst.Fill({dx, dy, area.w, area.h}, 0);
  if (const SkinBitmap& bg = BackgroundSlot()) dst.Draw(*bg, area, dx, dy);
}

}  // namespace kv
