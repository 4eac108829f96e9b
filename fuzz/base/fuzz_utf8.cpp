// The text rule on any bytes: conversions give valid UTF-8, cuts and steps
// land on character boundaries, and wide text round-trips.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"

// Hands one input, raw and converted, to the text helpers and traps when their results disagree or
// break a bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = kv::ToUtf8(in);
  if (!kv::IsUtf8(utf8)) __builtin_trap();
  // Starts from the raw bytes, so both conversion routes must treat malformed input alike to
  // match.
  if (kv::FromUtf16(kv::ToUtf16(in)) != utf8) __builtin_trap();
  for (size_t limit : {size_t(0), size / 2, size_t(511), size}) {
    const std::string_view cut = kv::Utf8Prefix(utf8, limit);
    if (cut.size() > limit || !kv::IsUtf8(cut)) __builtin_trap();
  }
  size_t chars = 0;
  for (size_t i = 0; i < in.size(); ++chars) {
    const size_t next = kv::Utf8Next(in, i);
    // The first test also makes the loop end, since i must grow each time.
    if (next <= i || kv::Utf8Prev(in, next) != i) __builtin_trap();
    i = next;
  }
  if (chars != kv::Utf8Length(in)) __builtin_trap();
  for (char c : kv::JsonString(in))
    if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();
  if (!kv::EqualFolded(in, utf8)) __builtin_trap();
  const std::string cell = kv::TerminalCell(in, 40);
  if (!kv::IsUtf8(cell) || !kv::IsUtf8(kv::TerminalText(in))) __builtin_trap();
  // A cut at a third may split a character; the result is ignored, so this only exercises the
  // call.
  kv::StartsWithFolded(in, in.substr(0, size / 3));
  return 0;
}
