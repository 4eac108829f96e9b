// The player profile's set-info button opens the user-information dialog,
// which belongs to the hosting dialogs above this layer: start-up installs
// a runner for it, and the button stays disabled while there is none.
#pragma once
#include <functional>

namespace kv {

class CDlgBase;
class Control;

// Runs the dialog over `parent`, flying out of `button`: kIdOk or kIdCancel
// as it closed, or 0 when "user.scr" could not be read (already said on
// screen). The dialog changes the profile record in memory only; the
// profile dialog writes it on its own OK.
using SetInfoRunner = std::function<int(CDlgBase& parent, Control* button)>;

void SetSetInfoRunner(SetInfoRunner run);
const SetInfoRunner& GetSetInfoRunner();

}  // namespace kv
