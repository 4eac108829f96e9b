/*
 * Reads one settings section into a FilterChoices and writes it back under the same keys, so the
 * dialog edits a copy until it saves. The ping limit is stored in milliseconds but edited as an
 * index into kPingLimits. The setters apply the exclusion rule only when a box changes; loading
 * takes stored values as they are.
 */
#include "browser/filter_choices.h"

#include "browser/filters.h"
#include "platform/settings_store.h"
#include "platform/text_util.h"

namespace kv {

namespace {
bool On(std::string_view section, const char* name) { return ReadSettingInt(section, name, 0) != 0; }
}  // namespace

// Clears both other boxes, while each of those clears only this one, so no_proxies and secure can
// be on together. Switching a box off changes no other.
void FilterChoices::SetProxiesOnly(bool on) {
  proxies_only = on;
  if (on) no_proxies = secure = false;
}

void FilterChoices::SetNoProxies(bool on) {
  no_proxies = on;
  if (on) proxies_only = false;
}

void FilterChoices::SetSecure(bool on) {
  secure = on;
  if (on) proxies_only = false;
}

// Matches exactly: 250 gives index 2, but 300, or the -1 read for a missing key, gives 0.
int PingLimitIndex(int ping_max) {
  for (int i = 0; i < kPingLimitCount; ++i)
    if (kPingLimits[i] == ping_max) return i;
  return 0;
}

FilterChoices LoadFilterChoices(std::string_view section) {
  FilterChoices c;
  c.responded = On(section, "Filter Responded");
  c.ping = On(section, "Filter Ping");
  c.ping_index = PingLimitIndex(ReadSettingInt(section, "Filter PingMax", -1));
  // The key says "Full" but a set value hides full servers; "Filter Empty" works the same way.
  c.not_full = On(section, "Filter Full");
  c.not_empty = On(section, "Filter Empty");
  c.favorites = On(section, "Filter Favorite");
  c.recent = On(section, "Filter Recent");
  c.game = On(section, "Filter Game");
  c.game_dir = FilterGameDir(section, ActiveFilterGame());
  c.map = On(section, "Filter Map");
  c.map_name = CleanFilterMapName(ReadSettingText(section, "Filter Map Name", ""));
  c.linux_only = On(section, "Filter OS");
  c.dedicated = On(section, "Filter Dedicated");
  c.secure = On(section, "Filter Secure");
  c.proxies_only = On(section, "Filter IsProxy");
  c.no_proxies = On(section, "Filter IsNotProxy");
  return c;
}

void SaveFilterChoices(std::string_view section, const FilterChoices& c, bool vellum) {
  auto put = [&](const char* name, bool on) { WriteSettingInt(section, name, on ? 1 : 0); };
  put("Filter Ping", c.ping);
  // An index outside the list is stored as the first limit, 100.
  int index = c.ping_index >= 0 && c.ping_index < kPingLimitCount ? c.ping_index : 0;
  WriteSettingInt(section, "Filter PingMax", kPingLimits[index]);
  put("Filter Empty", c.not_empty);
  put("Filter Full", c.not_full);
  put("Filter Responded", c.responded);
  put("Filter Favorite", c.favorites);
  put("Filter Recent", c.recent);
  put("Filter Game", vellum || c.game);
  put("Filter OS", c.linux_only);
  put("Filter Dedicated", c.dedicated);
  put("Filter Secure", c.secure);
  put("Filter Map", c.map);
  WriteSettingText(section, "Filter Map Name", c.map ? CleanFilterMapName(c.map_name) : std::string());
  if (!vellum) {
    std::string dir = c.game_dir;
    // Keeps the last path part, so "games/Foo" is stored as "foo".
    if (size_t cut = dir.find_last_of("/\\"); cut != std::string::npos) dir = dir.substr(cut + 1);
    WriteSettingText(section, "Filter Game Name", dir.empty() ? std::string("Korvane") : AsciiLowered(dir));
    // A choice holds while the game it was made for is active.
    WriteSettingText(section, "Filter Game For", ActiveFilterGame());
  }
  put("Filter IsProxy", c.proxies_only);
  put("Filter IsNotProxy", c.no_proxies);
}

}  // namespace kv
