// The configuration dialogs: the configure hub and what it opens (controls,
// game options, audio, video hub, video options, video modes) and the
// player profile. Each runs modally over `parent`, flying out of `button`
// when one is given, and returns the dialog's result.
#pragma once

namespace kv {

class CDlgBase;
class Control;

int RunConfigureDlg(CDlgBase& parent, Control* button);
int RunGameOptionsDlg(CDlgBase& parent, Control* button);
int RunAudioDlg(CDlgBase& parent, Control* button);
int RunVidSelectDlg(CDlgBase& parent, Control* button);
int RunVideoDlg(CDlgBase& parent, Control* button);
int RunVideoModeDlg(CDlgBase& parent, Control* button);
int RunKeyboardDlg(CDlgBase& parent, Control* button);
int RunPlayerProfileDlg(CDlgBase& parent, Control* button);

// Registers the dialogs by name ("configure", "gameoptions", "video",
// "audio", "controls", "profile"), the main menu's Configure button and
// the control kit's interface sounds.
void WireConfigDialogs();

}  // namespace kv
