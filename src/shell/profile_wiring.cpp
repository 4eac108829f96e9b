#include "shell/profile_wiring.h"

#include "browser/player_config.h"
#include "config/profile.h"

namespace kv {

void InstallProfileForOthers() {
  PlayerConfigAccess access;
  // Profile() is asked each time: the record is reloaded, never replaced,
  // but a call after the profile is gone must not reach freed memory.
  access.rate = [] { return Profile() ? Profile()->config.rate : 2500.0f; };
  access.set_rate = [](float rate) {
    if (Profile()) Profile()->config.rate = rate;
  };
  access.write = [] { return SaveProfileConfig(); };
  access.name = [] { return Profile() ? Profile()->config.name : std::string("Player"); };
  SetPlayerConfigAccess(std::move(access));
}

void RemoveProfileForOthers() {
  SetPlayerConfigAccess({});
  ResetPlayerConfigCache();
}

}  // namespace kv
