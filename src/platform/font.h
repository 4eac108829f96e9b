// Fonts by face name. The launcher's faces are mapped onto the metric-
// compatible Liberation fonts ("Arial" to Sans, "Courier New" to Mono,
// "Times New Roman" to Serif); characters these lack are drawn from the
// fallback faces (Droid Sans Fallback, DejaVu Sans) when installed. Texts
// are UTF-8 (base/utf8.h); one that is
// not valid UTF-8 came from outside and is drawn as Latin-1. Shortening and
// wrapping give UTF-8 and never cut through a character.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

typedef struct _TTF_Font TTF_Font;

namespace kv {

class Canvas;

inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;
inline constexpr int kWeightHeavy = 900;

class Font {
 public:
  // height: pixel height of the characters. Fonts are shared and cached.
  // Returns a font that draws nothing when no face file can be opened.
  static std::shared_ptr<Font> Get(std::string_view face, int height, int weight = kWeightNormal, bool italic = false);
  ~Font();

  int height() const { return height_; }
  int LineHeight() const;
  int TextWidth(std::string_view text) const;
  // The text, or as much of its start as fits in width followed by "...".
  std::string Shorten(std::string_view text, int width) const;
  // Breaks text into lines no wider than width (at blanks where possible, and at line feeds).
  std::vector<std::string> WrapLines(std::string_view text, int width) const;
  // See Canvas::DrawText.
  int Draw(Canvas& canvas, std::string_view text, const Rect& r, Color c, unsigned flags) const;

  // Path of the font file used for a face (empty when none is installed).
  static std::string FacePath(std::string_view face, bool bold, bool italic);

 private:
  Font() = default;
  void DrawLine(Canvas& canvas, const std::string& line, int x, int y, const Rect& clip, Color c) const;
  // Pieces of a UTF-8 line, each with the face that has its characters.
  struct Run {
    TTF_Font* face;
    std::string text;
  };
  std::vector<Run> Runs(const std::string& utf8) const;
  TTF_Font* font_ = nullptr;
  // Faces for the characters the face lacks (CJK and the like), opened at
  // the first such character.
  mutable std::vector<TTF_Font*> fallbacks_;
  mutable bool fallbacks_open_ = false;
  int size_ = 0;
  int height_ = 0;
};

}  // namespace kv
