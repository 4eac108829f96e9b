// The browser's dialogs, registered by name for "-opendialog" and tests.
#pragma once

namespace kv {

void WireBrowserDialogs();

}  // namespace kv
