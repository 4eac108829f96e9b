/*
 * Builds the configuration hub and the game-options and audio dialogs, and registers these and
 * their sibling dialogs by name. The hub opens the others from its buttons. The two settings
 * dialogs fill their controls from the player profile's config record, let the player change only
 * the controls, and write everything back in one step before they close. Both refuse to open
 * without a profile, since storing relies on there being one. WireConfigDialogs has to run before
 * a dialog can be opened by its name.
 */
#include "config/config_dialogs.h"

#include <cstdio>
#include <iterator>

#include "base/launcher.h"
#include "base/param_text.h"
#include "config/dialog_util.h"
#include "config/interface_sound.h"
#include "config/profile.h"
#include "engine/video_modes.h"
#include "content/messages.h"
#include "engine/engine.h"
#include "ui/named_dialogs.h"
#include "ui/prompt_dlg.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

using namespace cfg;

// Added to a button's id to get its help text's id: the buttons use 10 to 14, the helps 110 to
// 114.
constexpr int kHelpOffset = 100;

// --- configure hub ------------------------------------------------------------

class CConfigureDlg : public CDlgBase {
 public:
  explicit CConfigureDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_config");
    set_transition_window(true);
  }

 protected:
  enum { kControls = 10, kAudio, kVideo, kUpdate, kDone };
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    const int bw = ButtonWidth(), bh = ButtonHeight();
    const int x = TextNumber(480, 0) + 70, help_x = x + bw + 10;
    // The help takes what is left, less a margin of 10: with x at 70, buttons 150 wide and a
    // launcher 640 wide, it starts at 230 and is 400 wide.
    const int help_w = Launcher().launcher_width - 10 - help_x;
    int y = 180;
    struct RowDef {
      int id, caption, help;
    };
    std::vector<RowDef> rows = {{kControls, 248, 149}, {kAudio, 249, 148}, {kVideo, 250, 147}};
    // The updater belongs to the platform's own distribution, not to content mode.
    if (!FindSwitch("-vellum")) rows.push_back({kUpdate, 322, 324});
    // Done comes after the optional update row, and positions are counted up in the loop, so no
    // gap appears: Done sits at 300 without the update row and at 340 with it.
    rows.push_back({kDone, 247, 150});
    for (const RowDef& r : rows) {
      Button(this, r.id, {x, y, bw, bh}, TextByNumber(r.caption));
      Help(this, r.id + kHelpOffset, {help_x, y, help_w, bh}, TextByNumber(r.help));
      y += 40;
    }
    SetFocus(Item(kControls));
    return true;
  }
  void OnCommand(int id, Control* from) override {
    switch (id) {
      case kControls: RunKeyboardDlg(*this, from); break;
      case kAudio: RunAudioDlg(*this, from); break;
      case kVideo: RunVidSelectDlg(*this, from); break;
      case kUpdate:
        // Closing the launcher for an updater that is not there would look
        // like an update that never came.
        if (!UpdaterInstalled()) {
          ShowPrompt(1, NoUpdaterText());
        } else if (ShowPrompt(0, TextByNumber(438)) == kPromptOk) {
          // Nothing is started here. The flag is only left for the launcher, and the hub closes so
          // that it can be acted on.
          Launcher().run_updater = true;
          Done();
        }
        break;
      case kDone:
      case kIdOk: Done(); break;
      default: CDlgBase::OnCommand(id, from);
    }
    Invalidate();
  }
  // Cancelling takes the same way out as Done, so the resume notice is not skipped.
  void OnCancel() override { Done(); }

 private:
  void Done() {
    // The hook is optional and is tested before the call.
    if (Engine().ResumeNotice) Engine().ResumeNotice();
    EndDialog(kIdOk);
  }
};

// --- game options ---------------------------------------------------------------

class CGameOptionsDlg : public CDlgBase {
 public:
  // The profile is only read while the dialog is open; Ok() alone writes to it, so changed boxes
  // have no effect until then.
  explicit CGameOptionsDlg(CDialog* parent) : CDlgBase(0, parent) { SetHeading("head_advoptions"); }

 protected:
  enum { kCrosshair = 10, kReverse, kMouseLook, kLookSpring, kLookStrafe, kFilter, kJoystick, kJoyLook, kAim,
         kConsole, kSensitivity, kSensitivityLabel };
  // A box's help is control kHelpBase + the box's number.
  static constexpr int kHelpBase = 200;
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    PlayerProfile* p = Profile();
    // Returning here also protects Ok(), which uses the profile without checking it.
    if (!p) {
      ShowText(0, 72);
      return false;
    }
    const ConfigRecord& c = p->config;
    struct Box {
      int id, caption, help;  // help 0: none
      bool on;
    } const boxes[] = {
        {kCrosshair, 561, 562, c.crosshair != 0},     {kReverse, 170, 177, c.m_pitch < 0},
        {kMouseLook, 171, 178, c.mouse_look},         {kLookSpring, 172, 179, c.lookspring != 0},
        {kLookStrafe, 173, 180, c.lookstrafe != 0},   {kFilter, 174, 181, c.m_filter != 0},
        {kJoystick, 175, 182, c.joystick != 0},       {kJoyLook, 176, 183, c.joystick_look},
        {kAim, 397, 0, c.sv_aim != 0},                {kConsole, 497, 496, c.console != 0}};
    // Two columns of five; each box has its help on the line below it.
    for (size_t i = 0; i < std::size(boxes); ++i) {
      // Box 7, for example, falls in the second column, third line: x 340, y 122 + 2 * 40 = 202.
      const int x = i < 5 ? 60 : 340, y = 122 + int(i % 5) * 40;
      Check(this, boxes[i].id, {x, y, 260, 22}, TextByNumber(boxes[i].caption), boxes[i].on);
      if (boxes[i].help)
        Help(this, kHelpBase + boxes[i].id, {x + 20, y + 22, 250, 16}, TextByNumber(boxes[i].help))->SetFont(10);
    }
    Label(this, kSensitivityLabel, {60, 330, 200, 20}, TextByNumber(184), true);
    // The slider counts tenths, so 30 stands for a sensitivity of 3.0 and the range is 0.1 to
    // 20.0.
    Slider(this, kSensitivity, {60, 352, 300, 24}, 1, 200, int(c.sensitivity * 10));
    // Kept apart from the slider, which cannot show every value: 2.75 appears as 27, yet is saved
    // as 2.75 unless the player moves the slider.
    sensitivity_ = c.sensitivity;
    Button(this, kIdOk, {60, 404, ButtonWidth(), ButtonHeight()}, TextByNumber(247));
    // Must come after the boxes are made, because it looks them up by id.
    FollowMouseLook();
    return true;
  }
  void OnCommand(int id, Control* from) override {
    // Runs before the base class gets the command, and the command is still passed on below.
    if (id == kMouseLook) FollowMouseLook();
    if (id == kIdOk) Ok();
    else CDlgBase::OnCommand(id, from);
  }
  void OnScroll(Control* from, int code, int position) override {
    // Only the end of a movement counts; a slider let go at 45 gives 4.5.
    if (from && from->id() == kSensitivity && code == kScrollEnd) sensitivity_ = position * 0.1f;
  }

 private:
  // The cast is unchecked, so the id must belong to one of the check boxes.
  bool On(int id) const { return static_cast<CODBlendCheckBox*>(Item(id))->checked(); }
  void FollowMouseLook() {
    // With mouse look on, look spring and look strafe have no effect.
    const bool free = !On(kMouseLook);
    Item(kLookSpring)->Enable(free);
    Item(kLookStrafe)->Enable(free);
  }
  void Ok() {
    ConfigRecord& c = Profile()->config;
    // Reversing changes only the sign, so the player's own pitch speed survives: 0.022 becomes
    // -0.022 and back. A pitch of 0 matches neither case and stays 0.
    if ((On(kReverse) && c.m_pitch > 0) || (!On(kReverse) && c.m_pitch < 0)) c.m_pitch = -c.m_pitch;
    auto f = [&](int id) { return On(id) ? 1.0f : 0.0f; };
    c.crosshair = f(kCrosshair);
    c.mouse_look = On(kMouseLook);
    c.lookspring = f(kLookSpring);
    c.lookstrafe = f(kLookStrafe);
    c.m_filter = f(kFilter);
    c.joystick = f(kJoystick);
    c.joystick_look = On(kJoyLook);
    c.sv_aim = f(kAim);
    c.console = f(kConsole);
    c.sensitivity = sensitivity_;
    SaveProfileConfig();
    EndDialog(kIdOk);
  }
  float sensitivity_ = 3;
};

// --- audio ----------------------------------------------------------------------

class CAudioDlg : public CDlgBase {
 public:
  // EngineSettingsChanged() gives access to a flag shared beyond this dialog, so its value on
  // opening is copied before any box can change it.
  explicit CAudioDlg(CDialog* parent) : CDlgBase(0, parent), remembered_(EngineSettingsChanged()) {
    SetHeading("head_audio");
  }

 protected:
  enum { kVolume = 10, kMp3, kSuit, kHiSound, kUseCd, kA3d, kEax, kHint, kVolumeLabel, kMp3Label };
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    PlayerProfile* p = Profile();
    if (!p) {
      ShowText(0, 72);
      return false;
    }
    const ConfigRecord& c = p->config;
    Label(this, kVolumeLabel, {60, 130, 250, 20}, TextByNumber(143), true);
    Slider(this, kVolume, {60, 152, 300, 24}, 0, 100, int(c.volume * 100));
    // MP3 tracks are this platform's only music, so their volume is always offered.
    Label(this, kMp3Label, {60, 186, 250, 20}, TextByNumber(593), true);
    // Runs from 0 to 127 instead of 0 to 100, and fractions are cut off: a stored 0.5 is shown at
    // 63, which Store() turns back into about 0.496.
    Slider(this, kMp3, {60, 208, 300, 24}, 0, 127, int(c.MP3Volume * 127));
    // Hidden and disabled, but it has to exist: Store() reads its position to write the suit
    // volume back, and without the control that lookup would have nothing to read.
    auto* suit = Slider(this, kSuit, {60, 240, 300, 24}, 0, 100, int(c.suitvolume * 100));
    suit->Show(false);
    suit->Enable(false);
    Check(this, kHiSound, {60, 250, 280, 24}, TextByNumber(146), c.hisound != 0);
    // The music volume serves as a switch here: any value other than 0 shows as ticked, and it is
    // stored as exactly 1 or 0.
    Check(this, kUseCd, {60, 280, 280, 24}, TextByNumber(598), c.bgmvolume != 0);
    Check(this, kA3d, {60, 310, 280, 24}, TextByNumber(246), int(c.s_a3d) != 0);
    Check(this, kEax, {60, 340, 280, 24}, TextByNumber(427), int(c.s_eax) != 0);
    Help(this, kHint, {380, 250, 220, 80}, TextByNumber(418));
    Button(this, kIdOk, {60, 390, ButtonWidth(), ButtonHeight()}, TextByNumber(247));
    return true;
  }
  void OnCommand(int id, Control* from) override {
    // Any click on these boxes sets the flag, without comparing old and new values, so ticking and
    // unticking a box still leaves it set.
    if (id == kHiSound || id == kA3d || id == kEax) EngineSettingsChanged() = true;
    if (id == kIdOk) Store();
    else CDlgBase::OnCommand(id, from);
  }
  void OnCancel() override {
    EngineSettingsChanged() = remembered_;
    Store();
  }

 private:
  bool On(int id) const { return static_cast<CODBlendCheckBox*>(Item(id))->checked(); }
  int Pos(int id) const { return static_cast<CODSlider*>(Item(id))->pos(); }
  // Both Done and cancelling end here. Positions are scaled back by the same factors that
  // OnInitDialog used, so the two must be changed together.
  void Store() {
    ConfigRecord& c = Profile()->config;
    c.bgmvolume = On(kUseCd) ? 1.0f : 0.0f;
    c.volume = Pos(kVolume) * 0.01f;
    c.MP3Volume = Pos(kMp3) * (1.0f / 127);
    c.suitvolume = Pos(kSuit) * 0.01f;
    c.hisound = On(kHiSound) ? 1.0f : 0.0f;
    c.s_a3d = On(kA3d) ? 1.0f : 0.0f;
    c.s_eax = On(kEax) ? 1.0f : 0.0f;
    SaveProfileConfig();
    // A running engine hears the new volumes at once.
    char buf[32];
    // The engine takes variables as text; %f writes six decimals, so 0.5 is sent as 0.500000,
    // which fits the buffer easily.
    std::snprintf(buf, sizeof buf, "%f", double(c.MP3Volume));
    SetVariableText("MP3Volume", buf);
    std::snprintf(buf, sizeof buf, "%f", double(c.volume));
    SetVariableText("volume", buf);
    EndDialog(kIdOk);
  }
  bool remembered_;
};

// The dialog lives on this stack frame, so it lasts exactly as long as the run and nothing has to
// be freed. The button may be null, as it is when a dialog is opened by name.
template <class D>
int Run(CDlgBase& parent, Control* button) {
  D dlg(&parent);
  return RunFrom(parent, button, dlg);
}

}  // namespace

int RunConfigureDlg(CDlgBase& parent, Control* button) { return Run<CConfigureDlg>(parent, button); }
int RunGameOptionsDlg(CDlgBase& parent, Control* button) { return Run<CGameOptionsDlg>(parent, button); }
int RunAudioDlg(CDlgBase& parent, Control* button) { return Run<CAudioDlg>(parent, button); }

void WireConfigDialogs() {
  // The kit reaches the interface sounds only through this hook, so it is set together with the
  // dialogs.
  SetInterfaceSoundHook(PlayInterfaceSoundById);
  // Opened by name, a dialog has no button it came from, hence the null; its result is dropped,
  // since the registered function returns nothing.
  RegisterNamedDialog("configure", [](CDlgBase& p) { RunConfigureDlg(p, nullptr); });
  RegisterNamedDialog("gameoptions", [](CDlgBase& p) { RunGameOptionsDlg(p, nullptr); });
  RegisterNamedDialog("audio", [](CDlgBase& p) { RunAudioDlg(p, nullptr); });
  RegisterNamedDialog("video", [](CDlgBase& p) { RunVidSelectDlg(p, nullptr); });
  RegisterNamedDialog("controls", [](CDlgBase& p) { RunKeyboardDlg(p, nullptr); });
  RegisterNamedDialog("profile", [](CDlgBase& p) { RunPlayerProfileDlg(p, nullptr); });
}

}  // namespace kv
