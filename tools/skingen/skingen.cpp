// kv_skingen GAME_DIR: writes the launcher's skin bitmaps into
// GAME_DIR/tessaly/gfx/shell/ and its interface sounds into GAME_DIR/media/
// and GAME_DIR/tessaly/sound/Common/. The look: dark steel panels with
// amber trim, matching the colour table's amber texts.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Draws pictures in memory and encodes them by hand as 24-bit BMP files, then synthesizes short
// sine tones as WAV files. Blocky shapes use Image's Fill and Frame, smooth ones go through Cover
// with an inside test, and lettering goes through Text, which needs TTF_Init to have run. The
// drawing functions return a fresh Image and share just constants and helpers. main saves the
// results, carries on after a failed write and folds the failures into the exit code.
struct Rgb {
  int r, g, b;
};

// Linear blend: t = 0 gives a and t = 1 gives b, with fractions cut off. Nothing is clamped, so
// callers keep t within 0..1. Halfway from {80, 88, 98} to {34, 38, 44} is {57, 63, 71}.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t)};
}
// Clamps, so a factor above 1 saturates instead of leaving the byte range. Half of kAmber is {127,
// 90, 12}.
Rgb Scale(Rgb a, double k) {
  return {std::clamp(int(a.r * k), 0, 255), std::clamp(int(a.g * k), 0, 255), std::clamp(int(a.b * k), 0, 255)};
}

const Rgb kAmber{255, 181, 24};

// Pixels are stored row by row from the top, so (x, y) is at index y * w + x.
struct Image {
  int w, h;
  std::vector<Rgb> px;
  Image(int width, int height, Rgb fill = {0, 0, 0}) : w(width), h(height), px(size_t(width) * height, fill) {}
  // No bounds check: the caller must keep x and y inside the picture. Set is the clipped way in.
  Rgb& at(int x, int y) { return px[size_t(y) * w + x]; }
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = c;
  }
  // Clips through the loop limits, so a rectangle may hang over an edge: six pixels from x = 14 in
  // a 16-wide picture paint columns 14 and 15.
  void Fill(int x, int y, int fw, int fh, Rgb c) {
    for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
      for (int i = std::max(0, x); i < std::min(w, x + fw); ++i) at(i, j) = c;
  }
  // The outline lies inside the given rectangle: x = 3 with width 10 paints columns 3 and 12.
  void Frame(int x, int y, int fw, int fh, Rgb c) {
    Fill(x, y, fw, 1, c);
    Fill(x, y + fh - 1, fw, 1, c);
    Fill(x, y, 1, fh, c);
    Fill(x + fw - 1, y, 1, fh, c);
  }
  void Paste(const Image& src, int dx, int dy) {
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x) Set(dx + x, dy + y, src.px[size_t(y) * src.w + x]);
  }
};

// Tries the two directories in order and returns null if neither has the font; Text then leaves
// the picture as it was. The caller closes the font.
TTF_Font* OpenFont(int size, bool bold) {
  const char* dirs[] = {"/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/truetype/liberation2/"};
  for (const char* d : dirs) {
    std::string path = std::string(d) + (bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf");
    if (TTF_Font* f = TTF_OpenFont(path.c_str(), size)) return f;
  }
  return nullptr;
}

// Draws text with its alpha; x < 0 centres it horizontally.
void Text(Image& img, const std::string& s, int x, int y, int size, Rgb c, bool bold = true) {
  TTF_Font* f = OpenFont(size, bold);
  if (!f) return;
  SDL_Surface* raw = TTF_RenderText_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
  // The rendered surface doesn't depend on the font, so the font is closed before the check and
  // the early return leaks nothing.
  TTF_CloseFont(f);
  if (!raw) return;
  // A fixed 32-bit format puts alpha in the top byte of each pixel word, which the shift below
  // relies on.
  SDL_Surface* s32 = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s32) return;
  if (x < 0) x = (img.w - s32->w) / 2;
  for (int j = 0; j < s32->h; ++j) {
    // Rows are stepped by pitch in bytes, as a surface may pad its rows beyond w * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s32->pixels) + j * s32->pitch);
    for (int i = 0; i < s32->w; ++i) {
      int px = x + i, py = y + j;
      if (px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
      // Only the alpha of the white rendering is used, as the weight of c over what is already
      // there; edges therefore blend with the background.
      double a = (row[i] >> 24) / 255.0;
      img.at(px, py) = Mix(img.at(px, py), c, a);
    }
  }
  SDL_FreeSurface(s32);
}

bool WriteBmp(const fs::path& path, const Image& img) {
  // BMP rows are padded to a multiple of four bytes: 110 pixels take 330 bytes, stored as 332.
  uint32_t stride = (uint32_t(img.w) * 3 + 3) & ~3u;
  uint32_t data = stride * uint32_t(img.h);
  // Zero-filled, so the row padding and the header fields not set below, such as compression (0
  // means none), are already right.
  std::vector<uint8_t> out(54 + data, 0);
  // Writes byte by byte, low byte first, so the file doesn't depend on the host's byte order.
  auto put16 = [&](size_t o, uint32_t v) { out[o] = uint8_t(v); out[o + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(img.w));
  put32(22, uint32_t(img.h));
  put16(26, 1);
  put16(28, 24);
  put32(34, data);
  for (int y = 0; y < img.h; ++y) {
    // A positive height means the bottom row is stored first, so for 480 rows the top one goes to
    // stored row 479.
    uint8_t* row = out.data() + 54 + size_t(img.h - 1 - y) * stride;
    for (int x = 0; x < img.w; ++x) {
      Rgb c = img.px[size_t(y) * img.w + x];
      // BMP stores blue, green, red. The casts keep just the low byte, so channels must already be
      // within 0..255.
      row[x * 3] = uint8_t(c.b);
      row[x * 3 + 1] = uint8_t(c.g);
      row[x * 3 + 2] = uint8_t(c.r);
    }
  }
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return bool(f);
}

// The common background: a deep vertical gradient, a faint grid and the title.
Image Splash() {
  Image img(640, 480);
  for (int y = 0; y < img.h; ++y) {
    double t = double(y) / img.h;
    // The exponent below 1 darkens the picture faster near the top: a quarter of the way down, the
    // blend is already about 38 percent.
    Rgb row = Mix(Rgb{28, 34, 44}, Rgb{6, 7, 10}, std::pow(t, 0.7));
    for (int x = 0; x < img.w; ++x) {
      // Full brightness at the middle column, 0.91 at x = 160 and 0.65 at the left edge.
      double vignette = 1.0 - 0.35 * std::pow(std::abs(x - 320) / 320.0, 2);
      Rgb c = Scale(row, vignette);
      // The grid is blended after the vignette, so its lines still show against the darkened
      // sides.
      if (x % 32 == 0 || y % 32 == 0) c = Mix(c, Rgb{60, 70, 84}, 0.25);
      img.at(x, y) = c;
    }
  }
  // A thin rule under the heading area and a quiet wordmark: every dialog
  // is drawn over this picture, so it stays out of the way of their content.
  for (int x = 0; x < img.w; ++x) {
    // Strongest at the centre and zero at x = 0. The rule is mixed with the pixels below it, so
    // the gradient must be finished first.
    double fade = 1.0 - std::abs(x - 320) / 320.0;
    img.Fill(x, 96, 1, 1, Mix(img.at(x, 96), Scale(kAmber, 0.6), 0.6 * fade));
  }
  Text(img, "OUTPOST LEGION", 12, 456, 13, Scale(kAmber, 0.5));
  return img;
}

// One plate of the button strip: 0 normal, 1 glow, 2 pressed.
Image ButtonCell(int w, int h, int state) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    // Dividing by h - 1 lets the last row reach the bottom colour exactly; h must be at least 2.
    double t = double(y) / (h - 1);
    // The pressed plate turns the gradient round, dark above and lighter below, so it looks
    // sunken.
    Rgb top = state == 2 ? Rgb{30, 32, 36} : Rgb{80, 88, 98};
    Rgb bottom = state == 2 ? Rgb{70, 76, 84} : Rgb{34, 38, 44};
    for (int x = 0; x < w; ++x) img.at(x, y) = Mix(top, bottom, t);
  }
  Rgb edge = state == 0 ? Scale(kAmber, 0.45) : state == 1 ? kAmber : Scale(kAmber, 0.8);
  img.Frame(0, 0, w, h, edge);
  img.Frame(1, 1, w - 2, h - 2, state == 2 ? Rgb{20, 20, 24} : Rgb{110, 118, 128});
  if (state == 1) {
    // The glow cell carries a warm wash that the fade blends in and out.
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x) img.at(x, y) = Mix(img.at(x, y), Rgb{120, 84, 16}, 0.5);
  }
  // The side marks come after the warm wash, so they keep the edge colour. At width 110 they cover
  // columns 4..6 and 103..105, four pixels in from either side.
  img.Fill(4, h / 2 - 2, 3, 4, edge);
  img.Fill(w - 7, h / 2 - 2, 3, 4, edge);
  return img;
}

Image Heading(const std::string& title) {
  Image img(360, 44);
  for (int x = 0; x < img.w; ++x) {
    // The underline fades to the right: halfway, at x = 180, it has 0.4 of the amber, {102, 72,
    // 9}.
    double fade = 1.0 - double(x) / img.w;
    img.Fill(x, 40, 1, 2, Scale(kAmber, 0.8 * fade));
  }
  Text(img, title, 4, 2, 30, kAmber);
  return img;
}

// The state numbers are also the order of the file names in main's boxes array; change both
// together.
Image CheckBox(int state) {  // 0 empty, 1 checked, 2 over, 3 down, 4 disabled
  Image img(13, 13, Rgb{12, 12, 14});
  Rgb edge = state == 4 ? Rgb{56, 56, 56} : state == 2 || state == 3 ? kAmber : Rgb{150, 150, 150};
  img.Frame(0, 0, 13, 13, edge);
  // A 7 x 7 mark leaves three pixels on either side of the 13, so it sits centred.
  if (state == 1) img.Fill(3, 3, 7, 7, kAmber);
  if (state == 3) img.Fill(3, 3, 7, 7, Scale(kAmber, 0.5));
  return img;
}

// A filled triangle pointing up (dir 0), down (1), left (2) or right (3).
Image Arrow(int size, int dir, Rgb c, Rgb back) {
  Image img(size, size, back);
  // A quarter of the size stays empty before the tip and after the base: size 16 gives a margin of
  // 4 and 8 rows.
  int m = size / 4;
  for (int j = 0; j < size - 2 * m; ++j) {
    // The triangle widens by two pixels on every second row, so size 16 gives row widths 1, 1, 3,
    // 3, 5, 5, 7, 7.
    int half = j / 2;
    for (int k = -half; k <= half; ++k) {
      int a = size / 2 + k, b = m + j;
      // The loops describe the upward arrow. Down mirrors the row, and left and right swap the
      // axes, so the four directions share one shape.
      switch (dir) {
        case 0: img.Set(a, b, c); break;
        case 1: img.Set(a, size - 1 - b, c); break;
        case 2: img.Set(b, a, c); break;
        default: img.Set(size - 1 - b, a, c); break;
      }
    }
  }
  return img;
}

// The server list's pictures: shapes on black, 16 x 16, each edge pixel
// blended by how much of it the shape covers (4 x 4 samples), so they stay
// readable at the list's row height.
template <class Inside>
void Cover(Image& img, Rgb c, Inside inside) {
  // Samples sit at 0.125, 0.375, 0.625 and 0.875 of a pixel, in coordinates where pixel x spans x
  // to x + 1.
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
      // Eight hits of 16 mix the colour in by half. It blends with what is there, so later calls
      // paint over earlier ones.
      if (n) img.at(x, y) = Mix(img.at(x, y), c, n / 16.0);
    }
}

struct Pt {
  double x, y;
};

// Even-odd test: counts the edges crossed by a ray going right from the point, an odd count
// meaning inside. Starting j at the last corner closes the outline.
bool InPolygon(const std::vector<Pt>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt &a = poly[i], &b = poly[j];
    // The first test is false for horizontal edges, so the division by b.y - a.y is never by zero.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The border counts as inside; both radii must be nonzero.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// The lower bounds are included and the upper ones are not, so boxes that share an edge don't both
// claim it.
bool InBox(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x < x1 && y >= y0 && y < y1;
}

std::vector<Pt> StarPoints(double scale) {
  const double pi = 3.14159265358979;
  std::vector<Pt> pts;
  for (int i = 0; i < 10; ++i) {
    // Long and short radii alternate every 36 degrees, starting straight up because y grows
    // downwards. At scale 1 the first point is (8.0, 1.0).
    const double r = (i % 2 ? 3.1 : 7.6) * scale, a = -pi / 2 + i * pi / 5;
    // The centre lies a little below the middle because a star reaches less far down than up: it
    // spans about 1.0 to 14.7.
    pts.push_back({8.0 + r * std::cos(a), 8.6 + r * std::sin(a)});
  }
  return pts;
}

// A favourite: a filled amber star; any other server: a faint outline of it.
Image Star(bool filled) {
  Image img(16, 16);
  // Both stars share a centre, so removing the smaller from the larger leaves an even outline.
  const std::vector<Pt> outer = StarPoints(1.0), inner = StarPoints(0.62);
  if (filled) {
    Cover(img, kAmber, [&](double x, double y) { return InPolygon(outer, x, y); });
  } else {
    Cover(img, Rgb{112, 112, 118}, [&](double x, double y) {
      return InPolygon(outer, x, y) && !InPolygon(inner, x, y);
    });
  }
  return img;
}

// A password: a closed amber padlock; none: a grey one with its shackle open.
Image Lock(bool locked) {
  Image img(16, 16);
  const Rgb c = locked ? kAmber : Rgb{150, 150, 150};
  const double lift = locked ? 0.0 : 2.0;
  Cover(img, c, [&](double x, double y) {
    // Adding to the sampled y moves the shackle up, not down: its top, at sy = 2, lands on y = 2
    // when closed and y = 0 when open. The body is tested with the plain y and stays put.
    const double sy = y + lift;
    // Just the upper half of the ring is kept; straight legs take over below sy = 6.
    const bool ring = InEllipse(x, sy, 8.0, 6.0, 4.0, 4.0) && !InEllipse(x, sy, 8.0, 6.0, 2.2, 2.2) && sy <= 6.0;
    const bool left_leg = InBox(x, sy, 4.0, 6.0, 5.8, 8.5);
    const bool right_leg = locked && InBox(x, sy, 10.2, 6.0, 12.0, 8.5);
    return ring || left_leg || right_leg || InBox(x, y, 2.5, 8.0, 13.5, 15.0);
  });
  // The keyhole.
  Cover(img, Rgb{0, 0, 0}, [&](double x, double y) {
    // Painted in the background's black after the body, which makes it look cut out.
    return InEllipse(x, y, 8.0, 10.6, 1.3, 1.3) || InBox(x, y, 7.4, 10.6, 8.6, 13.4);
  });
  return img;
}

// The corners must follow the outline in order, as InPolygon joins neighbours and then the last to
// the first.
std::vector<Pt> ShieldPoints() { return {{2.5, 1.5}, {13.5, 1.5}, {13.5, 7.5}, {8.0, 15.0}, {2.5, 7.5}}; }

// Secure: a green shield with a tick; not secure: an empty grey outline.
Image Shield(bool secure) {
  Image img(16, 16);
  const std::vector<Pt> outer = ShieldPoints();
  // Set in by 1.5 pixels at the top and sides, which gives the outline its thickness there.
  const std::vector<Pt> inner = {{4.0, 3.0}, {12.0, 3.0}, {12.0, 7.2}, {8.0, 12.6}, {4.0, 7.2}};
  if (!secure) {
    Cover(img, Rgb{112, 112, 118}, [&](double x, double y) { return InPolygon(outer, x, y) && !InPolygon(inner, x, y); });
    return img;
  }
  Cover(img, Rgb{96, 200, 96}, [&](double x, double y) { return InPolygon(outer, x, y); });
  const std::vector<Pt> tick = {{4.6, 7.4}, {6.0, 6.0}, {7.4, 7.6}, {10.6, 4.2}, {12.0, 5.6}, {7.4, 10.6}};
  Cover(img, Rgb{10, 40, 10}, [&](double x, double y) { return InPolygon(tick, x, y); });
  return img;
}

// A dedicated server: a tall rack of three units, each with a green light.
Image Rack() {
  Image img(16, 16);
  const Rgb steel{170, 180, 196};
  img.Frame(3, 1, 10, 14, steel);
  for (int u = 0; u < 3; ++u) {
    // Units start at rows 2, 6 and 10 and are three rows high, so a black row separates them
    // inside the frame.
    const int y = 2 + u * 4;
    img.Fill(4, y, 8, 3, Rgb{64, 70, 80});
    img.Fill(5, y + 1, 4, 1, Rgb{120, 128, 140});
    img.Fill(10, y + 1, 1, 1, Rgb{90, 240, 90});
  }
  return img;
}

// A listen server (a player's own game): a wide monitor on a stand.
Image Monitor() {
  Image img(16, 16);
  const Rgb edge{215, 215, 215};
  img.Frame(0, 1, 16, 11, edge);
  // Fills the frame's interior exactly: columns 1..14 and rows 2..10.
  img.Fill(1, 2, 14, 9, Rgb{40, 80, 140});
  img.Fill(2, 3, 5, 2, Rgb{90, 140, 200});
  img.Fill(7, 12, 2, 2, edge);
  img.Fill(4, 14, 8, 1, edge);
  return img;
}

// A proxy relays a game to watchers: an eye.
Image Eye() {
  Image img(16, 16);
  const Rgb c{200, 160, 255};
  // The overlap of two circles centred four pixels above and below the eye's middle. Radius 7.8
  // leaves a half-height of 3.8; a negative grow shrinks both circles, so the second call hollows
  // out the lid line.
  auto almond = [](double x, double y, double grow) {
    return InEllipse(x, y, 8.0, 12.0, 7.8 + grow, 7.8 + grow) && InEllipse(x, y, 8.0, 4.0, 7.8 + grow, 7.8 + grow);
  };
  Cover(img, c, [&](double x, double y) { return almond(x, y, 0.0) && !almond(x, y, -1.3); });
  Cover(img, c, [&](double x, double y) { return InEllipse(x, y, 8.0, 8.0, 2.4, 2.4); });
  Cover(img, Rgb{0, 0, 0}, [&](double x, double y) { return InEllipse(x, y, 8.0, 8.0, 1.0, 1.0); });
  return img;
}

// Linux: a penguin, grey back, white belly, orange beak and feet.
Image Penguin() {
  Image img(16, 16);
  const Rgb orange{250, 170, 30};
  // Painted from back to front: body, belly, eye whites, pupils, then beak and feet. Another order
  // would hide the small parts.
  Cover(img, Rgb{120, 126, 140}, [](double x, double y) {
    return InEllipse(x, y, 8.0, 4.6, 3.6, 3.8) || InEllipse(x, y, 8.0, 10.0, 5.2, 4.6);
  });
  Cover(img, Rgb{245, 245, 245}, [](double x, double y) { return InEllipse(x, y, 8.0, 10.6, 3.3, 3.8); });
  Cover(img, Rgb{245, 245, 245}, [](double x, double y) {
    return InEllipse(x, y, 6.6, 3.9, 1.0, 1.1) || InEllipse(x, y, 9.4, 3.9, 1.0, 1.1);
  });
  // The pupils are whole pixels set without blending, so they stay crisp at this size.
  img.Set(6, 4, Rgb{0, 0, 0});
  img.Set(9, 4, Rgb{0, 0, 0});
  Cover(img, orange, [](double x, double y) {
    return InPolygon({{6.4, 5.6}, {9.6, 5.6}, {8.0, 7.4}}, x, y) || InEllipse(x, y, 5.0, 14.4, 2.4, 0.9) ||
           InEllipse(x, y, 11.0, 14.4, 2.4, 0.9);
  });
  return img;
}

// Windows: four blue panes of a window.
Image Panes() {
  Image img(16, 16);
  const Rgb c{70, 150, 255};
  // A step of 7 with panes of 6 leaves a one-pixel black bar: columns 1..6 and 8..13.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) img.Fill(1 + i * 7, 1 + j * 7, 6, 6, c);
  return img;
}

Image Corner(int kind, int state) {  // kind 0 minimise, 1 close
  Image img(19, 19, state == 1 ? Rgb{40, 30, 10} : Rgb{24, 26, 30});
  Rgb c = state == 2 ? kAmber : state == 1 ? Rgb{255, 220, 140} : Rgb{170, 170, 170};
  img.Frame(0, 0, 19, 19, Scale(c, 0.6));
  if (kind == 0) {
    img.Fill(5, 12, 9, 2, c);
  } else {
    for (int i = 0; i < 9; ++i) {
      // Each row gets two pixels of both strokes, which mirror each other and meet at i = 4 on
      // columns 9 and 10.
      img.Fill(5 + i, 5 + i, 2, 1, c);
      img.Fill(13 - i, 5 + i, 2, 1, c);
    }
  }
  return img;
}

Image Gamma() {
  Image img(100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // Ten flat steps of ten pixels from 0 to 255; x = 55 falls in step 5 and gives 141.
      int v = (x / 10) * 255 / 9;
      bool check = ((x / 2) + (y / 2)) % 2 == 0;
      // The upper half is solid; the lower half alternates 2 x 2 blocks of the same level and
      // black.
      int band = y < 50 ? v : (check ? 255 : 0) * v / 255;
      img.at(x, y) = {band, band, band};
    }
  return img;
}

// A short enveloped tone as 8-bit mono WAV.
bool WriteTone(const fs::path& path, double freq, double seconds, double sweep) {
  const int rate = 11025;
  // The fraction is dropped: 0.05 seconds is 551 samples.
  int n = int(rate * seconds);
  std::vector<uint8_t> data(static_cast<size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / n;
    // The phase is summed sample by sample, so a sweeping frequency bends the wave without jumps.
    // The sweep is the total change in hertz over the tone.
    phase += 2 * 3.14159265358979 * (freq + sweep * t) / rate;
    // Rises over the first twentieth and then falls to nearly nothing, which avoids a click at
    // either end.
    double env = std::min(1.0, t * 20) * (1 - t);
    // 8-bit WAV samples are unsigned with silence at 128. A swing of 60 stays within 68..188, so
    // the cast can't wrap.
    data[size_t(i)] = uint8_t(128 + 60 * env * std::sin(phase));
  }
  // The 44 bytes are 12 for the RIFF header, 24 for the format chunk and 8 for the data chunk's
  // header.
  std::vector<uint8_t> out(44 + data.size());
  auto put16 = [&](size_t o, uint32_t v) { out[o] = uint8_t(v); out[o + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  std::copy_n("RIFF", 4, out.begin());
  // The RIFF size leaves out its own first 8 bytes: 551 samples make a 595-byte file and a size of
  // 587.
  put32(4, uint32_t(out.size() - 8));
  std::copy_n("WAVEfmt ", 8, out.begin() + 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, rate);
  // Bytes per second equal the sample rate, because a mono 8-bit frame is one byte.
  put32(28, rate);
  put16(32, 1);
  put16(34, 8);
  std::copy_n("data", 4, out.begin() + 36);
  put32(40, uint32_t(data.size()));
  std::copy(data.begin(), data.end(), out.begin() + 44);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv_skingen GAME_DIR\n");
    return 2;
  }
  // Must come before the first Text call, which Splash already makes.
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "kv_skingen: %s\n", TTF_GetError());
    return 1;
  }
  fs::path root(argv[1]);
  fs::path shell = root / "tessaly" / "gfx" / "shell";
  fs::create_directories(shell);
  bool ok = true;
  // The write stands before && ok, so an earlier failure doesn't skip later files and a later
  // success doesn't hide it.
  auto save = [&](const std::string& name, const Image& img) { ok = WriteBmp(shell / (name + ".bmp"), img) && ok; };

  save("splash", Splash());

  // Button strip: 64 buttons of three plates each, 110 x 26 (text 78).
  const int bw = 110, bh = 26, buttons = 64;
  Image strip(bw, bh * 3 * buttons);
  // Plate s of button b starts at row (b * 3 + s) * 26, so plate 1 of button 2 starts at 182. The
  // whole strip is 4992 rows high.
  for (int b = 0; b < buttons; ++b)
    for (int s = 0; s < 3; ++s) strip.Paste(ButtonCell(bw, bh, s), 0, (b * 3 + s) * bh);
  save("btns_main", strip);
  Image manual(bw, bh * 3);
  for (int s = 0; s < 3; ++s) manual.Paste(ButtonCell(bw, bh, s), 0, s * bh);
  save("manual", manual);

  const std::pair<const char*, const char*> headings[] = {
      {"head_video", "VIDEO"}, {"head_multi", "MULTIPLAYER"}, {"head_custom", "CUSTOM GAME"},
      {"head_creategame", "CREATE GAME"}, {"head_vidoptions", "VIDEO OPTIONS"}, {"head_vidmodes", "VIDEO MODES"},
      {"head_specgames", "SPECTATE"}, {"head_room", "CHAT ROOMS"}, {"head_readme", "README"},
      {"head_lan", "LAN GAMES"}, {"head_inetgames", "INTERNET GAMES"}, {"head_filter", "FILTERS"},
      {"head_customize", "CUSTOMIZE"}, {"head_controls", "CONTROLS"}, {"head_advoptions", "ADVANCED"},
      {"head_config", "CONFIGURATION"}, {"head_audio", "AUDIO"}, {"vellum_logo", "VELLUM"}};
  for (const auto& [name, title] : headings) save(name, Heading(title));

  const char* boxes[] = {"cb_empty", "cb_checked", "cb_over", "cb_down", "cb_disabled"};
  for (int i = 0; i < 5; ++i) save(boxes[i], CheckBox(i));

  Image thumb(10, 18, Rgb{90, 96, 104});
  thumb.Frame(0, 0, 10, 18, kAmber);
  thumb.Fill(4, 4, 2, 10, kAmber);
  save("slider", thumb);

  Rgb bg{24, 26, 30};
  save("sm_dnarw", Arrow(16, 1, Rgb{170, 170, 170}, bg));
  save("sm_dnarf", Arrow(16, 1, kAmber, bg));
  const char* states[] = {"d", "f", "p"};
  // Indexed by the same s as states and pages, so the three arrays must keep the same order.
  const Rgb tints[] = {{170, 170, 170}, kAmber, {255, 230, 170}};
  for (int s = 0; s < 3; ++s) {
    // Just the up and down arrows get a warmer background in their third state; the larger side
    // arrows below keep bg.
    Rgb back = s == 2 ? Rgb{50, 40, 16} : bg;
    save(std::string("uparrow") + states[s], Arrow(16, 0, tints[s], back));
    save(std::string("dnarrow") + states[s], Arrow(16, 1, tints[s], back));
  }
  const char* pages[] = {"default", "flyover", "pressed"};
  for (int s = 0; s < 3; ++s) {
    save(std::string("larrow") + pages[s], Arrow(24, 2, tints[s], bg));
    save(std::string("rarrow") + pages[s], Arrow(24, 3, tints[s], bg));
  }
  save("up", Arrow(8, 0, kAmber, Rgb{0, 0, 0}));
  save("down", Arrow(8, 1, kAmber, Rgb{0, 0, 0}));

  const char* corner_states[] = {"n", "f", "d"};
  for (int s = 0; s < 3; ++s) {
    save(std::string("min_") + corner_states[s], Corner(0, s));
    save(std::string("cls_") + corner_states[s], Corner(1, s));
  }

  save("favorite", Star(true));
  save("nonfav", Star(false));
  save("windows", Panes());
  save("linux", Penguin());
  save("dedicate", Rack());
  save("listen", Monitor());
  save("proxy", Eye());
  save("secure", Shield(true));
  save("notsecure", Shield(false));
  save("lock", Lock(true));
  save("unlock", Lock(false));
  save("gamma", Gamma());

  // Interface sounds, where both playback paths look for them.
  const struct {
    const char* name;
    // A negative sweep lowers the pitch: 880 with -440 ends near 440, the reverse of the tone that
    // starts at 440 and climbs.
    double freq, seconds, sweep;
  } sounds[] = {{"launch_select1", 880, 0.05, 0},   {"launch_select2", 990, 0.06, 0},
                {"launch_upmenu1", 440, 0.18, 440}, {"launch_dnmenu1", 880, 0.18, -440},
                {"launch_glow1", 1320, 0.03, 0},    {"launch_deny1", 220, 0.15, -60},
                {"launch_deny2", 180, 0.2, -60}};
  fs::path media = root / "media", common = root / "tessaly" / "sound" / "Common";
  fs::create_directories(media);
  fs::create_directories(common);
  for (const auto& s : sounds) {
    ok = WriteTone(media / (std::string(s.name) + ".wav"), s.freq, s.seconds, s.sweep) && ok;
    ok = WriteTone(common / (std::string(s.name) + ".wav"), s.freq, s.seconds, s.sweep) && ok;
  }
  // Text closes its fonts itself, so none is open here.
  TTF_Quit();
  if (!ok) std::fprintf(stderr, "kv_skingen: could not write every file under %s\n", root.c_str());
  return ok ? 0 : 1;
}
