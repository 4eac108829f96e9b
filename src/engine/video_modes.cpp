#include "engine/video_modes.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

bool ModeFits(int width, int height, int64_t heap_size, int64_t surfcache_kib) {
  int64_t pixels = int64_t(width) * height;
  int64_t cache = 0;
  if (surfcache_kib >= 0) {
    cache = surfcache_kib * 1024;
  } else {
    int64_t s = pixels * 2;
    cache = s > 64000 ? 3 * s + 2953728 : 3145728;
  }
  return heap_size - (cache + pixels * 4) >= 8388608;
}

namespace {

ModeRecord Record(int kind, int w, int h, int bpp, bool fifteen, int index) {
  ModeRecord r;
  r.kind = kind;
  r.width = w;
  r.height = h;
  r.index = index;
  r.fifteen_bit = fifteen ? 1 : 0;
  r.window_size = kind == kModeWindow ? 1 : 0;
  r.direct = kind == kModeFullscreen ? 1 : 0;
  r.bits_per_pixel = bpp;
  char label[64];
  std::snprintf(label, sizeof label, "%d x %d", w, h);
  r.label = label;
  return r;
}

bool DepthMatches(int desired, int bpp) { return desired == 16 ? (bpp == 15 || bpp == 16) : bpp == desired; }

}  // namespace

ModeTable MakeModeTable(const ModeTableInput& in) {
  static const int kWindowSizes[7][2] = {{400, 300}, {512, 384}, {640, 480}, {800, 600},
                                         {1024, 768}, {1152, 864}, {1280, 960}};
  ModeTable t;
  t.desired_depth = in.desired_depth;
  auto add = [&](ModeRecord r) {
    // The table has room for 50; further records are refused.
    if (int(t.modes.size()) < kMaxModes) t.modes.push_back(std::move(r));
  };
  const auto on_desktop = [&](int w, int h) {
    return (in.desktop_width <= 0 || w <= in.desktop_width) && (in.desktop_height <= 0 || h <= in.desktop_height);
  };
  for (const auto& s : kWindowSizes)
    if (ModeFits(s[0], s[1], in.heap_size, in.surfcache_kib) && on_desktop(s[0], s[1]))
      add(Record(kModeWindow, s[0], s[1], in.desired_depth, false, int(t.modes.size())));
  if (!in.display_available) {
    t.modes.clear();
    return t;
  }
  for (const DisplayMode& m : in.display_modes) {
    if (m.width < 400 || m.height > 1024 || int64_t(m.height) * 4 != int64_t(m.width) * 3) continue;
    if (!DepthMatches(in.desired_depth, m.bits_per_pixel)) continue;
    if (!ModeFits(m.width, m.height, in.heap_size, in.surfcache_kib)) continue;
    // The platform lists a size once per refresh rate and pixel layout; one row each is enough.
    if (std::any_of(t.modes.begin(), t.modes.end(), [&](const ModeRecord& r) {
          return r.kind == kModeFullscreen && r.width == m.width && r.height == m.height &&
                 r.bits_per_pixel == m.bits_per_pixel && r.fifteen_bit == (m.fifteen_bit ? 1 : 0);
        }))
      continue;
    add(Record(kModeFullscreen, m.width, m.height, m.bits_per_pixel, m.fifteen_bit, int(t.modes.size())));
  }
  std::stable_sort(t.modes.begin(), t.modes.end(), [](const ModeRecord& a, const ModeRecord& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  int want_kind = in.want_windowed ? kModeWindow : kModeFullscreen;
  int chosen = -1;
  for (size_t i = 0; i < t.modes.size() && chosen < 0; ++i) {
    const ModeRecord& r = t.modes[i];
    if (r.kind == want_kind && r.width == in.want_width && r.height == in.want_height && r.bits_per_pixel == in.want_bpp)
      chosen = int(i);
  }
  if (chosen < 0)
    for (size_t i = 0; i < t.modes.size(); ++i)
      if (t.modes[i].kind == want_kind && t.modes[i].width == in.want_width) chosen = int(i);
  // Without that size the nearest one of the wanted kind (else of any kind)
  // is taken: the smallest record would give a coarse picture, and a display
  // that lists few 4:3 modes would leave a full-screen game at 400 x 300.
  auto nearest = [&](bool any_kind) {
    int best = -1;
    int64_t best_gap = 0;
    for (size_t i = 0; i < t.modes.size(); ++i) {
      const ModeRecord& r = t.modes[i];
      if (!any_kind && r.kind != want_kind) continue;
      const int64_t gap = std::abs(int64_t(r.width) - in.want_width) + std::abs(int64_t(r.height) - in.want_height);
      if (best < 0 || gap < best_gap) {
        best = int(i);
        best_gap = gap;
      }
    }
    return best;
  };
  if (chosen < 0) chosen = nearest(false);
  if (chosen < 0) chosen = nearest(true);
  t.current = chosen < 0 ? 0 : chosen;
  t.width = in.want_width;
  t.height = in.want_height;
  t.bits_per_pixel = in.desired_depth;
  return t;
}

namespace {

ModeTable g_modes;
bool g_settings_changed = false;

// The size switches are short prefixes of other switches ("-w" of
// "-windowed", "-h" of "-heapsize"), so they are taken only as whole words
// followed by a positive number; anything else keeps `def`.
int SizeSwitch(std::string_view name, int def) {
  const std::string& text = ParamText();
  for (size_t at = 0; at < text.size();) {
    size_t begin = text.find_first_not_of(' ', at);
    if (begin == std::string::npos) break;
    size_t end = std::min(text.find(' ', begin), text.size());
    if (std::string_view(text).substr(begin, end - begin) == name) {
      size_t vb = text.find_first_not_of(' ', end);
      if (vb == std::string::npos) break;
      size_t ve = std::min(text.find(' ', vb), text.size());
      const std::string word = text.substr(vb, ve - vb);
      char* rest = nullptr;
      long n = std::strtol(word.c_str(), &rest, 10);
      if (rest && *rest == '\0' && n > 0 && n <= 65535) return int(n);
    }
    at = end;
  }
  return def;
}

bool ReadDisplayModes(std::vector<DisplayMode>& out) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  int n = SDL_GetNumDisplayModes(0);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    DisplayMode d;
    d.width = m.w;
    d.height = m.h;
    d.bits_per_pixel = int(SDL_BITSPERPIXEL(m.format));
    d.fifteen_bit = m.format == SDL_PIXELFORMAT_RGB555 || m.format == SDL_PIXELFORMAT_ARGB1555;
    // Deeper desktop formats offer every depth through conversion.
    if (d.bits_per_pixel > 16) {
      for (int depth : {16, 24, 32}) {
        d.bits_per_pixel = depth;
        out.push_back(d);
      }
    } else {
      out.push_back(d);
    }
  }
  return true;
}

}  // namespace

ModeTable& Modes() { return g_modes; }
void ClearModeTable() { g_modes = ModeTable{}; }
bool& EngineSettingsChanged() { return g_settings_changed; }

void BuildModeTable(int64_t heap_size) {
  if (!g_modes.modes.empty()) return;
  const VideoSettings& v = Launcher().video;
  ModeTableInput in;
  in.heap_size = heap_size;
  in.surfcache_kib = FindSwitch("-surfcachesize", true) ? std::atoll(SwitchValue().c_str()) : -1;
  in.desired_depth = FindSwitch("-24bpp") ? 24 : FindSwitch("-32bpp") ? 32 : 16;
  in.display_available = ReadDisplayModes(in.display_modes);
  if (SDL_DisplayMode desktop; in.display_available && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    in.desktop_width = desktop.w;
    in.desktop_height = desktop.h;
  }
  in.want_windowed = v.windowed != 0 || v.renderer == 2;
  in.want_width = SizeSwitch("-w", SizeSwitch("-width", v.width));
  in.want_height = SizeSwitch("-h", SizeSwitch("-height", v.height));
  in.want_bpp = v.bpp;
  g_modes = MakeModeTable(in);
}

const ModeRecord* ModeByIndex(int index) {
  if (index < 0 || index >= int(g_modes.modes.size())) return nullptr;
  return &g_modes.modes[size_t(index)];
}

std::string ModeLongDescription(int index) {
  const ModeRecord* r = ModeByIndex(index);
  if (!r) return {};
  return r->label + (r->kind == kModeFullscreenDib ? " fullscreen DIB" : " windowed");
}

}  // namespace kv
