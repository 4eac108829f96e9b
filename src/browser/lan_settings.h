// Where the LAN search broadcasts: an IPv4 address and the first of ten
// ports. The launcher's switches -lanbroadcast ADDR and -lanport N win over
// the environment variables KORVANE_LAN_BROADCAST and KORVANE_LAN_PORT;
// without either the game's own values hold, the IPv4 broadcast address
// 255.255.255.255 and 27015. Tests and the demo network use the loopback
// broadcast address 127.255.255.255 and ports of their own, so nothing of
// theirs leaves the machine. Only dotted addresses are taken: nothing here
// looks a name up.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline constexpr uint16_t kLanDefaultBasePort = 27015;
inline constexpr int kLanPortCount = 10;
inline constexpr char kLanDefaultBroadcast[] = "255.255.255.255";

struct LanSettings {
  uint32_t broadcast_net = 0xFFFFFFFFu;  // network order
  uint16_t base_port = kLanDefaultBasePort;
  std::string broadcast_text = kLanDefaultBroadcast;
};

// A dotted IPv4 address; false for anything else.
bool ParseLanAddress(std::string_view text, uint32_t* address_net);
// A base port that leaves room for the ten ports: 1 to 65526.
bool ParseLanPort(std::string_view text, uint16_t* port);

// The settings from the given switch values (empty when absent) and
// environment values (null when unset), in that order of precedence. A bad
// value is skipped (the next source counts) and described in `error`.
LanSettings ResolveLanSettings(const std::string& switch_address, const std::string& switch_port,
                               const char* env_address, const char* env_port, std::string* error = nullptr);

// The launcher's settings: its parameter text, then its environment.
LanSettings LauncherLanSettings(std::string* error = nullptr);

}  // namespace kv
