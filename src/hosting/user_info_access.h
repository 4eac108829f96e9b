// The user-information dialog's view of the player profile: the config
// record's mouse sensitivity and the config file's variables.
#pragma once
#include "hosting/option_dlg.h"

namespace kv {

// With write_record the config record goes to the config file as soon as
// the sensitivity changes (for a dialog opened on its own); the player
// profile dialog passes false and writes the record on its own OK.
UserInfoAccess ProfileUserInfoAccess(bool write_record);

}  // namespace kv
