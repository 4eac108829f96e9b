// The hosting dialogs: Create server in the internet and LAN games dialogs,
// the player profile's set-info button, and "-opendialog
// createserver|createserverlan|advanced|userinfo".
#pragma once

namespace kv {

void WireHostingDialogs();

}  // namespace kv
