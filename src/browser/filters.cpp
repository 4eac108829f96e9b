#include "browser/filters.h"

#include <algorithm>
#include <cstdint>

#include "browser/info_string.h"
#include "browser/recent_servers.h"
#include "browser/server_info.h"
#include "content/file_system.h"
#include "mods/mod_registry.h"
#include "platform/text_util.h"
#include "platform/settings_store.h"

namespace kv {

namespace {

// A setting that is absent reads as 0, so the filter is off.
bool On(std::string_view section, const char* name) { return ReadSettingInt(section, name, 0) != 0; }

std::string_view LastPathPart(std::string_view p) {
  size_t cut = p.size();
  while (cut > 0 && p[cut - 1] != '/' && p[cut - 1] != '\\') --cut;
  return p.substr(cut);
}

// strncasecmp in the C locale, without its call (the filters' walk makes
// one per record): unlike EqualNoCase, it stops at a zero byte inside both.
bool IEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

// Round trip in whole milliseconds; values a file can hold but no network
// produces are held to a range the group weights can multiply safely.
int64_t PingMs(const CServerInfo& s) {
  // svping is in seconds: 0.0425 becomes 42. The negated test below also sends a NaN to 0.
  const double ms = s.svping * 1000.0;
  if (!(ms > 0.0)) return 0;
  // Faster than a millisecond is measured, not 0: the ping filter must not
  // take a loopback or LAN server for one that never answered.
  if (ms < 1.0) return 1;
  return ms >= 1e9 ? int64_t{1000000000} : static_cast<int64_t>(ms);
}

}  // namespace

std::string ActiveFilterGame() {
  const std::string dir = AsciiLowered(ModValue(CurrentMod(), "gamedir"));
  return dir.empty() || dir == kBaseGameDir ? std::string(kBrandedGameDir) : dir;
}

bool CustomGameActive(std::string_view active_dir) {
  return !active_dir.empty() && !EqualNoCase(active_dir, kBrandedGameDir) && !EqualNoCase(active_dir, kBaseGameDir);
}

std::vector<std::string> FilterGameChoices() {
  std::vector<std::string> dirs = {kBrandedGameDir};
  std::vector<std::string> mods;
  for (const ModRecord* r = ModRegistryHead(); r; r = r->next) {
    const std::string dir = AsciiLowered(ModValue(r, "gamedir"));
    if (dir.empty() || dir == kBaseGameDir || dir == kBrandedGameDir) continue;
    if (std::find(mods.begin(), mods.end(), dir) == mods.end()) mods.push_back(dir);
  }
  std::sort(mods.begin(), mods.end());
  dirs.insert(dirs.end(), mods.begin(), mods.end());
  return dirs;
}

std::string FilterGameDir(std::string_view section, std::string_view active_dir) {
  // This edition lists its own game only; with a custom game active the
  // choice made for it stands, else the active game itself.
  if (!CustomGameActive(active_dir)) return kBrandedGameDir;
  const std::string chosen = ReadSettingText(section, "Filter Game Name", "");
  const auto choices = FilterGameChoices();
  if (EqualNoCase(ReadSettingText(section, "Filter Game For", ""), active_dir) &&
      std::find(choices.begin(), choices.end(), AsciiLowered(chosen)) != choices.end())
    return AsciiLowered(chosen);
  return AsciiLowered(active_dir);
}

FilterSettings ReadFilterSettings(std::string_view section, std::string_view current_game_dir, bool vellum) {
  FilterSettings f;
  f.responded = On(section, "Filter Responded");
  f.not_empty = On(section, "Filter Empty");
  f.not_full = On(section, "Filter Full");
  f.favorites = On(section, "Filter Favorite");
  f.ping = On(section, "Filter Ping");
  f.ping_limit = ReadSettingInt(section, "Filter PingMax", -1);
  f.map = On(section, "Filter Map");
  f.map_name = ReadSettingText(section, "Filter Map Name", "").substr(0, kFilterMapMax);
  f.linux_only = On(section, "Filter OS");
  f.dedicated = On(section, "Filter Dedicated");
  f.secure = On(section, "Filter Secure");
  f.proxies_only = On(section, "Filter IsProxy");
  f.no_proxies = On(section, "Filter IsNotProxy");
  f.proxy_choice = f.proxies_only || f.no_proxies;
  f.recent = On(section, "Filter Recent");
  if (vellum) {
    f.game = true;
    f.game_dir = std::string(current_game_dir);
  } else {
    f.game = On(section, "Filter Game");
    f.game_dir = ReadSettingText(section, "Filter Game Name", "Korvane");
    if (f.game_dir.empty() || f.game_dir == "Korvane") f.game_dir = "tessaly";
  }
  // The game filter is always on: the edition's game, or the custom game's.
  f.game = true;
  f.game_dir = FilterGameDir(section, current_game_dir);
  return f;
}

// Clearing secure matters as much as setting the proxy fields, since ApplyFilters would otherwise
// hide proxies without the secure mark.
void ForceSpectatorFilters(FilterSettings& f) {
  f.proxies_only = true;
  f.proxy_choice = true;
  f.no_proxies = false;
  f.secure = false;
}

bool ServerOfGame(const CServerInfo& s, std::string_view game_dir) { return IEqual(LastPathPart(s.dir), game_dir); }

namespace {

// The rules that look at one record alone, in their order; kGrouped: it
// passed them and is a proxy of a resolved source, which its group decides.
FilterVerdict RecordVerdict(const CServerInfo& s, const FilterSettings& f, bool refresh_ended,
                            const std::vector<RecentServer>& recent) {
  if (f.recent && !IsRecentServer(recent, s.address, s.port)) return FilterVerdict::kHidden;
  const int64_t ms = PingMs(s);
  bool hide = (f.responded && s.noresponse) || (f.not_empty && s.maxplayers > 0 && s.currentplayers < 1) ||
              (f.not_full && s.maxplayers > 0 && s.currentplayers == s.maxplayers) ||
              (f.favorites && !s.favorite) ||
              (f.ping && f.ping_limit != -1 && (ms > f.ping_limit || (refresh_ended && ms == 0))) ||
              (f.game && !s.GameUnknown() && !ServerOfGame(s, f.game_dir)) ||
              (f.map && !IEqual(s.map, f.map_name)) || (f.linux_only && s.svos != 'l') ||
              (f.dedicated && s.svtype != 'd') || (f.secure && !s.secure);
  if (hide) return FilterVerdict::kHidden;
  if (f.proxy_choice) {
    if (f.proxies_only && !s.proxy && !s.GameUnknown()) return FilterVerdict::kHidden;
    if (f.no_proxies) return s.proxy ? FilterVerdict::kHidden : FilterVerdict::kShown;
  }
  // A source that was never resolved is no address: it shares no group.
  return s.proxy && s.proxy_ip != 0 ? FilterVerdict::kGrouped : FilterVerdict::kShown;
}

}  // namespace

FilterVerdict FilterServer(CServerInfo& s, const FilterSettings& f, bool refresh_ended) {
  if (f.recent) return FilterVerdict::kGrouped;  // the recent list is a file: read once per walk
  const FilterVerdict v = RecordVerdict(s, f, refresh_ended, {});
  if (v == FilterVerdict::kGrouped) return v;
  s.filtered = v == FilterVerdict::kHidden;
  if (!s.filtered && s.proxy) {
    s.group_maxplayers = s.maxplayers;
    s.group_currentplayers = s.currentplayers;
  }
  return v;
}

bool ApplyFilters(CServerInfo* head, const FilterSettings& f, bool refresh_ended, FilterWalk* walk) {
  std::vector<CServerInfo*>* shown = walk ? &walk->shown : nullptr;
  if (walk) *walk = {};
  // Visible member of each proxy group, by source address and port.
  struct Group {
    uint32_t ip;
    int port;
    CServerInfo* visible;
  };
  std::vector<Group> groups;
  bool grouped = false;
  const std::vector<RecentServer> recent = f.recent ? LoadRecentServers() : std::vector<RecentServer>();
  for (CServerInfo* s = head; s; s = s->next) {
    if (walk) ++walk->records;
    const FilterVerdict v = RecordVerdict(*s, f, refresh_ended, recent);
    s->filtered = v == FilterVerdict::kHidden;
    if (v == FilterVerdict::kHidden) continue;
    if (v == FilterVerdict::kShown) {
      if (s->proxy) {
        s->group_maxplayers = s->maxplayers;
        s->group_currentplayers = s->currentplayers;
      }
      if (shown) shown->push_back(s);
      continue;
    }
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const Group& x) { return x.ip == s->proxy_ip && x.port == s->proxy_port; });
    if (g == groups.end()) {
      groups.push_back({s->proxy_ip, s->proxy_port, s});
      s->group_maxplayers = s->maxplayers;
      s->group_currentplayers = s->currentplayers;
      continue;
    }
    grouped = true;
    CServerInfo* k = g->visible;
    const int64_t a = PingMs(*k), b = PingMs(*s);
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    __extension__ using Wide = __int128;
    auto weight = [](const CServerInfo& x, int64_t ping) -> Wide {
      Wide div = Wide{x.currentplayers} + 1;
      if (div == 0) div = 1;
      return Wide{x.maxplayers} * ping * ping / div;
    };
    const Wide wk = weight(*k, lo), wr = weight(*s, hi);
    if (wr > wk) {
      k->filtered = true;
      s->group_maxplayers = s->maxplayers + k->group_maxplayers;
      s->group_currentplayers = k->group_currentplayers + s->currentplayers;
      g->visible = s;
    } else {
      s->filtered = true;
      k->group_maxplayers += s->maxplayers;
      k->group_currentplayers += s->currentplayers;
    }
  }
  // A group's member is known to be shown only once the walk is over.
  if (shown)
    for (const Group& g : groups) shown->push_back(g.visible);
  if (walk) walk->grouped = grouped;
  return grouped;
}

// The responded, favorites, ping and no_proxies choices are not sent; ApplyFilters handles them
// locally. A dedicated filter with game "opl" and map "foo" gives "\type\d\gamedir\opl\map\foo". A
// value that InfoSetValueForKey refuses is simply left out, as its result is not checked.
std::string BuildFilterString(const FilterSettings& f) {
  std::string out;
  auto add = [&](bool cond, const char* key, std::string_view value) {
    if (cond) InfoSetValueForKey(out, key, value, kFilterStringLimit);
  };
  add(f.dedicated, "type", "d");
  add(f.secure, "secure", "1");
  add(f.game && !f.game_dir.empty(), "gamedir", f.game_dir);
  add(f.map && !f.map_name.empty(), "map", f.map_name);
  add(f.linux_only, "linux", "1");
  add(f.not_empty, "empty", "1");
  add(f.not_full, "full", "1");
  add(f.proxies_only, "proxy", "1");
  return out;
}

// The cut comes before the removal, so "a/b:c" gives "abc", and characters past the 32nd do not
// move up into freed places.
std::string CleanFilterMapName(std::string_view name) {
  std::string out(name.substr(0, kFilterMapMax));
  std::erase_if(out, [](char c) { return c == '%' || c == '\\' || c == '/' || c == ':'; });
  return out;
}

}  // namespace kv
