#include "platform/font.h"

#include "platform/text_util.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <tuple>

#include "base/utf8.h"
#include "platform/canvas.h"

namespace kv {
namespace {

// Fonts stay open for the process: controls create them freely, as the
// dialogs did with their own font objects.
std::map<std::tuple<std::string, int, int, bool>, std::shared_ptr<Font>>& Cache() {
  static std::map<std::tuple<std::string, int, int, bool>, std::shared_ptr<Font>> cache;
  return cache;
}

// The face files, mapped once: every size of a face is opened from memory,
// where FreeType reads without a system call per read.
TTF_Font* OpenFace(const std::string& path, int size) {
  struct Mapped {
    void* data = nullptr;
    size_t size = 0;
  };
  static std::map<std::string, Mapped> files;
  auto it = files.find(path);
  if (it == files.end()) {
    Mapped m;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) m = {p, size_t(st.st_size)};
    }
    // The mapping outlives the descriptor, so the file can be closed here.
    if (fd >= 0) ::close(fd);
    // A failed mapping is stored as well, with null data, so later calls for this path go straight
    // to TTF_OpenFont.
    it = files.emplace(path, m).first;
  }
  if (!it->second.data) return TTF_OpenFont(path.c_str(), size);
  // The stream points into the mapping, which has to stay in place because SDL_ttf goes on reading
  // glyphs from it while the font is open.
  SDL_RWops* rw = SDL_RWFromConstMem(it->second.data, int(it->second.size));
  // The 1 makes SDL_ttf close the stream itself, also when opening fails.
  return rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
}

// SDL_ttf takes UTF-8; a text that is not UTF-8 is read as Latin-1.
std::string ForFace(std::string_view s) { return ToUtf8(s); }

}  // namespace

std::string Font::FacePath(std::string_view face, bool bold, bool italic) {
  std::string f = AsciiLowered(face);
  // Used for names that match neither test below, such as Arial.
  std::string family = "LiberationSans";
  if (f.find("courier") != std::string::npos || f.find("mono") != std::string::npos) family = "LiberationMono";
  if (f.find("times") != std::string::npos || f.find("serif") != std::string::npos) family = "LiberationSerif";
  std::string style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  const char* dirs[] = {"/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/truetype/liberation2/",
                        "/usr/share/fonts/liberation/"};
  for (const char* dir : dirs) {
    std::string path = std::string(dir) + family + "-" + style + ".ttf";
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  // The empty path tells Get to leave font_ null.
  return {};
}

std::shared_ptr<Font> Font::Get(std::string_view face, int height, int weight, bool italic) {
  height = std::clamp(height, 1, 512);
  bool bold = weight >= 600;
  auto key = std::make_tuple(AsciiLowered(face), height, bold ? 700 : 400, italic);
  auto it = Cache().find(key);
  if (it != Cache().end()) return it->second;
  std::shared_ptr<Font> font(new Font);
  font->height_ = height;
  if (TTF_WasInit() || TTF_Init() == 0) {
    std::string path = FacePath(face, bold, italic);
    // The faces are asked for by character height; Liberation's em is about 1.15 of that.
    font->size_ = std::max(1, height * 87 / 100);
    if (!path.empty()) font->font_ = OpenFace(path, font->size_);
  }
  Cache()[key] = font;
  return font;
}

Font::~Font() {
  if (!TTF_WasInit()) return;
  if (font_) TTF_CloseFont(font_);
  for (TTF_Font* f : fallbacks_) TTF_CloseFont(f);
}

int Font::LineHeight() const { return font_ ? TTF_FontLineSkip(font_) : height_; }

std::vector<Font::Run> Font::Runs(const std::string& utf8) const {
  std::vector<Run> runs;
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return {{font_, utf8}};
  for (char32_t c : DecodeText(utf8)) {
    TTF_Font* face = font_;
    if (!TTF_GlyphIsProvided32(font_, c)) {
      if (!fallbacks_open_) {
        fallbacks_open_ = true;
        for (const char* path : {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
          std::error_code ec;
          if (!std::filesystem::is_regular_file(path, ec)) continue;
          if (TTF_Font* f = OpenFace(path, size_)) fallbacks_.push_back(f);
        }
      }
      for (TTF_Font* f : fallbacks_)
        if (TTF_GlyphIsProvided32(f, c)) {
          face = f;
          break;
        }
    }
    if (runs.empty() || runs.back().face != face) runs.push_back({face, {}});
    AppendUtf8(runs.back().text, c);
  }
  return runs;
}

int Font::TextWidth(std::string_view text) const {
  if (!font_ || text.empty()) return 0;
  int total = 0;
  for (const Run& run : Runs(ForFace(text))) {
    int w = 0, h = 0;
    TTF_SizeUTF8(run.face, run.text.c_str(), &w, &h);
    total += w;
  }
  return total;
}

std::string Font::Shorten(std::string_view text, int width) const {
  std::string line(text);
  if (TextWidth(line) <= width) return line;
  // Whole characters go from the end until the rest and the dots fit.
  line = ToUtf8(line);
  while (!line.empty() && TextWidth(line + "...") > width) line.resize(Utf8Prev(line, line.size()));
  return line + "...";
}

std::vector<std::string> Font::WrapLines(std::string_view text, int width) const {
  std::vector<std::string> lines;
  const std::string utf8_text = ToUtf8(text);
  text = utf8_text;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view para = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    // Leading blanks are the paragraph's indentation and stay.
    size_t indent = std::min(para.size(), para.find_first_not_of(' '));
    std::string line(para.substr(0, indent));
    bool no_word = true;
    size_t i = indent;
    while (i < para.size()) {
      size_t end = para.find(' ', i);
      if (end == std::string_view::npos) end = para.size();
      std::string word(para.substr(i, end - i));
      std::string candidate = no_word ? line + word : line + " " + word;
      if (!no_word && TextWidth(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      no_word = false;
      // A single word wider than the box is cut character by character
      // (a first character wider than the box stands alone).
      for (;;) {
        const size_t first_end = Utf8Next(line, 0);  // past the first character's bytes
        if (line.size() <= first_end || TextWidth(line) <= width) break;
        size_t cut = Utf8Prev(line, line.size());
        while (cut > first_end && TextWidth(line.substr(0, cut)) > width) cut = Utf8Prev(line, cut);
        if (cut < first_end) cut = first_end;
        lines.push_back(line.substr(0, cut));
        line = line.substr(cut);
      }
      i = end + 1;
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

void Font::DrawLine(Canvas& canvas, const std::string& line, int x, int y, const Rect& clip, Color c) const {
  if (!font_ || line.empty()) return;
  SDL_Color col{Uint8((c >> 16) & 255), Uint8((c >> 8) & 255), Uint8(c & 255), 255};
  const std::vector<Run> runs = Runs(ForFace(line));
  if (runs.size() > 1) {
    // Each piece in its own face, on the line's baseline.
    for (const Run& run : runs) {
      const int ascent_gap = TTF_FontAscent(font_) - TTF_FontAscent(run.face);
      Font piece;
      piece.font_ = run.face;
      piece.fallbacks_open_ = true;  // this run's face was chosen already
      piece.DrawLine(canvas, run.text, x, y + ascent_gap, clip, c);
      piece.font_ = nullptr;  // borrowed
      int w = 0, h = 0;
      TTF_SizeUTF8(run.face, run.text.c_str(), &w, &h);
      x += w;
    }
    return;
  }
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(runs[0].face, runs[0].text.c_str(), col);
  if (!glyphs) return;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(glyphs);
  if (!argb) return;
  Rect area = Rect{x, y, argb->w, argb->h}.Intersect(clip).Intersect(canvas.bounds());
  for (int py = area.y; py < area.bottom(); ++py) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + size_t(py - y) * argb->pitch);
    uint32_t* out = canvas.Row(py);
    for (int px = area.x; px < area.right(); ++px) {
      uint32_t s = in[px - x];
      unsigned a = s >> 24;
      if (a == 0) continue;
      uint32_t d = out[px];
      uint32_t r = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        unsigned sc = (s >> sh) & 255, dc = (d >> sh) & 255;
        r |= uint32_t((sc * a + dc * (255 - a)) / 255) << sh;
      }
      out[px] = r;
    }
  }
  SDL_FreeSurface(argb);
}

int Font::Draw(Canvas& canvas, std::string_view text, const Rect& r, Color c, unsigned flags) const {
  std::vector<std::string> lines;
  if (flags & kTextWordWrap) {
    lines = WrapLines(text, r.w);
  } else {
    // Without wrapping only the text before the first line break is drawn.
    std::string line(text.substr(0, text.find_first_of("\r\n")));
    if (flags & kTextEllipsis) line = Shorten(line, r.w);
    lines.push_back(line);
  }
  // Kept at 1 or more because the box height is divided by it below.
  int lh = std::max(1, LineHeight());
  int total = lh * int(lines.size());
  // Wrapped text that does not fit keeps its start and loses whole lines at
  // the bottom: no line is cut through its glyphs, and centring never pushes
  // the first words above the box.
  size_t fit = size_t(std::max(1, r.h / lh));
  // A box 50 high with lines of 20 keeps two of five lines; one line stays even in a lower box.
  if ((flags & kTextWordWrap) && lines.size() > fit) lines.resize(fit);
  int shown = lh * int(lines.size());
  int y = r.y;
  // Centres the lines that are left: two lines of 20 in a box of 50 start 5 below its top.
  if (flags & kTextVCenter) y = r.y + (r.h - shown) / 2;
  for (const std::string& line : lines) {
    if (y >= r.bottom()) break;
    int w = TextWidth(line);
    int x = r.x;
    // A line wider than the box is shown from its start.
    if (w > r.w) x = r.x;
    else if (flags & kTextCenter) x = r.x + (r.w - w) / 2;
    else if (flags & kTextRight) x = r.right() - w;
    DrawLine(canvas, line, x, y, r, c);
    y += lh;
  }
  // Counted before lines were dropped, so the caller learns the height the full text needs: 100
  // for those five lines.
  return total;
}

}  // namespace kv
