/*
 * Runs the video menu and the two dialogs it opens, one for picture options and one for renderer
 * and display mode. The options dialog previews its sliders through a lookup table and writes the
 * profile only on OK. The mode dialog works on member copies of the launcher's video settings:
 * renderer and windowed play decide which modes are listed, the selected row sets size and depth,
 * and Ok() copies the result back, stores it and switches the window if needed. Each dialog is run
 * on the stack by the Run template.
 */
#include <strings.h>

#include "base/launcher.h"
#include "config/config_dialogs.h"
#include "config/config_controls.h"
#include "config/dialog_util.h"
#include "config/profile.h"
#include "engine/video_modes.h"
#include "config/video_options.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "engine/engine.h"
#include "platform/settings_store.h"
#include "ui/document_target.h"
#include "ui/prompt_dlg.h"
#include "ui/tab_ctrl.h"

namespace kv {

namespace {

using namespace cfg;

// --- video hub -------------------------------------------------------------------

class CVidSelectDlg : public CDlgBase {
 public:
  explicit CVidSelectDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_video");
    set_transition_window(true);
  }

 protected:
  enum { kOptions = 10, kModes, kDone };
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    const int bw = ButtonWidth(), bh = ButtonHeight();
    const int x = TextNumber(480, 0) + 70, help_x = x + bw + 10;
    const int help_w = Launcher().launcher_width - 10 - help_x;
    // Each row holds a control id, the text number of its caption and that of its help line. Help
    // controls take the id plus 100, so 110 to 112 stay clear of the buttons' 10 to 12.
    const int rows[][3] = {{kOptions, 281, 222}, {kModes, 282, 223}, {kDone, 247, 224}};
    int y = 180;
    for (const auto& r : rows) {
      Button(this, r[0], {x, y, bw, bh}, TextByNumber(r[1]));
      Help(this, r[0] + 100, {help_x, y, help_w, bh}, TextByNumber(r[2]));
      y += 40;
    }
    SetFocus(Item(kOptions));
    return true;
  }
  void OnCommand(int id, Control* from) override {
    if (id == kOptions) RunVideoDlg(*this, from);
    else if (id == kModes) RunVideoModeDlg(*this, from);
    else if (id == kDone || id == kIdOk) EndDialog(kIdOk);
    else CDlgBase::OnCommand(id, from);
    Invalidate();
  }
};

// --- video options: screen size, gamma, brightness ------------------------------------

class CVideoDlg : public CDlgBase {
 public:
  explicit CVideoDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_vidoptions");
    // Without the picture the dialog still works: a message is shown and PaintExtras() leaves the
    // grey area empty.
    if (LoadFile("gfx/shell/gamma.bmp")) picture_ = LoadSkinBitmap("gamma");
    if (!picture_) ShowText(0, 141);
  }

 protected:
  enum { kSize = 10, kGamma, kBright, kSkip, kSizeLabel, kGammaLabel, kBrightLabel };
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    PlayerProfile* p = Profile();
    if (!p) {
      ShowText(0, 73);
      return false;
    }
    const ConfigRecord& c = p->config;
    Label(this, kSizeLabel, {60, 130, 230, 20}, "Screen size", true);
    Slider(this, kSize, {60, 152, 230, 24}, 3, 12, int(c.viewsize * 0.1f));
    Label(this, kGammaLabel, {60, 186, 230, 20}, "Gamma", true);
    // The slider counts tenths, so a gamma of 2.2 is position 22. The extra 0.001 stops a product
    // just under a whole number from being cut to the step below.
    Slider(this, kGamma, {60, 208, 230, 24}, 18, 30, int(c.gamma * 10 + 0.001f));
    Label(this, kBrightLabel, {60, 242, 230, 20}, "Brightness", true);
    Slider(this, kBright, {60, 264, 230, 24}, 0, 10, int(c.brightness * 10 + 0.001f));
    Check(this, kSkip, {60, 300, 240, 24}, TextByNumber(502), c.d_spriteskip != 0);
    Button(this, kIdOk, {60, 390, ButtonWidth(), ButtonHeight()}, TextByNumber(247));
    Button(this, kIdCancel, {80 + ButtonWidth(), 390, ButtonWidth(), ButtonHeight()}, TextByNumber(251));
    // Reads the gamma and brightness sliders, so both must exist by now; the first paint needs the
    // table.
    Rebuild();
    return true;
  }
  void OnScroll(Control*, int, int) override {
    Rebuild();
    Invalidate();
  }
  void OnCommand(int id, Control* from) override {
    if (id != kIdOk) return CDlgBase::OnCommand(id, from);
    // Until this point the sliders have changed only the preview, so leaving any other way has
    // nothing to undo in the record.
    ConfigRecord& c = Profile()->config;
    c.viewsize = float(Pos(kSize) * 10);
    c.gamma = Pos(kGamma) * 0.1f;
    c.brightness = Pos(kBright) * 0.1f;
    c.d_spriteskip = static_cast<CODBlendCheckBox*>(Item(kSkip))->checked() ? 1.0f : 0.0f;
    SaveProfileConfig();
    EndDialog(kIdOk);
  }
  void PaintExtras(Canvas& mem, const Rect&) override {
    const Rect frame{320, 130, 270, 200};
    mem.Frame(frame, Rgb(255, 0, 0));
    const Rect inside{frame.x + 1, frame.y + 1, frame.w - 2, frame.h - 2};
    mem.Fill(inside, Rgb(63, 63, 63));
    if (!picture_ || picture_->width() <= 0) return;
    // PreviewRect() works from the top left corner of the grey area, so its result is moved to
    // dialog coordinates before drawing.
    Rect r = PreviewRect(inside.w, inside.h, Pos(kSize));
    r.x += inside.x;
    r.y += inside.y;
    // The corrected picture is built afresh on each paint. picture_ keeps its original pixels, so
    // corrections never add up as a slider moves.
    Canvas shown(picture_->width(), picture_->height());
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        Color c = picture_->Pixel(x, y);
        shown.SetPixel(x, y, Rgb(table_[(c >> 16) & 255], table_[(c >> 8) & 255], table_[c & 255]));
      }
    mem.Stretch(shown, shown.bounds(), r);
  }

 private:
  int Pos(int id) const { return static_cast<CODSlider*>(Item(id))->pos(); }
  void Rebuild() { table_ = PreviewGammaTable(Pos(kGamma), Pos(kBright)); }
  SkinBitmap picture_;
  std::array<uint8_t, 256> table_{};
};

// --- video modes: renderer, display mode, windowed play, driver -------------------------

class CVideoModeDlg : public CDlgBase {
 public:
  explicit CVideoModeDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_vidmodes");
    warning_ = ReadSettingInt("Settings", "3DWarning", 0);
  }
  // Runs however the dialog closes, so a 3D warning that was accepted is remembered even after
  // Cancel.
  ~CVideoModeDlg() override { WriteSettingInt("Settings", "3DWarning", warning_); }

 protected:
  enum { kTabs = 10, kModes = 13, kGLDrivers, kD3DDevices, kCaption, kHint, kWindowed, kMouse, kInfo };
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    const VideoSettings& v = Launcher().video;
    // The opened_ values stay as they were on entry: Ok() uses one to see whether windowed play
    // changed, and OnCancel() puts both back.
    opened_windowed_ = v.windowed;
    opened_renderer_ = v.renderer;
    renderer_ = v.renderer;
    width_ = v.width;
    height_ = v.height;
    bpp_ = v.bpp;
    windowed_ = v.windowed;
    mouse_ = v.captured;
    // A stored mode number beyond the end of the list falls back to the first mode.
    mode_ = Modes().current < int(Modes().modes.size()) ? Modes().current : 0;
    allow_windowed_ = ReadSettingInt("Settings", "EngineAllowWindowed", 1) != 0;

    tabs_ = Add<CODTabCtrl>(kTabs, Rect{60, 112, 400, 32});
    // The renderers keep their places: the chosen one is only drawn larger.
    tabs_->SetSelectedFirst(false);
    const bool hw = HardwareRenderersAvailable();
    // RendererOfCaption() compares these captions exactly, "&" included, so a changed caption must
    // be changed there too.
    tabs_->AddTab("&Software");
    if (hw) tabs_->AddTab("Open&GL");
    // No Direct3D on this platform: its tab is never offered.
    tabs_->Show(tabs_->count() > 1);
    int chosen = 0;
    for (int i = 0; i < tabs_->count(); ++i)
      if (TabRenderer(i) == renderer_) chosen = i;
    tabs_->Select(chosen, false);

    list_ = Add<CODVideoList>(kModes, Rect{60, 152, 250, 228}, TextByNumber(132));
    Label(this, kCaption, {340, 152, 250, 20}, "Advanced", true);
    gl_list_ = Add<CODDriverComboBox>(kGLDrivers, Rect{340, 178, 250, 21});
    gl_list_->SetListHeight(6 * 15 + 6);
    // Shares its rectangle with the OpenGL list; ShowDrivers() makes at most one of them visible.
    d3d_list_ = Add<CODDriverComboBox>(kD3DDevices, Rect{340, 178, 250, 21});
    Help(this, kHint, {340, 204, 250, 44}, TextByNumber(469))->SetFont(11);
    Check(this, kWindowed, {340, 262, 250, 24}, TextByNumber(218), windowed_ != 0);
    Check(this, kMouse, {340, 292, 250, 24}, TextByNumber(219), mouse_ != 0);
    Button(this, kInfo, {340, 332, 160, 24}, "3D info site");
    Button(this, kIdOk, {60, 400, ButtonWidth(), ButtonHeight()}, TextByNumber(280));
    Button(this, kIdCancel, {80 + ButtonWidth(), 400, ButtonWidth(), ButtonHeight()}, TextByNumber(251));

    // Needs list_, renderer_ and windowed_ to be set, since the last two choose the kind of mode
    // listed.
    FillModes(width_, height_);
    for (const DriverEntry& d : LoadDriverMap()) gl_list_->AddDriver(d.name, d.label);
    d3d_list_->AddDriver("Default", "Default");
    d3d_list_->Select(0);
    gl_driver_ = v.gl_driver.empty() ? std::string("Default") : v.gl_driver;
    ShowDrivers();
    SetFocus(list_);
    return true;
  }

  void OnNotify(int id, int code, Control*) override {
    if (code != kNotifySelChange) return;
    if (id == kTabs) ChangeRenderer(TabRenderer(tabs_->selection()));
    else if (id == kModes) ModeChosen();
    else if (id == kGLDrivers && !filling_ && gl_list_->selection() >= 0) {
      // Reached only for the player's own choice: filling_ holds back the selections that
      // ShowDrivers() makes.
      gl_driver_ = gl_list_->DriverName(gl_list_->selection());
      EngineSettingsChanged() = true;
    }
    Invalidate();
  }
  void OnCommand(int id, Control* from) override {
    switch (id) {
      case kWindowed:
        windowed_ = On(kWindowed) ? 1 : 0;
        Item(kMouse)->Enable(windowed_ != 0);
        // Window and full-screen modes are separate kinds, so the list is built again. Height 0
        // matches no real mode, which makes FillModes() keep the width and take the last row that
        // has it.
        FillModes(SelectedWidth(), 0);
        break;
      case kMouse: mouse_ = On(kMouse) ? 1 : 0; break;
      case kInfo:
        if (!OpenDocumentText(472)) ShowTextFormatted(0, 90, {TextByNumber(472)});
        break;
      case kIdOk: Ok(); break;
      default: CDlgBase::OnCommand(id, from);
    }
    Invalidate();
  }
  void OnCancel() override {
    Launcher().video.windowed = opened_windowed_;
    Launcher().video.renderer = opened_renderer_;
    EndDialog(kIdCancel);
  }

 private:
  // Renderer numbers are 1 for software, 2 for OpenGL and 3 for Direct3D; an unknown caption
  // counts as software.
  static int RendererOfCaption(const std::string& caption) {
    if (caption == "Open&GL") return 2;
    if (caption == "&Direct3D") return 3;
    return 1;
  }
  int TabRenderer(int tab) const { return RendererOfCaption(tabs_->TabText(tab)); }
  int TabOf(int renderer) const {
    for (int i = 0; i < tabs_->count(); ++i)
      if (TabRenderer(i) == renderer) return i;
    return 0;
  }
  bool On(int id) const { return static_cast<CODBlendCheckBox*>(Item(id))->checked(); }
  // OpenGL lists window modes even when windowed play is off.
  int ShownKind() const { return windowed_ || renderer_ == 2 ? kModeWindow : kModeFullscreen; }
  int SelectedWidth() const {
    const int mode = list_->ModeOf(list_->selected());
    return mode >= 0 && size_t(mode) < Modes().modes.size() ? Modes().modes[size_t(mode)].width : 480;
  }
  // Selects the first exact match, else the last row of the same width, else the first row. With
  // rows 640x480, 800x500 and 800x600, asking for 800 and 0 selects 800x600. Rows are filtered, so
  // each one carries its index in Modes() and ModeOf() must be used to get from row to mode.
  // Selection is held back while rows are added, so that only the final choice counts.
  void FillModes(int width, int height) {
    list_->RemoveAllRows();
    int first = -1, last_width = -1;
    const auto& modes = Modes().modes;
    list_->SuspendSelectOnAdd(true);
    for (size_t i = 0; i < modes.size(); ++i) {
      if (modes[i].kind != ShownKind()) continue;
      const int row = list_->AddMode(modes[i].width, modes[i].height, int(i));
      if (modes[i].width == width && modes[i].height == height && first < 0) first = row;
      if (modes[i].width == width) last_width = row;
    }
    list_->SuspendSelectOnAdd(false);
    list_->Select(first >= 0 ? first : last_width >= 0 ? last_width : 0);
    ModeChosen();
  }
  // Copies the selected row's mode into the members that Ok() stores. With no valid row the
  // previous mode stays.
  void ModeChosen() {
    const int mode = list_->ModeOf(list_->selected());
    if (mode < 0 || size_t(mode) >= Modes().modes.size()) return;
    const ModeRecord& m = Modes().modes[size_t(mode)];
    mode_ = mode;
    width_ = m.width;
    height_ = m.height;
    bpp_ = m.bits_per_pixel;
  }
  void ShowDrivers() {
    const bool gl = renderer_ == 2, d3d = renderer_ == 3;
    Item(kCaption)->Show(gl || d3d);
    Item(kHint)->Show(gl);
    gl_list_->Show(gl);
    d3d_list_->Show(d3d);
    if (gl) {
      Item(kCaption)->SetText(TextByNumber(220));
      const int at = gl_list_->FindDriver(gl_driver_);
      // Without the flag, falling back to row 0 for a driver that is not listed would count as a
      // choice and overwrite gl_driver_.
      filling_ = true;
      gl_list_->Select(at >= 0 ? at : 0);
      filling_ = false;
    } else if (d3d) {
      Item(kCaption)->SetText(TextByNumber(221));
      d3d_list_->Select(0);
    }
    Item(kWindowed)->Show(allow_windowed_);
    Item(kMouse)->Show(allow_windowed_);
    Item(kMouse)->Enable(allow_windowed_ && windowed_ != 0);
  }
  void ChangeRenderer(int type) {
    if (type == renderer_) return;
    // Software never asks, so the step back to its tab below cannot open a second prompt.
    // Accepting sets warning_, and the question is not asked again.
    if (type != 1 && !warning_) {
      CPromptDlg prompt(0, this);
      prompt.SetSize(320, 200);
      prompt.SetMessage(TextByNumber(471));
      if (prompt.DoModal() != kIdOk) {
        // Back on the software tab, which runs the change for it.
        if (type == 2) tabs_->Select(TabOf(1), true);
        else tabs_->Select(TabOf(renderer_), false);
        return;
      }
      warning_ = 1;
    }
    // Set before FillModes(), which lists modes for renderer_. Moving from full-screen software to
    // OpenGL thus swaps in the window modes and keeps the selected width where it exists.
    renderer_ = type;
    FillModes(SelectedWidth(), 0);
    EngineSettingsChanged() = true;
    ShowDrivers();
  }
  void Ok() {
    VideoSettings& v = Launcher().video;
    v.renderer = renderer_;
    v.renderer_name = RendererName(renderer_);
    Modes().current = mode_;
    Modes().width = width_;
    Modes().height = height_;
    v.width = width_;
    v.height = height_;
    v.bpp = bpp_;
    v.gl_driver = gl_driver_;
    v.d3d_device = "Default";
    v.windowed = windowed_;
    // Full screen always captures the mouse, whatever the box says; the box counts only in a
    // window.
    v.captured = windowed_ ? mouse_ : 1;
    v.windowed_mouse = v.captured;
    StoreVideoSettings();
    // Must follow StoreVideoSettings(), which writes the same key from v.captured. In full screen
    // with the box cleared, that call stores 1 and this line puts back 0, so the player's choice
    // survives for the next windowed game.
    WriteSettingInt("Settings", "EngineModeCaptured", mouse_ ? 1 : 0);
    // Play in a window or full screen starts now: the engine window is made
    // for it, and the launcher window leaves or takes the whole screen.
    if (windowed_ != opened_windowed_) {
      EngineWindowModeChanged();
      PlaceLauncherWindow();
    }
    EndDialog(kIdOk);
  }

  CODTabCtrl* tabs_ = nullptr;
  CODVideoList* list_ = nullptr;
  CODDriverComboBox *gl_list_ = nullptr, *d3d_list_ = nullptr;
  std::string gl_driver_;
  bool filling_ = false;
  int renderer_ = 1, width_ = 640, height_ = 480, bpp_ = 16, windowed_ = 0, mouse_ = 1, mode_ = 0;
  int opened_windowed_ = 0, opened_renderer_ = 1;
  int warning_ = 0;
  bool allow_windowed_ = true;
};

// The dialog is destroyed on return, which is when CVideoModeDlg stores its warning flag.
template <class D>
int Run(CDlgBase& parent, Control* button) {
  D dlg(&parent);
  return RunFrom(parent, button, dlg);
}

}  // namespace

int RunVidSelectDlg(CDlgBase& parent, Control* button) { return Run<CVidSelectDlg>(parent, button); }
int RunVideoDlg(CDlgBase& parent, Control* button) { return Run<CVideoDlg>(parent, button); }
int RunVideoModeDlg(CDlgBase& parent, Control* button) { return Run<CVideoModeDlg>(parent, button); }

}  // namespace kv
