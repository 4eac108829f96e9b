/*
 * Settles where the LAN search broadcasts. Address and port are resolved separately, so one may
 * come from a switch and the other from the environment. A text that fails its parser leaves the
 * value alone, adds a note to the error text and lets the next source try.
 */
#include "browser/lan_settings.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "base/param_text.h"

namespace kv {

bool ParseLanAddress(std::string_view text, uint32_t* address_net) {
  if (text.empty() || text.size() > 15) return false;
  in_addr a{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &a) != 1) return false;
  *address_net = a.s_addr;
  return true;
}

bool ParseLanPort(std::string_view text, uint16_t* port) {
  // Only digits pass, because strtol would also take signs and leading blanks. Five digits are at
  // most 99999, so the conversion cannot overflow.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const long v = std::strtol(std::string(text).c_str(), nullptr, 10);
  // The highest base is 65535 - 9 = 65526, whose tenth port is 65535.
  if (v < 1 || v > 65535 - (kLanPortCount - 1)) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

LanSettings ResolveLanSettings(const std::string& switch_address, const std::string& switch_port,
                               const char* env_address, const char* env_port, std::string* error) {
  LanSettings s;
  auto note = [&](const std::string& what) {
    // Notes are appended with "; " between them and text already in the string is kept, so the
    // caller should pass an empty one.
    if (error) *error += (error->empty() ? "" : "; ") + what;
  };
  bool have_address = false;
  for (const auto& [text, source] : {std::pair<std::string, const char*>{switch_address, "-lanbroadcast"},
                                     {env_address ? env_address : "", "KORVANE_LAN_BROADCAST"}}) {
    // An empty text counts as absent and gives no note. Once a source has won, later ones are not
    // even parsed, so a bad environment value behind a good switch goes unreported.
    if (have_address || text.empty()) continue;
    if (ParseLanAddress(text, &s.broadcast_net)) {
      s.broadcast_text = text;
      have_address = true;
    } else {
      note(std::string("ignoring ") + source + " \"" + text + "\": not a dotted IPv4 address");
    }
  }
  bool have_port = false;
  for (const auto& [text, source] : {std::pair<std::string, const char*>{switch_port, "-lanport"},
                                     {env_port ? env_port : "", "KORVANE_LAN_PORT"}}) {
    if (have_port || text.empty()) continue;
    if (ParseLanPort(text, &s.base_port)) have_port = true;
    else note(std::string("ignoring ") + source + " \"" + text + "\": not a port from 1 to 65526");
  }
  return s;
}

LanSettings LauncherLanSettings(std::string* error) {
  std::string address, port;
  if (FindSwitch("-lanbroadcast", true)) address = SwitchValue();
  if (FindSwitch("-lanport", true)) port = SwitchValue();
  return ResolveLanSettings(address, port, std::getenv("KORVANE_LAN_BROADCAST"), std::getenv("KORVANE_LAN_PORT"),
                            error);
}

}  // namespace kv
