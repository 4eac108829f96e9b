/*
 * Builds the callbacks through which a dialog reads and changes mouse sensitivity and config
 * variables, looking up the profile at each call instead of holding on to it.
 */
#include "hosting/user_info_access.h"

#include "config/config_file.h"
#include "config/key_lists.h"
#include "config/profile.h"

namespace kv {

UserInfoAccess ProfileUserInfoAccess(bool write_record) {
  UserInfoAccess a;
  // Without a profile the value of a fresh ConfigRecord is given.
  a.sensitivity = [] { return Profile() ? Profile()->config.sensitivity : ConfigRecord{}.sensitivity; };
  a.set_sensitivity = [write_record](float value) {
    if (!Profile()) return;
    Profile()->config.sensitivity = value;
    if (write_record) SaveProfileConfig();
  };
  a.set_variable = [](const std::string& name, const std::string& value, bool setinfo) {
    return SetConfigFileVariable(name, value, setinfo);
  };
  a.get_variable = [](const std::string& name) { return GetConfigVariable(CurrentConfigFile(), KeyTableNames(), name); };
  return a;
}

}  // namespace kv
