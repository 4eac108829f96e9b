// The hosting dialogs: Create server in the internet and LAN games dialogs,
// and "-opendialog createserver|advanced|userinfo".
#pragma once

#include "hosting/option_dlg.h"

namespace kv {

void WireHostingDialogs();

// What the user-information dialog reads and stores outside its script,
// taken from the game's config file.
UserInfoAccess LauncherUserInfoAccess();

}  // namespace kv
