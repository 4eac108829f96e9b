#include "content/skin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "base/launcher.h"
#include "content/file_system.h"
#include "content/skin_bmp.h"
#include "content/text_table.h"

namespace kv {

namespace {

constexpr int kTextSkinTooLarge = 2400;

// Decoded skins of this search path, by the file (or pack entry) they came
// from: every control showing the same file shares one picture. A file
// replaced on disk is a new file. Empty pictures stand for files that are
// not bitmaps or are damaged, so they are neither decoded nor reported again.
struct SkinKey {
  dev_t dev;
  ino_t ino;
  int64_t offset, length;
  long long mtime_s, mtime_ns;
  auto operator<=>(const SkinKey&) const = default;
};
struct SkinCache {
  uint64_t generation = 0;
  std::map<SkinKey, SkinBitmap> pictures;
  std::set<std::string> reported;  // paths whose fault was shown
};
SkinCache& Cache() {
  static SkinCache cache;
  // Another search path (a mod) finds other files: start afresh.
  if (cache.generation != SearchPathGeneration()) {
    cache = SkinCache{};
    cache.generation = SearchPathGeneration();
  }
  return cache;
}

// Once per file: one damaged picture shown by many controls is one fault.
// The message box is itself skinned: a skin missing while the report of
// another is on screen is not reported again, or the reports would nest
// without end.
void ReportOnce(const std::string& path, int text, std::initializer_list<TextArg> args) {
  static bool reporting = false;
  if (reporting || !Cache().reported.insert(path).second) return;
  reporting = true;
  ShowTextFormatted(0, text, args);
  reporting = false;
}

std::optional<SkinKey> KeyOf(const std::string& path) {
  FileLocation loc;
  if (COM_FindFile(path, &loc, nullptr) < 0) return std::nullopt;
  struct stat st{};
  const bool ok = loc.file && fstat(fileno(loc.file), &st) == 0;
  const SkinKey key{st.st_dev, st.st_ino, loc.offset, loc.length, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  CloseFileLocation(&loc);
  if (!ok) return std::nullopt;
  return key;
}

// Decodes `area` of a picture not kept decoded, read again from its file
// (mapped: only the rows asked for are touched). The file is checked
// afresh; one that no longer has the picture's shape leaves `dst` as it is.
void DecodeFromFile(const std::string& path, int width, int height, const Rect& area, Canvas& dst, int dx, int dy) {
  std::optional<FileBytes> data = LoadFileBytes(path);
  if (!data) return;
  std::span<const uint8_t> bytes(data->data(), data->size());
  std::optional<BmpLayout> layout = ReadBmpLayout(bytes);
  if (layout && layout->width == width && layout->height == height) DecodeBmpArea(bytes, *layout, area, dst, dx, dy);
}

// LoadSkinBitmap's work. With `sparse` given, an uncompressed file is
// checked whole but not decoded: the picture comes back empty in *sparse,
// for its rows to be decoded as they are needed, and is not kept with the
// shared ones (a control asking for the file by name gets it decoded).
SkinBitmap LoadSkin(std::string_view name, SkinBound bound, std::shared_ptr<Canvas>* sparse) {
  std::string path = "gfx/shell/" + std::string(name) + ".bmp";
  std::optional<SkinKey> key = KeyOf(path);
  if (!key) {
    ReportOnce(path, 59, {path});
    return nullptr;
  }
  auto too_large = [&](int w, int h) {
    ReportOnce(path, kTextSkinTooLarge, {path, (long long)w, (long long)h, (long long)bound.width, (long long)bound.height});
    return nullptr;
  };
  SkinCache& cache = Cache();
  if (auto it = cache.pictures.find(*key); it != cache.pictures.end()) {
    const SkinBitmap& known = it->second;
    if (known && (known->width() > bound.width || known->height() > bound.height))
      return too_large(known->width(), known->height());
    return known;
  }
  std::optional<FileBytes> data = LoadFileBytes(path);
  if (!data) {
    ReportOnce(path, 59, {path});
    return nullptr;
  }
  std::span<const uint8_t> bytes(data->data(), data->size());
  if (!HasBmpSignature(bytes)) {
    cache.pictures[*key] = nullptr;
    return nullptr;
  }
  bool oversized = false;
  if (sparse) {
    std::optional<BmpLayout> layout = ReadBmpLayout(bytes, bound.width, bound.height);
    if (layout && !layout->rle) {
      auto picture = std::make_shared<Canvas>(layout->width, layout->height, Canvas::Pages::kSparse);
      if (picture->valid()) {
        *sparse = picture;
        return picture;
      }
    }
    // A run-length file (its rows are found only by reading from its
    // start), and every fault, go the usual way.
  }
  std::optional<Canvas> canvas = DecodeBmp(bytes, bound.width, bound.height, &oversized);
  if (oversized) {
    // Not kept: a control that draws it larger may still ask for it.
    int w = 0, h = 0;
    BmpSize(bytes, &w, &h);
    return too_large(w, h);
  }
  if (!canvas) {
    cache.pictures[*key] = nullptr;
    ReportOnce(path, 59, {path});
    return nullptr;
  }
  SkinBitmap picture = std::make_shared<const Canvas>(std::move(*canvas));
  cache.pictures[*key] = picture;
  return picture;
}

}  // namespace

SkinBitmap LoadSkinBitmap(std::string_view name, SkinBound bound) { return LoadSkin(name, bound, nullptr); }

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
  pixels_.reset();
  bitmap_ = LoadSkin(kStripName, {}, &pixels_);
  if (!bitmap_) return false;
  ready_.assign(pixels_ ? size_t(bitmap_->height()) : 0, false);
  int w, h;
  ButtonSize(&w, &h);
  if (bitmap_->height() % h != 0) ShowText(0, 25);
  return true;
}

void ButtonStrip::Free() {
  // Controls that keep the picture keep all of it.
  if (bitmap_ && bitmap_.use_count() > 2) NeedRows(bitmap_, 0, bitmap_->height());
  bitmap_.reset();
  pixels_.reset();
  ready_.clear();
}

void ButtonStrip::NeedRows(const SkinBitmap& picture, int first, int count) {
  if (!pixels_ || picture.get() != pixels_.get()) return;
  const int height = pixels_->height();
  first = std::clamp(first, 0, height);
  const int last = std::clamp(first + std::max(count, 0), first, height);
  while (first < last && ready_[size_t(first)]) ++first;
  if (first == last) return;
  DecodeFromFile("gfx/shell/" + std::string(kStripName) + ".bmp", pixels_->width(), height,
                 {0, first, pixels_->width(), last - first}, *pixels_, 0, first);
  std::fill(ready_.begin() + first, ready_.begin() + last, true);
}

int ButtonStrip::ButtonCount() const {
  if (!bitmap_) return 0;
  int w, h;
  ButtonSize(&w, &h);
  // Each button has three faces: a strip 780 high with 26-pixel buttons holds 30 faces, so 10
  // buttons.
  return bitmap_->height() / h / 3;
}

namespace {
// A picture the size of the launcher, needed only while a dialog repaints:
// an uncompressed file is drawn from the file itself each time (mapped, only
// the rows asked for are touched) instead of being kept decoded beside the
// screen it is drawn into. A scaled or run-length one is kept decoded.
struct BackgroundSource {
  SkinBitmap picture;
  std::string path;  // when drawn from the file, whose picture had this size
  int width = 0, height = 0;
};
BackgroundSource& BackgroundSlot() {
  static BackgroundSource background;
  return background;
}
constexpr const char* kBackgroundPath = "gfx/shell/splash.bmp";
}  // namespace

bool LoadBackground() {
  BackgroundSource& bg = BackgroundSlot();
  bg = BackgroundSource{};
  // The picture covers the whole launcher, whatever size "-lw" and "-lh" give it.
  const LauncherValues& l = Launcher();
  const bool sized = l.launcher_width > 0 && l.launcher_height > 0;
  if (std::optional<FileBytes> data = LoadFileBytes(kBackgroundPath)) {
    std::span<const uint8_t> bytes(data->data(), data->size());
    std::optional<BmpLayout> layout = HasBmpSignature(bytes) ? ReadBmpLayout(bytes) : std::nullopt;
    if (layout && !layout->rle &&
        (!sized || (layout->width == l.launcher_width && layout->height == l.launcher_height))) {
      bg.path = kBackgroundPath;
      bg.width = layout->width;
      bg.height = layout->height;
      return true;
    }
  }
  SkinBitmap picture = LoadSkinBitmap("splash");
  if (picture && sized && (picture->width() != l.launcher_width || picture->height() != l.launcher_height)) {
    auto scaled = std::make_shared<Canvas>(l.launcher_width, l.launcher_height);
    if (scaled->valid()) {
      scaled->StretchSmooth(*picture, scaled->bounds());
      picture = std::move(scaled);
    }
  }
  bg.picture = std::move(picture);
  return bg.picture != nullptr;
}

void FreeBackground() { BackgroundSlot() = BackgroundSource{}; }

Rect BackgroundBounds() {
  const BackgroundSource& bg = BackgroundSlot();
  if (bg.picture) return bg.picture->bounds();
  return {0, 0, bg.width, bg.height};
}

void DrawBackground(Canvas& dst, const Rect& area, int dx, int dy) {
  dst.Fill({dx, dy, area.w, area.h}, 0);
  const BackgroundSource& bg = BackgroundSlot();
  if (bg.picture) {
    dst.Draw(*bg.picture, area, dx, dy);
    return;
  }
  if (!bg.path.empty() && !area.Intersect({0, 0, bg.width, bg.height}).empty())
    DecodeFromFile(bg.path, bg.width, bg.height, area, dst, dx, dy);
}

}  // namespace kv
