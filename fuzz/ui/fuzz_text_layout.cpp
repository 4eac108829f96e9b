// A mod's readme goes through the text view's layout: any text at any width
// must lay out without fault, every run inside the view (a lone character
// wider than the view aside) and at a place that is not left of the view.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static auto font = kv::Font::Get("Arial", 11);
  int width = 1 + (data[0] | (data[1] << 8)) % 700;
  // Long inputs are cut: the layout measures text, which is slow under the fuzzer.
  std::string_view text(reinterpret_cast<const char*>(data + 2), std::min<size_t>(size - 2, 4096));
  for (const kv::TextLine& line : kv::LayoutPlainText(*font, text, width))
    for (const kv::TextRun& run : line.runs) {
      if (run.x < 0) std::abort();
      if (run.text.size() > 1 && run.x + font->TextWidth(run.text) > width) std::abort();
    }
  return 0;
}
