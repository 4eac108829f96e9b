#include "browser/player_config.h"

#include <cstdlib>
#include <optional>
#include <sstream>

#include "config/config_file.h"
#include "config/profile.h"
#include "content/file_system.h"
#include "content/token.h"

namespace kv {

namespace {

PlayerConfigAccess& Access() {
  static PlayerConfigAccess access;
  return access;
}

struct Cache {
  bool loaded = false;
  float rate = 2500.0f;
  std::string name = "Player";
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// Key names by slot from gfx/shell/kb_keys.lst, so a rewrite of config.cfg
// keeps every binding in its own slot.
KeyNames ReadKeyNames() {
  KeyNames names;
  std::optional<std::string> text = LoadFile("gfx/shell/kb_keys.lst");
  if (!text) return names;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    CToken t(line);
    t.SetQuotedMode(true);
    t.SetCommentMode(true);
    std::string slot = t.NextToken();
    if (slot.empty() || slot.find_first_not_of("0123456789") != std::string::npos) continue;
    int index = std::atoi(slot.c_str());
    std::string name = t.NextToken();
    if (index < 0 || index >= kKeySlots || IsPlaceholderKey(name)) continue;
    names[size_t(index)] = name;
  }
  return names;
}

Cache& Loaded() {
  Cache& c = TheCache();
  if (c.loaded) return c;
  c.loaded = true;
  KeyNames none;
  ConfigFileAccess io = CurrentConfigFile();
  if (auto rate = GetConfigVariable(io, none, "rate")) {
    float r = static_cast<float>(std::atof(rate->c_str()));
    c.rate = r == 0.0f ? 2500.0f : r;
  }
  if (auto name = GetConfigVariable(io, none, "name"); name && !name->empty()) c.name = *name;
  return c;
}

}  // namespace

void SetPlayerConfigAccess(PlayerConfigAccess access) { Access() = std::move(access); }

void ResetPlayerConfigCache() { TheCache() = Cache{}; }

// The player profile owns the config record for the whole run; the file is
// read directly only where there is none (tools, tests).
float ConnectionRate() {
  if (Access().rate) return Access().rate();
  if (PlayerProfile* p = Profile()) return p->config.rate;
  return Loaded().rate;
}

void SetConnectionRate(float rate) {
  if (Access().set_rate) Access().set_rate(rate);
  else if (PlayerProfile* p = Profile()) p->config.rate = rate;
  else Loaded().rate = rate;
}

bool WritePlayerConfig() {
  if (Access().write) return Access().write();
  // The record is written whole, so the file and the record never disagree.
  if (Profile()) return SaveProfileConfig();
  char value[64];
  std::snprintf(value, sizeof value, "%f", double(Loaded().rate));
  return SetConfigVariable(CurrentConfigFile(), ReadKeyNames(), "rate", value, false);
}

std::string PlayerName() {
  if (Access().name) return Access().name();
  if (PlayerProfile* p = Profile()) return p->config.name;
  return Loaded().name;
}

}  // namespace kv
