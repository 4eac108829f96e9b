// The custom games dialog on the main menu's Custom Game button and as
// "-opendialog customgames".
#pragma once

namespace kv {

void WireCustomGamesDialogs();

}  // namespace kv
