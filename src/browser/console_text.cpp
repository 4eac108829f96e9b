/*
 * Cleans and checks foreign text before it goes into console commands: CleanConsoleWord drops
 * characters, while IsHostPort only accepts or refuses.
 */
#include "browser/console_text.h"

#include <cctype>

namespace kv {

std::string CleanConsoleWord(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Without the cast, bytes from 128 up could be negative and would be dropped as control
    // characters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '"' || c == ';') continue;
    out += c;
  }
  return out;
}

bool IsHostPort(std::string_view text) {
  std::string_view host = text;
  if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    std::string_view port = text.substr(colon + 1);
    // Five digits give at most 99999, so the sum cannot overflow; the range check then refuses
    // 65536. A second colon fails the digit test.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
  }
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  return true;
}

std::string PasswordCommand(std::string_view password) {
  return "password \"" + CleanConsoleWord(password) + "\"\n";
}

}  // namespace kv
