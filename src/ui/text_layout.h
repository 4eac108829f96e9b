// Laying plain text out in a proportional face so that it keeps its shape:
// leading blanks indent a line (and the lines it wraps onto), and a run of
// two or more blanks moves the next word to the character column it stands
// at, so option tables line up. Tabs stop every 8 columns.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace kv {

// One shown line: pieces of text at pixel offsets from the left edge.
struct TextRun {
  int x = 0;
  std::string text;
};
struct TextLine {
  std::vector<TextRun> runs;
};
// Lays text out for a view `width` pixels wide. Every run ends within the
// width, except a single character wider than the whole view.
std::vector<TextLine> LayoutPlainText(const Font& font, std::string_view text, int width);

}  // namespace kv
