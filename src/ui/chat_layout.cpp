#include "ui/chat_layout.h"

#include "base/utf8.h"

namespace kv {

ChatFit FitChatText(std::string_view text, int width, int offset, const MeasureText& measure) {
  if (text.empty()) return {0, offset};
  const int whole = measure(text);
  if (offset + whole <= width) return {text.size(), offset + whole};

  // Cuts go between characters only: a beginning that ends inside one
  // measures as a different text.
  std::vector<size_t> ends;  // byte end of each character
  for (size_t i = 0; i < text.size();) ends.push_back(i = Utf8Next(text, i));
  // The widths of beginnings grow with their length, so the longest one
  // that fits is found by halving rather than by trying every length.
  size_t lo = 0, hi = ends.size() - 1;  // characters; the whole text does not fit
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (offset + measure(text.substr(0, ends[mid - 1])) <= width) lo = mid;
    else hi = mid - 1;
  }
  const size_t fits = lo ? ends[lo - 1] : 0;  // bytes
  // The last blank (not the first character) that the fitting part reaches.
  if (fits >= 1) {
    const size_t blank = text.substr(0, fits + 1).rfind(' ');
    if (blank != std::string_view::npos && blank >= 1 && blank <= fits)
      return {blank, offset + measure(text.substr(0, blank))};
  }
  // A word longer than the line: as many characters as fit, at least one.
  const size_t cut = fits >= 1 ? fits : ends[0];
  return {cut, offset + measure(text.substr(0, cut))};
}

std::string CleanChatText(std::string_view text) {
  // Peers' texts arrive in either encoding; the pane holds UTF-8.
  const std::u32string chars = DecodeText(text);
  std::string out;
  out.reserve(text.size() < kChatMessageMax ? text.size() : kChatMessageMax);
  std::string one;
  for (char32_t c : chars) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    one.clear();
    AppendUtf8(one, c);
    if (out.size() + one.size() > kChatMessageMax) break;
    out += one;
  }
  return out;
}

std::vector<ChatDisplayLine> LayoutChatMessage(const char* sender, std::string_view raw, const char* private_target,
                                               std::string_view own_name, int client_width,
                                               const MeasureText& measure, const ChatColours& colours) {
  const std::string text = CleanChatText(raw);
  ChatDisplayLine first;
  if (!sender) {
    first.text_color = colours.system;
  } else {
    // The sender's name is text from the network as well.
    const std::string name = CleanChatText(sender);
    first.has_label = true;
    first.label = private_target ? "<" + name + " -> " + CleanChatText(private_target) + ">" : "<" + name + ">";
    const bool own = EqualFolded(name, own_name);
    first.label_color = private_target ? colours.private_label : own ? colours.own_label : colours.other_label;
    first.text_color = own ? colours.own_text : colours.other_text;
  }

  const int usable = client_width - 22;
  int first_width = usable;
  if (first.has_label) {
    first.label_width = FitChatText(first.label, usable, 8, measure).end + 2;
    first_width = usable - first.label_width;
  }
  std::vector<ChatDisplayLine> lines;
  ChatFit fit = FitChatText(text, first_width, 8, measure);
  first.text = text.substr(0, fit.count);
  lines.push_back(std::move(first));
  size_t at = fit.count;
  while (at < text.size()) {
    // A blank where the line was cut is dropped; a cut inside a word keeps
    // every character.
    if (text[at] == ' ') ++at;
    if (at >= text.size()) break;
    std::string_view rest = std::string_view(text).substr(at);
    fit = FitChatText(rest, usable, 8, measure);
    ChatDisplayLine line;
    line.continuation = true;
    line.text = std::string(rest.substr(0, fit.count));
    line.text_color = lines.front().text_color;
    lines.push_back(std::move(line));
    at += fit.count;
  }
  return lines;
}

}  // namespace kv
