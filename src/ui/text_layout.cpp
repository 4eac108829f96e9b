/*
 * Turns text into lines of placed runs. Each paragraph has its tabs expanded to blanks, then its
 * words are set one by one: a word joins the last run, starts a new run at its character column,
 * or wraps. Columns are counted in the expanded text and become pixels through the width of "0",
 * so the expansion has to come first.
 */
#include "ui/text_layout.h"

#include <algorithm>

namespace kv {
namespace {

constexpr int kTabStop = 8;

std::string ExpandTabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      // Fills up to the next multiple of 8: after 3 characters a tab adds 5 blanks, after 8 it
      // adds 8.
      out.append(size_t(kTabStop) - out.size() % kTabStop, ' ');
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<TextLine> LayoutPlainText(const Font& font, std::string_view text, int width) {
  std::vector<TextLine> out;
  width = std::max(1, width);
  const int cell = std::max(1, font.TextWidth("0"));
  const int space = std::max(1, font.TextWidth(" "));
  size_t pos = 0;
  // The <= gives text that ends in a line feed an empty last line, and empty text one line.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string p = ExpandTabs(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    TextLine line;
    size_t lead = p.find_first_not_of(' ');
    if (lead == std::string::npos) {
      out.push_back(line);
      continue;
    }
    // Lines a paragraph wraps onto hang at its indentation, as long as that
    // leaves room for text.
    int indent = std::min(int(lead) * cell, std::max(0, width / 2));
    int end_x = 0;
    bool first_word = true;
    size_t i = lead;
    while (i < p.size()) {
      size_t blanks = 0;
      while (i < p.size() && p[i] == ' ') ++i, ++blanks;
      if (i >= p.size()) break;
      size_t word_end = std::min(p.size(), p.find(' ', i));
      std::string word = p.substr(i, word_end - i);
      int column = int(i);
      i = word_end;
      // A word one blank after the last stays in its run when the run still fits.
      if (!first_word && blanks < 2 && !line.runs.empty()) {
        TextRun& run = line.runs.back();
        std::string joined = run.text + " " + word;
        int w = font.TextWidth(joined);
        if (run.x + w <= width) {
          run.text = std::move(joined);
          end_x = run.x + w;
          continue;
        }
      }
      int ww = font.TextWidth(word);
      // With 8-pixel cells a word at column 20 goes to 160, or to 174 when the text before it ends
      // at 170 and a blank is 4 wide.
      int x = first_word || blanks < 2 ? indent : std::max(end_x + space, column * cell);
      // A later word after a single blank gets here only when the joined run was too wide, so it
      // wraps.
      if (!first_word && (blanks < 2 || x + ww > width)) {
        out.push_back(std::move(line));
        line = TextLine{};
        x = indent;
      }
      // A word wider than a whole line is cut character by character.
      while (x + ww > width && word.size() > 1) {
        // Each pass cuts at least one character, so the loop ends: at 10 pixels a letter, 25
        // letters in a width of 100 become 10, 10 and 5.
        size_t cut = word.size() - 1;
        while (cut > 1 && x + font.TextWidth(std::string_view(word).substr(0, cut)) > width) --cut;
        line.runs.push_back({x, word.substr(0, cut)});
        out.push_back(std::move(line));
        line = TextLine{};
        word = word.substr(cut);
        ww = font.TextWidth(word);
        x = indent;
      }
      line.runs.push_back({x, word});
      end_x = x + ww;
      first_word = false;
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace kv
