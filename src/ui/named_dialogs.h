// Dialogs that can be opened by name: the "-opendialog NAME" development
// switch, and tests that want one dialog without clicking through the menus.
// Each subsystem registers its dialogs during start-up (shell/dialog_wiring).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kv {

class CDlgBase;

// Runs the dialog modally over `parent` (the main menu) and returns when it closes.
using NamedDialogOpener = std::function<void(CDlgBase& parent)>;

// A later registration under the same name replaces the earlier one; an
// empty opener removes the name.
void RegisterNamedDialog(const std::string& name, NamedDialogOpener open);
// False when no dialog of that name is registered.
bool OpenNamedDialog(const std::string& name, CDlgBase& parent);
bool HasNamedDialog(const std::string& name);
// Registered names in sorted order.
std::vector<std::string> NamedDialogNames();

}  // namespace kv
