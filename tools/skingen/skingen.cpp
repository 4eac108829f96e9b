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

// Channels are plain ints so blends can go through negative differences without wrapping; WriteBmp
// narrows them to bytes, so they must be within 0..255 by then.
struct Rgb {
  int r, g, b;
};

// Linear blend: t = 0 gives a and t = 1 gives b, with fractions cut off. Nothing is clamped, so t
// has to stay within 0..1. Mixing 80 and 34 at 0.5 gives 57.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t)};
}
// Unlike Mix this clamps, so a factor above 1 saturates at 255 instead of overflowing the byte
// written later. kAmber at 0.5 becomes 127, 90, 12.
Rgb Scale(Rgb a, double k) {
  return {std::clamp(int(a.r * k), 0, 255), std::clamp(int(a.g * k), 0, 255), std::clamp(int(a.b * k), 0, 255)};
}

const Rgb kAmber{255, 181, 24};
const Rgb kSteel{58, 64, 72};
const Rgb kDark{18, 20, 24};

// A picture held row by row from the top, with pixel (x, y) at index y * w + x. at() does no
// bounds check and is for coordinates known to be inside; Set, Fill, Frame and Paste drop whatever
// falls outside.
struct Image {
  int w, h;
  std::vector<Rgb> px;
  Image(int width, int height, Rgb fill = {0, 0, 0}) : w(width), h(height), px(size_t(width) * height, fill) {}
  Rgb& at(int x, int y) { return px[size_t(y) * w + x]; }
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = c;
  }
  // The loop bounds are the rectangle cut to the image, so a negative origin or an empty size
  // needs no check by the caller.
  void Fill(int x, int y, int fw, int fh, Rgb c) {
    for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
      for (int i = std::max(0, x); i < std::min(w, x + fw); ++i) at(i, j) = c;
  }
  // Draws inside the given rectangle: the far sides sit at x + fw - 1 and y + fh - 1, so a frame
  // of the full image size stays visible.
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

// The first directory holding the font wins; null means neither does. The caller owns the font and
// must close it.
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
  // Without the font the picture is simply left without text. Text reports nothing, so the bitmap
  // is still saved and the exit code does not change.
  if (!f) return;
  // Rendered in white because only the alpha of the result is used; the colour comes from c in the
  // blend below.
  SDL_Surface* raw = TTF_RenderText_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
  TTF_CloseFont(f);
  if (!raw) return;
  // The fixed format puts alpha in the top byte of every 32-bit pixel, which the shift by 24 below
  // relies on.
  SDL_Surface* s32 = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s32) return;
  if (x < 0) x = (img.w - s32->w) / 2;
  for (int j = 0; j < s32->h; ++j) {
    // Rows are stepped by pitch, in bytes, because a surface row may be longer than its visible
    // pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s32->pixels) + j * s32->pitch);
    for (int i = 0; i < s32->w; ++i) {
      int px = x + i, py = y + j;
      // Clipping is done here because at() does not check, and text may be wider or taller than
      // the image.
      if (px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
      double a = (row[i] >> 24) / 255.0;
      img.at(px, py) = Mix(img.at(px, py), c, a);
    }
  }
  SDL_FreeSurface(s32);
}

// Writes an uncompressed 24-bit BMP, built whole in memory and written in one go. The result is
// the stream's state after the write, so a path that cannot be opened gives false.
bool WriteBmp(const fs::path& path, const Image& img) {
  // BMP rows are padded to a multiple of four bytes: a 13 pixel row needs 39 and takes 40, a 110
  // pixel row needs 330 and takes 332.
  uint32_t stride = (uint32_t(img.w) * 3 + 3) & ~3u;
  uint32_t data = stride * uint32_t(img.h);
  // 54 is the 14 byte file header plus the 40 byte info header. Zero filling also sets the padding
  // and the header fields not written below, among them compression, where 0 means none.
  std::vector<uint8_t> out(54 + data, 0);
  // Bytes are stored one by one, low byte first, so the file is the same whatever the byte order
  // of the host.
  auto put16 = [&](size_t o, uint32_t v) { out[o] = uint8_t(v); out[o + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(img.w));
  put32(22, uint32_t(img.h));
  put16(26, 1);
  put16(28, 24);
  put32(34, data);
  for (int y = 0; y < img.h; ++y) {
    // A positive height in the header means the bottom row comes first, so image row 0 goes to the
    // last row of the file.
    uint8_t* row = out.data() + 54 + size_t(img.h - 1 - y) * stride;
    for (int x = 0; x < img.w; ++x) {
      Rgb c = img.px[size_t(y) * img.w + x];
      // BMP stores each pixel as blue, green, red.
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
    // The exponent below 1 makes the picture darken early: halfway down, 0.5 becomes about 0.62 of
    // the way to the dark colour.
    Rgb row = Mix(Rgb{28, 34, 44}, Rgb{6, 7, 10}, std::pow(t, 0.7));
    for (int x = 0; x < img.w; ++x) {
      // Full brightness at the centre column and 0.65 at the left edge. The square keeps the
      // middle nearly even: at x = 160 the factor is still about 0.91.
      double vignette = 1.0 - 0.35 * std::pow(std::abs(x - 320) / 320.0, 2);
      Rgb c = Scale(row, vignette);
      if (x % 32 == 0 || y % 32 == 0) c = Mix(c, Rgb{60, 70, 84}, 0.25);
      img.at(x, y) = c;
    }
  }
  // A thin rule under the heading area and a quiet wordmark: every dialog
  // is drawn over this picture, so it stays out of the way of their content.
  for (int x = 0; x < img.w; ++x) {
    // The rule is strongest at the centre and fades to nothing at the left edge; reading the pixel
    // back blends it over the gradient.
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
    // Dividing by h - 1 makes the last row reach the bottom colour exactly, so h must be at least
    // 2.
    double t = double(y) / (h - 1);
    // Light above dark looks raised; the pressed plate turns the gradient round to look sunk.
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
  // Two small studs in the edge colour, each four pixels in from its side: on a 110 pixel plate
  // they cover columns 4 to 6 and 103 to 105.
  img.Fill(4, h / 2 - 2, 3, 4, edge);
  img.Fill(w - 7, h / 2 - 2, 3, 4, edge);
  return img;
}

// Amber title on black, over a two pixel rule that is brightest at the left, where the text
// starts, and fades out to the right.
Image Heading(const std::string& title) {
  Image img(360, 44);
  for (int x = 0; x < img.w; ++x) {
    double fade = 1.0 - double(x) / img.w;
    img.Fill(x, 40, 1, 2, Scale(kAmber, 0.8 * fade));
  }
  Text(img, title, 4, 2, 30, kAmber);
  return img;
}

Image CheckBox(int state) {  // 0 empty, 1 checked, 2 over, 3 down, 4 disabled
  Image img(13, 13, Rgb{12, 12, 14});
  Rgb edge = state == 4 ? Rgb{56, 56, 56} : state == 2 || state == 3 ? kAmber : Rgb{150, 150, 150};
  img.Frame(0, 0, 13, 13, edge);
  // The 7 x 7 mark covers 3 to 9 of the 13 pixels, which leaves a two pixel gap to the frame on
  // every side.
  if (state == 1) img.Fill(3, 3, 7, 7, kAmber);
  if (state == 3) img.Fill(3, 3, 7, 7, Scale(kAmber, 0.5));
  return img;
}

// A filled triangle pointing up (dir 0), down (1), left (2) or right (3).
Image Arrow(int size, int dir, Rgb c, Rgb back) {
  Image img(size, size, back);
  // A quarter of the size is kept as margin at the tip and at the base. Size 16 gives a margin of
  // 4 and 8 rows, of widths 1, 1, 3, 3, 5, 5, 7, 7.
  int m = size / 4;
  for (int j = 0; j < size - 2 * m; ++j) {
    int half = j / 2;
    for (int k = -half; k <= half; ++k) {
      int a = size / 2 + k, b = m + j;
      // a runs across the arrow and b from tip to base. Swapping them turns the triangle on its
      // side, and counting b from the far edge mirrors it, so one loop serves four directions.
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

// The -1 asks Text to centre the letters horizontally; the vertical place is worked out for 10
// point text and comes to y = 1 in a 16 pixel icon.
Image Glyph(int size, const std::string& letters, Rgb fg, Rgb bg) {
  Image img(size, size, bg);
  img.Frame(0, 0, size, size, Scale(fg, 0.6));
  Text(img, letters, -1, (size - 11) / 2 - 1, 10, fg);
  return img;
}

Image Star(bool filled) {
  Image img(16, 16);
  const double pi = 3.14159265358979;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      double dx = x - 7.5, dy = y - 8.0;
      double ang = std::atan2(dy, dx), r = std::hypot(dx, dy);
      // The star's outline as a radius for each angle, from 3.2 in the notches to 7.0 at the tips.
      // The squared cosine of 2.5 times the angle peaks five times a turn, and the added quarter
      // turn puts one tip straight up, as y grows downwards.
      double edge = 3.2 + 3.8 * std::pow(std::abs(std::cos(2.5 * (ang + pi / 2))), 2);
      // The hollow star keeps only the outer 1.4 pixels of the same shape, so both icons line up.
      if (r <= edge && (filled || r > edge - 1.4)) img.at(x, y) = kAmber;
    }
  return img;
}

Image Lock(bool locked) {
  Image img(16, 16);
  Rgb c = locked ? kAmber : Rgb{140, 140, 140};
  img.Fill(3, 8, 10, 7, c);
  // The shackle's lower two rows overlap the body in the same colour, so the two join without a
  // seam.
  img.Frame(5, 2, 6, 8, c);
  // Blanking column 5 in rows 6 to 8 cuts the left leg from the body, which makes the lock look
  // open.
  if (!locked) img.Fill(5, 6, 1, 3, Rgb{0, 0, 0});
  return img;
}

Image Corner(int kind, int state) {  // kind 0 minimise, 1 close
  Image img(19, 19, state == 1 ? Rgb{40, 30, 10} : Rgb{24, 26, 30});
  Rgb c = state == 2 ? kAmber : state == 1 ? Rgb{255, 220, 140} : Rgb{170, 170, 170};
  img.Frame(0, 0, 19, 19, Scale(c, 0.6));
  if (kind == 0) {
    img.Fill(5, 12, 9, 2, c);
  } else {
    // Two diagonals over nine rows, drawn from both sides and crossing in the middle row; strokes
    // two pixels wide keep them from looking broken.
    for (int i = 0; i < 9; ++i) {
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
      // Ten grey bars, each ten pixels wide, from 0 to 255: the second is 28 and the last 255.
      int v = (x / 10) * 255 / 9;
      bool check = ((x / 2) + (y / 2)) % 2 == 0;
      // The lower half alternates 2 x 2 blocks of the bar's grey and black, under the solid bar of
      // the same grey.
      int band = y < 50 ? v : (check ? 255 : 0) * v / 255;
      img.at(x, y) = {band, band, band};
    }
  return img;
}

// A short enveloped tone as 8-bit mono WAV.
bool WriteTone(const fs::path& path, double freq, double seconds, double sweep) {
  const int rate = 11025;
  // The sample count is cut to a whole number: 0.05 seconds gives 551 samples.
  int n = int(rate * seconds);
  std::vector<uint8_t> data(static_cast<size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    double t = double(i) / n;
    // The phase is added up step by step rather than computed from the time, so a changing
    // frequency makes no jumps in the wave. The pitch moves evenly from freq towards freq + sweep.
    phase += 2 * 3.14159265358979 * (freq + sweep * t) / rate;
    // Rises over the first twentieth and then falls evenly to zero, so the tone neither starts nor
    // ends with a click.
    double env = std::min(1.0, t * 20) * (1 - t);
    // 8-bit WAV samples are unsigned with silence at 128; an amplitude of 60 keeps them between 68
    // and 188, clear of wrapping.
    data[size_t(i)] = uint8_t(128 + 60 * env * std::sin(phase));
  }
  // 44 bytes of header: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the head of the
  // data chunk.
  std::vector<uint8_t> out(44 + data.size());
  auto put16 = [&](size_t o, uint32_t v) { out[o] = uint8_t(v); out[o + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t o, uint32_t v) { put16(o, v & 0xFFFF); put16(o + 2, v >> 16); };
  std::copy_n("RIFF", 4, out.begin());
  // The RIFF size leaves out the tag and the size field themselves, hence the 8.
  put32(4, uint32_t(out.size() - 8));
  std::copy_n("WAVEfmt ", 8, out.begin() + 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, rate);
  // Bytes per second equal the sample rate because a mono 8-bit sample is one byte.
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

// Exit codes: 0 when every write succeeded, 1 when SDL_ttf did not start or a write failed, 2 for
// a wrong argument count.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv_skingen GAME_DIR\n");
    return 2;
  }
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "kv_skingen: %s\n", TTF_GetError());
    return 1;
  }
  fs::path root(argv[1]);
  fs::path shell = root / "tessaly" / "gfx" / "shell";
  fs::create_directories(shell);
  bool ok = true;
  // The write stands left of the && so that it runs even after an earlier failure; with the order
  // reversed, one bad file would skip all later ones.
  auto save = [&](const std::string& name, const Image& img) { ok = WriteBmp(shell / (name + ".bmp"), img) && ok; };

  save("splash", Splash());

  // Button strip: 64 buttons of three plates each, 110 x 26 (text 78).
  const int bw = 110, bh = 26, buttons = 64;
  // One column of plates, 4992 pixels high.
  Image strip(bw, bh * 3 * buttons);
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

  // The order must match the state numbers of CheckBox, since the index is passed on as the state.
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
  // Shared by the two loops below, so states and pages must list their variants in the same order
  // as these colours.
  const Rgb tints[] = {{170, 170, 170}, kAmber, {255, 230, 170}};
  for (int s = 0; s < 3; ++s) {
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

  // The position in this list is the state number handed to Corner.
  const char* corner_states[] = {"n", "f", "d"};
  for (int s = 0; s < 3; ++s) {
    save(std::string("min_") + corner_states[s], Corner(0, s));
    save(std::string("cls_") + corner_states[s], Corner(1, s));
  }

  save("favorite", Star(true));
  save("nonfav", Star(false));
  save("windows", Glyph(16, "W", Rgb{120, 170, 255}, Rgb{0, 0, 0}));
  save("linux", Glyph(16, "L", Rgb{240, 220, 120}, Rgb{0, 0, 0}));
  save("dedicate", Glyph(16, "D", Rgb{150, 220, 150}, Rgb{0, 0, 0}));
  save("listen", Glyph(16, "L", Rgb{180, 180, 180}, Rgb{0, 0, 0}));
  save("proxy", Glyph(16, "P", Rgb{200, 160, 255}, Rgb{0, 0, 0}));
  save("secure", Glyph(16, "S", Rgb{120, 230, 120}, Rgb{0, 0, 0}));
  save("notsecure", Glyph(16, "-", Rgb{140, 140, 140}, Rgb{0, 0, 0}));
  save("lock", Lock(true));
  save("unlock", Lock(false));
  save("gamma", Gamma());

  // Interface sounds, where both playback paths look for them.
  const struct {
    const char* name;
    // sweep is the change in pitch by the end of the tone: 440 with 440 climbs to 880, and 880
    // with -440 falls back to 440.
    double freq, seconds, sweep;
  } sounds[] = {{"launch_select1", 880, 0.05, 0},   {"launch_select2", 990, 0.06, 0},
                {"launch_upmenu1", 440, 0.18, 440}, {"launch_dnmenu1", 880, 0.18, -440},
                {"launch_glow1", 1320, 0.03, 0},    {"launch_deny1", 220, 0.15, -60},
                {"launch_deny2", 180, 0.2, -60}};
  fs::path media = root / "media", common = root / "tessaly" / "sound" / "Common";
  fs::create_directories(media);
  fs::create_directories(common);
  for (const auto& s : sounds) {
    // Each tone is written to both directories, and as in save the write comes first so that a
    // failure does not stop the rest.
    ok = WriteTone(media / (std::string(s.name) + ".wav"), s.freq, s.seconds, s.sweep) && ok;
    ok = WriteTone(common / (std::string(s.name) + ".wav"), s.freq, s.seconds, s.sweep) && ok;
  }
  TTF_Quit();
  if (!ok) std::fprintf(stderr, "kv_skingen: could not write every file under %s\n", root.c_str());
  return ok ? 0 : 1;
}
