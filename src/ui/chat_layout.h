// How a chat message becomes the display lines of the chat pane: the
// sender's label, the text wrapped to the pane's width (at blanks where it
// can, character by character where a word is longer than the line), and
// the colours of own, other and system lines. Measuring is passed in, so
// the layout is the same for the pane's font and for tests.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace kv {

using MeasureText = std::function<int(std::string_view)>;

struct ChatFit {
  size_t count = 0;  // bytes of the whole characters that fit
  int end = 0;       // offset + their width
};
// The longest beginning of `text` that fits between `offset` and `width`:
// all of it, else up to the last blank that fits (the blank dropped), else
// as many characters as fit, at least one.
ChatFit FitChatText(std::string_view text, int width, int offset, const MeasureText& measure);

struct ChatDisplayLine {
  bool continuation = false;
  std::string text;
  Color text_color = 0;
  bool has_label = false;
  std::string label;
  Color label_color = 0;
  int label_width = 0;
};

struct ChatColours {
  Color system = Rgb(255, 255, 255);
  Color own_text = Rgb(255, 255, 255);
  Color other_text = Rgb(180, 127, 56);
  Color own_label = Rgb(192, 192, 192);
  Color other_label = Rgb(127, 100, 56);
  Color private_label = Rgb(255, 180, 24);
};

inline constexpr size_t kChatMessageMax = 2048;

// The text as UTF-8 (a Latin-1 one converted) without tabs, line ends and
// the other control characters (they have no place on a one-line row); at
// most 2048 bytes of whole characters are kept.
std::string CleanChatText(std::string_view text);

// The display lines of one message. `sender` null: a system line.
// `private_target` non-null: a private message to that name. `own_name`
// decides own and other colours (compared without regard to case).
std::vector<ChatDisplayLine> LayoutChatMessage(const char* sender, std::string_view text, const char* private_target,
                                               std::string_view own_name, int client_width,
                                               const MeasureText& measure, const ChatColours& colours = {});

}  // namespace kv
