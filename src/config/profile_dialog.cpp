/*
 * Fills the dialog's controls from the in-memory player profile and reads them back through
 * Scratch() when the dialog closes. Cancel compares that result with the record to decide whether
 * to ask; OK, or a confirmed Cancel, goes through Apply(), which writes the config and decal files
 * and then replaces the record. The set-info dialog edits the record directly instead, so changed_
 * notes that and backup_ can undo it. The logo preview and the decal files are both made from
 * logo_ and the selected colour.
 */
#include "base/launcher.h"
#include "config/config_dialogs.h"
#include "config/config_controls.h"
#include "config/dialog_util.h"
#include "config/key_lists.h"
#include "config/logo.h"
#include "config/profile.h"
#include "config/set_info_runner.h"
#include "content/content_lists.h"
#include "mods/mod_content_values.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "engine/engine.h"
#include "base/console_value.h"
#include "platform/settings_store.h"
#include "platform/atomic_file.h"
#include "platform/text_util.h"
#include "ui/borderless_edit.h"

#include <algorithm>

namespace kv {

namespace {

using namespace cfg;

class CPlayerProfileDlg : public CDlgBase {
 public:
  explicit CPlayerProfileDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_customize");
    // Taken before OnInitDialog() or the set-info dialog can touch the record, so a declined
    // Cancel brings back the opening values.
    if (Profile()) backup_ = *Profile();
  }

 protected:
  enum { kName = 10, kNameLabel, kHiModels, kVoice, kForceMic, kMic, kMicLabel, kSpeaker, kSpeakerLabel, kHint,
         kLogoPrev, kLogoNext, kLogoLabel, kColour, kColourLabel, kSetInfo, kLogoFile };
  // The name box refuses what the create-server dialog refuses (quotes,
  // ';', control characters): they would be cut from the name when it is
  // written, so the box shows what the game gets.
  class CNameEdit : public CBorderLessEdit {
   public:
    using CBorderLessEdit::CBorderLessEdit;
    bool OnText(const std::string& text) override {
      const std::string kept = CleanServerText(text);
      if (!kept.empty()) CBorderLessEdit::OnText(kept);
      return true;
    }
  };
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    PlayerProfile* p = Profile();
    if (!p) {
      ShowText(0, 72);
      return false;
    }
    const ConfigRecord& c = p->config;
    Label(this, kNameLabel, {50, 120, 200, 20}, TextByNumber(209), true);
    auto* name = Add<CNameEdit>(kName, Rect{50, 142, 250, 22});
    name->set_limit(31);
    name->SetText(CleanServerText(c.name));
    Check(this, kHiModels, {50, 180, 260, 24}, TextByNumber(410), c.cl_himodels != 0);
    Check(this, kVoice, {50, 210, 260, 24}, TextByNumber(591), c.voice_modenable != 0);
    Check(this, kForceMic, {50, 240, 260, 24}, TextByNumber(597), c.voice_forcemicrecord != 0);
    // No mixer control on this platform: the microphone level reads as full.
    Label(this, kMicLabel, {50, 274, 260, 20}, TextByNumber(588));
    Slider(this, kMic, {50, 294, 250, 22}, 0, 100, 100);
    Label(this, kSpeakerLabel, {50, 322, 260, 20}, TextByNumber(589));
    // Adding 0.5 rounds to the nearest step: a voice_scale of 0.29 gives 29 even when the float
    // product falls just short.
    Slider(this, kSpeaker, {50, 342, 250, 22}, 0, 100, int(c.voice_scale * 100 + 0.5f));
    Help(this, kHint, {50, 368, 270, 30}, TextByNumber(590));

    Label(this, kLogoLabel, {360, 120, 220, 20}, TextByNumber(284), true);
    Button(this, kLogoPrev, {360, 226, 30, 24}, "<");
    Button(this, kLogoNext, {530, 226, 30, 24}, ">");
    // The chosen logo's file, between the arrows.
    Help(this, kLogoFile, {394, 226, 132, 24}, std::string())->SetFormat(kTextCenter | kTextVCenter | kTextEllipsis);
    Label(this, kColourLabel, {360, 262, 220, 20}, TextByNumber(311), true);
    colours_ = Add<CODColorComboBox>(kColour, Rect{360, 284, 200, 21});
    colours_->SetListHeight(8 * 15 + 6);
    for (const LogoColour& lc : LogoColours()) colours_->AddText(lc.shown);
    const int bw = ButtonWidth(), bh = ButtonHeight();
    Button(this, kIdOk, {50, 410, bw, bh}, TextByNumber(247));
    auto* info = Button(this, kSetInfo, {70 + bw, 410, bw, bh}, TextByNumber(505));
    info->SetDisabled(!GetSetInfoRunner());

    const int colour = colours_->FindText(p->logo_colour);
    colours_->Select(colour >= 0 ? colour : 0);
    logos_ = ListLogos(Launcher().base_dir);
    // Logos the player added to the own game folder's logos/ are offered too.
    if (!Launcher().user_dir.empty()) {
      // Sorting puts a name found in both folders side by side, which std::unique needs to drop
      // the second. LoadLogo() decides which folder's file is read.
      for (std::string& own : ListLogos(Launcher().user_dir)) logos_.push_back(std::move(own));
      std::sort(logos_.begin(), logos_.end());
      logos_.erase(std::unique(logos_.begin(), logos_.end()), logos_.end());
    }
    // Goes into the record itself, so that this default alone does not look like an edit when
    // Cancel compares the record with Scratch().
    if (p->logo == "None" && !logos_.empty()) p->logo = logos_.front();
    logo_index_ = 0;
    for (size_t i = 0; i < logos_.size(); ++i)
      if (logos_[i] == p->logo) logo_index_ = int(i);
    LoadLogo();
    // No control here changes the model; the path is kept for Scratch() to turn back into a name.
    // "Scout" becomes "scout.bmp", then the first listed name containing that text; without a
    // match "scout.bmp" stays.
    std::string model = c.model.empty() ? std::string("scout") : c.model;
    model_path_ = AsciiLowered(model) + ".bmp";
    for (const ModelRecord& m : ListModels())
      if (m.name.find(model_path_) != std::string::npos) {
        model_path_ = m.name;
        break;
      }
    SetFocus(name);
    return true;
  }

  void OnCommand(int id, Control* from) override {
    switch (id) {
      case kLogoPrev:
      case kLogoNext: StepLogo(id == kLogoNext ? 1 : -1); break;
      case kSetInfo:
        // A missing runner counts as 0, like an unreadable file. kIdCancel takes neither branch
        // and leaves the button usable.
        if (const int result = GetSetInfoRunner() ? GetSetInfoRunner()(*this, from) : 0; result == kIdOk)
          changed_ = true;  // the record's sensitivity: Cancel asks before dropping it
        else if (result == 0 && from)
          from->Enable(false);  // no readable user.scr
        break;
      case kIdOk: Ok(); break;
      default: CDlgBase::OnCommand(id, from);
    }
    Invalidate();
  }
  // Another colour recolours the preview.
  void OnNotify(int id, int code, Control*) override {
    if (id == kColour && code == kNotifySelChange) Invalidate();
  }
  void OnCancel() override {
    // changed_ covers edits already in the record, which the comparison cannot see;
    // ProfilesDiffer() covers those still in the controls. Any answer but OK restores the opening
    // record, and the dialog closes as cancelled either way.
    if (changed_ || ProfilesDiffer(Scratch(), *Profile())) {
      if (ShowPrompt(0, TextByNumber(242)) == kPromptOk) Apply();
      else *Profile() = backup_;
    }
    EndDialog(kIdCancel);
  }
  void PaintExtras(Canvas& mem, const Rect&) override {
    const Rect frame{410, 144, 74, 74};
    mem.Frame(frame, Rgb(110, 110, 110));
    if (logo_.width <= 0) return;
    // Pixels are indexes into the ramp, so a new colour needs a repaint but no reload of the file.
    const auto ramp = LogoRamp(LogoColours()[Colour()].rgb);
    // Whole-number zoom into the 64 pixels inside a 5-pixel margin: a logo 16 wide is drawn at 4
    // times its size, one 64 wide at its own.
    const int scale = 64 / logo_.width;
    for (int y = 0; y < logo_.height; ++y)
      for (int x = 0; x < logo_.width; ++x)
        mem.Fill({frame.x + 5 + x * scale, frame.y + 5 + y * scale, scale, scale},
                 ramp[logo_.pixels[size_t(y * logo_.width + x)]]);
  }

 private:
  bool On(int id) const { return static_cast<CODBlendCheckBox*>(Item(id))->checked(); }
  // The chosen colour's place in LogoColours() (the list holds them in that order).
  size_t Colour() const {
    const int i = colours_->selection();
    return i >= 0 && size_t(i) < LogoColours().size() ? size_t(i) : 0;
  }
  std::string LogoName() const {
    return logo_index_ >= 0 && size_t(logo_index_) < logos_.size() ? logos_[size_t(logo_index_)] : "None";
  }
  void LoadLogo() {
    logo_ = LogoBitmap{};
    if (Control* file = Item(kLogoFile)) file->SetText(LogoName());
    if (logos_.empty()) return;
    std::string bytes;
    // The player's own copy first. A logo larger than the limit is never read
    // whole: its first bytes still tell a picture of the wrong size from a
    // file that is too long.
    bool too_large = false;
    bool read = ReadFileUpTo(WriteRoot() + "/logos/" + LogoName(), bytes, kLogoFileMax, &too_large);
    // An own copy that is too large ends the search: the base folder's file does not quietly take
    // its place.
    if (!read && !too_large) read = ReadFileUpTo(Launcher().base_dir + "/logos/" + LogoName(), bytes, kLogoFileMax, &too_large);
    // 0 means a usable picture; other values are the number of the message to show. 1401, which
    // takes the logo's name, also covers a file found in neither folder.
    int problem = read || too_large ? ReadLogoBitmap(bytes, logo_) : 1401;
    if (too_large && problem == 0) problem = 1401;
    if (problem) {
      // An oversized file may have decoded well from its first bytes, so logo_ is emptied again
      // and is neither painted nor written as a decal.
      logo_ = LogoBitmap{};
      if (problem == 1401) ShowTextFormatted(0, 1401, {LogoName()});
      else ShowText(0, problem);
    }
  }
  void StepLogo(int step) {
    if (IsMultiplayerGame()) {
      // Declining keeps both the game and the logo; agreeing disconnects before the logo changes.
      if (ShowPrompt(0, TextByNumber(470)) != kPromptOk) return;
      ExecuteCommand("disconnect\n");
      ForceEngineFrame();
    }
    const int next = logo_index_ + step;
    // The arrows stop at both ends instead of wrapping, and an empty list always returns here.
    if (next < 0 || size_t(next) >= logos_.size()) return;
    logo_index_ = next;
    LoadLogo();
  }
  // The record as the dialog's controls would make it.
  PlayerProfile Scratch() const {
    // Starting from a copy keeps the fields that are not read from a control below.
    PlayerProfile s = *Profile();
    s.config.name = Item(kName)->text();
    s.config.cl_himodels = On(kHiModels) ? 1.0f : 0.0f;
    s.config.voice_modenable = On(kVoice) ? 1.0f : 0.0f;
    s.config.voice_forcemicrecord = On(kForceMic) ? 1.0f : 0.0f;
    s.config.model = ModelFromPath(model_path_);
    s.logo_colour = LogoColours()[Colour()].shown;
    s.logo = LogoName();
    return s;
  }
  // Writes the config file once and the decal file, then takes the changes.
  void Apply() {
    PlayerProfile s = Scratch();
    WriteConfigRecord(s.config, KeyTableNames(), CurrentConfigFile());
    // With no picture loaded the decal files are left alone. A failed decal write is reported, but
    // the record still takes the changes.
    if (logo_.width > 0 &&
        !WriteDecalFiles(logo_, LogoColours()[Colour()].rgb, WriteRoot(), UserFilePath(Launcher().game_dir)))
      ShowText(0, 1402);
    // Has to come before the assignment, which makes the two equal.
    changed_ = ProfilesDiffer(s, *Profile());
    *Profile() = s;
  }
  void Ok() {
    Apply();
    // Scratch() leaves the speaker level out, so it enters the record here, ahead of
    // SaveProfileConfig(). Position 57 becomes 0.57.
    Profile()->config.voice_scale = static_cast<CODSlider*>(Item(kSpeaker))->pos() * 0.01f;
    SaveProfileConfig();
    WriteSettingText("Settings", "Logo", Profile()->logo);
    WriteSettingText("Settings", "Logo Color", Profile()->logo_colour);
    EndDialog(kIdOk);
  }

  PlayerProfile backup_;
  std::vector<std::string> logos_;
  int logo_index_ = 0;
  CODColorComboBox* colours_ = nullptr;
  LogoBitmap logo_;
  std::string model_path_;
  bool changed_ = false;
};

}  // namespace

int RunPlayerProfileDlg(CDlgBase& parent, Control* button) {
  CPlayerProfileDlg dlg(&parent);
  return RunFrom(parent, button, dlg);
}

}  // namespace kv
