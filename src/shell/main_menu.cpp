#include "shell/main_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "config/profile.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "hosting/create_server_dlg.h"
#include "mods/mod_registry.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/event_loop.h"
#include "platform/font.h"
#include "platform/startup_probe.h"
#include "platform/text_util.h"
#include "platform/window.h"
#include "base/launcher.h"
#include "base/param_text.h"
#include "ui/bitmap_button.h"
#include "ui/blend_button.h"
#include "ui/document_target.h"
#include "ui/named_dialogs.h"
#include "ui/prompt_dlg.h"
#include "ui/readme_dlg.h"
#include "ui/static_text.h"
#include "ui/ui_hooks.h"

namespace kv {
namespace {

constexpr int kMenuTemplate = 155;
constexpr int kHelpBase = 2000;
constexpr int kConnectionNone = 1, kConnectionActive = 5;
constexpr int kTextMenuTitle = 2401;
constexpr int kTextMenuSubtitle = 2402;

struct RowDef {
  int id;
  int caption;   // text number (0: none)
  int help;      // text number (0: none)
  int cell;      // strip cell (-1: own bitmap)
};

// Column order of the layout.
const RowDef kRows[] = {
    {kIdConsole, 497, 496, 55},     {kIdReturn, 255, 188, 1},  {kIdConfigure, 258, 193, 3},
    {kIdMultiplayer, 261, 198, 8}, {kIdReadme, 262, 194, 6},  {kIdManual, 577, 578, -1},
    {kIdPreviews, 399, 400, 59},  {kIdQuit, 264, 196, 7},    {kIdCustomGame, 0, 1317, 62},
};

std::map<MenuDialog, MenuDialogRunner>& Runners() {
  static std::map<MenuDialog, MenuDialogRunner> runners;
  return runners;
}

CKVMainDlg* g_current = nullptr;
bool g_menu_opened = false;  // the menu's window was opened in this run

}  // namespace

void SetMenuDialog(MenuDialog which, MenuDialogRunner runner) {
  if (runner) Runners()[which] = std::move(runner);
  else Runners().erase(which);
}

CKVMainDlg* CKVMainDlg::Current() { return g_current; }

CKVMainDlg::CKVMainDlg() : CDlgBase(kMenuTemplate, nullptr) { set_transition_window(true); }

CKVMainDlg::~CKVMainDlg() {
  if (g_current == this) g_current = nullptr;
  EngineHostHooks& hooks = HostHooks();
  hooks.lay_out_menu = nullptr;
  hooks.show_menu = nullptr;
  hooks.hide_menu = nullptr;
  hooks.quit_launcher = nullptr;
  hooks.activate_engine = nullptr;
}

CODBlendBtn* CKVMainDlg::button(int id) const { return dynamic_cast<CODBlendBtn*>(Item(id)); }
CODStatic* CKVMainDlg::help(int id) const { return dynamic_cast<CODStatic*>(Item(kHelpBase + id)); }

void CKVMainDlg::CreateControls() {
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  Color help_color = ColorFromTable(ColourByName("HELP_COLOR"));
  for (const RowDef& row : kRows) {
    std::string caption = row.caption ? TextByNumber(row.caption) : std::string("Custom Game");
    auto* b = Add<CODBlendBtn>(row.id, Rect{0, 0, bw, bh}, caption);
    b->SetFont(12, kWeightBold);
    b->Show(false);
    if (row.help) {
      auto* h = Add<CODStatic>(kHelpBase + row.id, Rect{}, TextByNumber(row.help));
      h->SetFont(12);
      h->SetColor(help_color);
      h->SetFormat(kTextWordWrap | kTextVCenter);
      h->Show(false);
    }
  }
  int w = Launcher().launcher_width;
  auto* minimise = Add<CODBitmapButton>(kIdMinimise, Rect{w - 48, 10, 19, 19});
  minimise->LoadBitmaps("min_n", "min_d", "min_f");
  auto* close = Add<CODBitmapButton>(kIdClose, Rect{w - 29, 10, 19, 19});
  close->LoadBitmaps("cls_n", "cls_d", "cls_f");
}

// Images are assigned whenever the menu's skin is refreshed.
void CKVMainDlg::AssignImages() {
  MainButtonStrip().Load();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const SkinBitmap& strip = MainButtonStrip().bitmap();
  int count = MainButtonStrip().ButtonCount();
  for (const RowDef& row : kRows) {
    CODBlendBtn* b = button(row.id);
    if (!b) continue;
    if (row.cell < 0) b->SetOwnBitmap("manual");
    else if (strip && row.cell < count) b->SetStripImage(bw, bh, row.cell, strip);
  }
  // Buttons whose dialogs are not part of this build stay visible but greyed.
  for (int id : {kIdConfigure, kIdMultiplayer, kIdCustomGame})
    if (button(id)->visible()) button(id)->SetDisabled(!ButtonAvailable(id));
}

bool CKVMainDlg::ButtonAvailable(int id) const {
  switch (id) {
    case kIdConfigure: return Runners().count(MenuDialog::kConfigure) != 0;
    case kIdMultiplayer: return Runners().count(MenuDialog::kMultiplayer) != 0;
    case kIdCustomGame: return Runners().count(MenuDialog::kCustomGame) != 0;
    default: return true;
  }
}

// In Vellum content mode the menu shows the platform's logo, except for the
// Tactix games. It is loaded with the skin rather than at every layout, so a
// missing picture is reported once, not on every return from the engine.
void CKVMainDlg::LoadExtraSkin() {
  if (!vellum_) return;
  const std::string& params = ParamText();
  if (params.find("tactix") != std::string::npos || params.find("TACTIX") != std::string::npos) ClearHeading();
  else SetHeading("vellum_logo");
}

bool CKVMainDlg::OnInitDialog() {
  g_current = this;
  g_menu_opened = true;
  MainWindow().SetTitle("Outpost Legion");
  DropPendingInput();
  console_ = FindSwitch("-console") != nullptr;
  if (console_) SetConfigFileVariable("console", "1.0", false);
  no_prompt_ = FindSwitch("-noprompt") != nullptr;
  vellum_ = FindSwitch("-vellum") != nullptr;
  HostFlags().console = console_;
  CDlgBase::OnInitDialog();
  // First of all: a prompt raised while the menu is built (a missing skin,
  // the engine) has its skinned buttons rather than bracket text.
  MainButtonStrip().Load();
  SelectEngine(nullptr, 0);

  EngineHostHooks& hooks = HostHooks();
  hooks.lay_out_menu = [this] { LayoutForGameState(); };
  hooks.show_menu = [] {
    // Back where the menu belongs, wherever the window was left.
    PlaceLauncherWindow();
    MainWindow().Show();
    MainWindow().Raise();
    RedrawAll();
  };
  hooks.hide_menu = [] { MainWindow().Hide(); };
  hooks.activate_engine = [this](bool hidden) { return ActivateEngine(hidden); };
  // The engine asked the launcher to quit: every modal loop ends.
  hooks.quit_launcher = [](int) {
    InputEvent quit;
    quit.type = InputType::kQuit;
    PostInputEvent(quit);
  };

  NoteStartupStep("menu opened");
  LoadBackground();
  NoteStartupStep("background");
  CreateControls();
  NoteStartupStep("controls");
  AssignImages();
  NoteStartupStep("button images");
  LoadExtraSkin();
  LayoutMenu(false, true);
  NoteStartupStep("menu laid out");
  Launcher().run_updater = false;

  // Slow machines (or "-nofly") skip the animated transitions; "-fly" forces them.
  // The speed is only waited for when the first transition needs it.
  if (FindSwitch("-fly")) {
    SetFlyEnabled(true);
  } else if (FindSwitch("-nofly")) {
    SetFlyEnabled(false);
  } else {
    SetFlyDecision([] {
      const int mhz = CpuMhz();
      return !(mhz > 0 && mhz < 195);
    });
  }

  if (FindSwitch("-toconsole")) {
    HostFlags().pending_text = "toggleconsole";
    HostFlags().pending_command = true;
  } else if (FindSwitch("-gamegauge") || FindSwitch("+connect") || FindSwitch("+map")) {
    // The engine takes these from its own command line; the pending command
    // only brings it up on the first pass of the loop.
    HostFlags().pending_text.clear();
    HostFlags().pending_command = true;
  } else {
    MainWindow().Show();
    MainWindow().Raise();
  }
  return true;
}

void CKVMainDlg::OnActivate(bool active) {
  if (active && GetEngineState() != kStateFront) PlaceLauncherWindow();
}

bool CKVMainDlg::InGame() const {
  int state = GetEngineState();
  if (state == kStateStopped || state == kStateQuit) return false;
  // An engine that gives no status record shows no connection.
  ClientStatus status{};
  if (!QueryClientStatus(status) || status.connection_state == kConnectionNone) return false;
  return ModValue(CurrentMod(), "type") != "multiplayer_only";
}

void CKVMainDlg::LayoutForGameState() {
  int state = GetEngineState();
  bool running = false;
  if (state == kStateFront || state == kStateBehind) {
    ClientStatus status{};
    running = QueryClientStatus(status) && status.connection_state != kConnectionNone;
  }
  LayoutMenu(running, false);
}

void CKVMainDlg::LayoutMenu(bool engine_running, bool force) {
  if (!force && laid_out_once_ && engine_running == laid_out_running_) return;
  laid_out_once_ = true;
  laid_out_running_ = engine_running;
  const LauncherValues& l = Launcher();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  int column = TextNumber(480, 0);
  int x = column + 70;
  int help_x = column + bw + 80;
  // The help column ends inside the framed panel (PaintClient draws it
  // with the same margin on both sides).
  int help_w = std::max(0, l.launcher_width - (column + 60) - 8 - help_x);
  int y = 180, step = console_ ? 28 : 32;
  // Whatever the layout leaves out is hidden and disabled, so no key or
  // click can reach it.
  for (const auto& c : controls()) {
    if (c->id() == kIdMinimise || c->id() == kIdClose) continue;
    c->Show(false);
    c->Enable(false);
  }
  auto place = [&](int id, int width, int extra_height) {
    CODBlendBtn* b = button(id);
    b->SetRect({x, y, bw, bh});
    b->Show(true);
    b->Enable(ButtonAvailable(id));
    if (CODStatic* h = help(id)) {
      h->SetRect({help_x, y - extra_height / 2, width, bh + extra_height});
      h->Show(true);
      h->Enable(true);
    }
    y += step;
  };
  if (console_) place(kIdConsole, help_w, 0);
  if (engine_running) place(kIdReturn, help_w, 0);
  place(kIdConfigure, help_w, 0);
  place(kIdMultiplayer, help_w, 4 * TextNumber(498, 0));
  // The template hides this button; with the custom games dialog built, it
  // is the only way to it, so it stands in the column.
  if (Runners().count(MenuDialog::kCustomGame)) place(kIdCustomGame, help_w, 0);
  if (!engine_running) place(kIdReadme, help_w, 0);
  place(kIdManual, help_w, 0);
  place(kIdPreviews, help_w, 0);
  place(kIdQuit, 472 - help_x, 0);
  if (focus() && !focus()->visible()) SetFocus(nullptr);
  Invalidate();
}

std::string MenuTitle() {
  const ModRecord* mod = CurrentMod();
  const std::string dir = ModValue(mod, "gamedir");
  if (!mod || EqualNoCase(dir, kEditionGameDir) || EqualNoCase(dir, kBaseGameDir)) return TextByNumber(kTextMenuTitle);
  std::string name;
  for (char c : ModValue(mod, "game")) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += u < 32 || u == 127 ? ' ' : static_cast<char>(std::toupper(u));
    if (name.size() >= 32) break;
  }
  if (name.find_first_not_of(' ') != std::string::npos) return name;
  for (char& c : name = dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

void CKVMainDlg::PaintExtras(Canvas& mem, const Rect& client) {
  // The title stands where the logo clip would play (0,70 to width,170),
  // and a darker panel sits behind the button column and its help texts.
  auto shade = [&](const Rect& r, int keep) {
    Rect a = r.Intersect(mem.bounds());
    for (int y = a.y; y < a.bottom(); ++y)
      for (int x = a.x; x < a.right(); ++x) {
        Color c = mem.Pixel(x, y);
        mem.SetPixel(x, y, Rgb(int((c >> 16) & 255) * keep / 100, int((c >> 8) & 255) * keep / 100, int(c & 255) * keep / 100));
      }
  };
  const Color rule = Rgb(140, 100, 14);
  shade({0, 108, client.w, 60}, 55);
  mem.Fill({0, 107, client.w, 1}, rule);
  mem.Fill({0, 168, client.w, 1}, rule);
  const std::string name = MenuTitle();
  auto title = Font::Get("Arial", name.size() > 18 ? 30 : 46, kWeightBold);
  mem.DrawText(*title, name, {0, 104, client.w, 54}, Rgb(242, 172, 23), kTextCenter | kTextVCenter);
  auto sub = Font::Get("Arial", 13);
  mem.DrawText(*sub, TextByNumber(kTextMenuSubtitle), {0, 150, client.w, 18}, Rgb(150, 160, 172), kTextCenter | kTextVCenter);
  // The panel stands as far from the right edge as from the left.
  int margin = TextNumber(480, 0) + 60;
  Rect panel{margin, 172, std::max(0, client.w - 2 * margin), 240};
  shade(panel, 65);
  mem.Frame(panel, Rgb(75, 83, 94));
  mem.Fill({panel.x, panel.y, panel.w, 2}, Rgb(115, 81, 11));

  auto font = Font::Get("Arial", 10);
  std::string label = FormatChecked("v%i/%s", {45LL, Launcher().product_version});
  Rect r = RectFromEdges(client.w - (vellum_ ? 125 : 75), client.h - 20, client.w - 5, client.h - 5);
  mem.DrawText(*font, label, r, Rgb(120, 90, 31), kTextRight | kTextVCenter);
}

// Every pass while the engine is in front: its window shown, focused and on
// top while the launcher is in the foreground, suspended while it is not.
void CKVMainDlg::ShowEngineFromMenu() { kv::ShowEngineFromMenu(); }

int CKVMainDlg::StepHook() {
  // The first pass follows the first painting of the menu (or its start
  // straight into the engine): start-up work that waited for it goes on.
  NoteFirstPicture();
  if (Launcher().run_updater) Quit();
  if (ended()) return -1;
  ShowEngineFromMenu();
  if (RunEngineFrame(0) != 0 && !HostFlags().hidden) {
    engine_was_running_ = true;
    return 1;
  }
  // The launcher in the foreground with no engine in front: the menu, not the
  // engine window. A menu the player has just minimised stays minimised.
  if (HostFlags().app_active) {
    if (!MainWindow().visible() && !MainWindow().minimized()) {
      MainWindow().Show();
      Invalidate();
    }
    HideEngineWindow();
  }
  if (HostFlags().hidden || !HostFlags().app_active) return 0;
  if (engine_was_running_) {
    returned_ = true;
    last_return_ = MonotonicSeconds();
    LayoutForGameState();
    MainWindow().Show();
    MainWindow().Raise();
    RedrawAll();
  } else if (returned_) {
    returned_ = false;
  }
  return 0;
}

void CKVMainDlg::AfterMessages() {
  EngineHostFlags& f = HostFlags();
  if (engine_was_running_ && f.app_active) {
    engine_was_running_ = false;
    LayoutForGameState();
  }
  if (f.pending_command) {
    f.pending_command = false;
    std::string text = std::move(f.pending_text);
    f.pending_text.clear();
    StartAndSend(false, text);
  }
  if (f.request[2]) {
    OpenDocumentText(75);
    MainWindow().Minimize();
  }
  for (int i : {2, 1, 0}) {
    if (!f.request[i]) continue;
    f.request[i] = false;
    LayoutMenu(false, true);
  }
  if (f.request[3]) {
    f.request[3] = false;
    OnCommand(kIdQuit, button(kIdQuit));
  }
  bool first = !first_pass_done_;
  first_pass_done_ = true;
  if (first && !ended()) {
    OfferToStopDedicatedServer();
    OpenStartupDialog();
  }
}

// "-opendialog NAME": one named dialog over the menu at its first pass, so
// any dialog can be looked at without clicking through the menus.
void CKVMainDlg::OpenStartupDialog() {
  if (!FindSwitch("-opendialog", true)) return;
  std::string name = SwitchValue();
  if (OpenNamedDialog(name, *this)) {
    last_return_ = MonotonicSeconds();
    Invalidate();
    return;
  }
  std::string known;
  for (const std::string& n : NamedDialogNames()) known += (known.empty() ? "" : ", ") + n;
  std::fprintf(stderr, "Korvane: -opendialog: there is no dialog called \"%s\"; known dialogs: %s\n", name.c_str(),
               known.empty() ? "none" : known.c_str());
}

bool CKVMainDlg::PreTranslate(const InputEvent& e) {
  int state = GetEngineState();
  // While the engine runs in front, its own window takes the input.
  if (state != kStateStopped && state != kStateBehind) return true;
  if (e.type == InputType::kKeyDown && e.key == kKeyEscape) {
    if (!first_pass_done_) return true;
    if (laid_out_running_) StartAndSend(false, {});
    else Quit();
    return true;
  }
  return CDlgBase::PreTranslate(e);
}

void CKVMainDlg::StartAndSend(bool run_frame, const std::string& text) {
  if (!ActivateEngine(false)) {
    SetHostState(kStateStopped);
    SelectEngine(nullptr, 0);
    ShowLauncher();
    return;
  }
  // Console text goes as data: whatever it holds, it is never used as a format.
  if (!text.empty() && GetEngineState() != kStateQuit) ExecuteCommand(text + "\n");
  if (run_frame) {
    ForceEngineFrame();
    SetHostState(kStateBehind);
  }
}

bool CKVMainDlg::ActivateEngine(bool hidden) {
  EngineHostFlags& f = HostFlags();
  f.hidden = hidden;
  if (Engine().SetHidden) Engine().SetHidden(hidden ? 1 : 0);
  f.starting = true;
  int renderer = Launcher().video.renderer;
  bool hardware = renderer == int(RendererType::OpenGL) || renderer == int(RendererType::Direct3D);
  int failure = SelectEngine(hardware ? "hw.dll" : "sw.dll", 1);
  if (failure) {
    ShowLauncher();
    ShowEngineFailure(failure);
    f.starting = false;
    return false;
  }
  SetHostState(kStateFront);
  ExecuteCommand("hideconsole\n");
  if (!hidden && !f.window_shown) ShowEngine(1);
  if (Engine().ResumeNotice) Engine().ResumeNotice();
  f.starting = false;
  return true;
}

void CKVMainDlg::Quit() {
  if (!first_pass_done_ || Launcher().browser_open) return;
  bool in_game = InGame();
  bool ask = !(FindSwitch("-gamegauge") || no_prompt_ || (Launcher().run_updater && !in_game));
  if (ask && ShowPrompt(0, TextByNumber(in_game ? 235 : 236)) != kPromptOk) {
    Launcher().run_updater = false;
    return;
  }
  int state = GetEngineState();
  if (state != kStateStopped) {
    if (state != kStateQuit) ExecuteCommand("quit\n");
    SetHostState(kStateQuit);
    SelectEngine(nullptr, 0);
  }
  EndDialog(kIdOk);
}

void CKVMainDlg::ReloadSkin() {
  MainButtonStrip().Free();
  LoadBackground();
  for (const RowDef& row : kRows) {
    if (row.caption) button(row.id)->SetText(TextByNumber(row.caption));
    if (CODStatic* h = help(row.id)) h->SetText(TextByNumber(row.help));
    if (CODStatic* h = help(row.id)) h->SetColor(ColorFromTable(ColourByName("HELP_COLOR")));
  }
  AssignImages();
  LoadExtraSkin();
  // A switch of the game directory unloads the engine: its game is gone,
  // and "Return to Game" would start a fresh one.
  LayoutMenu(laid_out_running_ && EngineLoaded(), true);
}

void CKVMainDlg::RunSubDialog(MenuDialog which, Control* b) {
  auto it = Runners().find(which);
  if (it == Runners().end()) return;
  MenuDialogRunner runner = it->second;
  runner(*this, b);
  last_return_ = MonotonicSeconds();
  // The custom games dialog may have switched the game directory.
  if (which == MenuDialog::kCustomGame) ReloadSkin();
  else AssignImages();
  Invalidate();
}

void CKVMainDlg::OnMultiplayer(Control* b) {
  if (!Runners().count(MenuDialog::kMultiplayer)) return;
  ClientStatus status{};
  if (QueryClientStatus(status) && status.connection_state == kConnectionActive && status.game_in_progress) {
    if (ShowPrompt(0, TextByNumber(353)) != kPromptOk) return;
    HostFlags().hidden = true;
    ExecuteCommand("disconnect\n");
    ForceEngineFrame();
  }
  SelectEngine(nullptr, 0);
  SetHostState(kStateStopped);
  Launcher().browser_open = true;
  RunSubDialog(MenuDialog::kMultiplayer, b);
  if (HostFlags().quit_requested) {
    SelectEngine(nullptr, 0);
    EndDialog(kIdOk);
    return;
  }
  LayoutMenu(false, true);
  Launcher().browser_open = false;
}

void CKVMainDlg::OnReadme(Control* b) {
  CReadmeDlg readme(this);
  FlyOpen(&readme, b);
  readme.DoModal();
  FlyClose();
  last_return_ = MonotonicSeconds();
}

void CKVMainDlg::OnDocument(int text_number) {
  if (TextByNumber(text_number).empty()) return;
  OpenDocumentText(text_number);
  MainWindow().Minimize();
}

void CKVMainDlg::OnCommand(int id, Control* from) {
  if (ended()) return;
  switch (id) {
    case kIdReturn:
    case kIdConsole: StartAndSend(false, {}); break;
    case kIdConfigure: RunSubDialog(MenuDialog::kConfigure, from); break;
    case kIdMultiplayer: OnMultiplayer(from); break;
    case kIdCustomGame: RunSubDialog(MenuDialog::kCustomGame, from); break;
    case kIdReadme: OnReadme(from); break;
    case kIdManual: OnDocument(579); break;
    case kIdPreviews: OnDocument(402); break;
    case kIdQuit:
    case kIdClose: Quit(); break;
    case kIdMinimise: MainWindow().Minimize(); break;
    default: break;
  }
}

namespace {
// The launcher window cannot be larger than the display it opens on.
void BoundLauncherSizeByDisplay() {
  int dw = 0, dh = 0;
  if (!DisplaySize(&dw, &dh)) return;
  LauncherValues& l = Launcher();
  if (l.launcher_width <= dw && l.launcher_height <= dh) return;
  const int w = std::min(l.launcher_width, dw), h = std::min(l.launcher_height, dh);
  std::fprintf(stderr, "Korvane: the launcher size %dx%d does not fit the %dx%d display; using %dx%d.\n",
               l.launcher_width, l.launcher_height, dw, dh, w, h);
  l.launcher_width = w;
  l.launcher_height = h;
}

// The dialogs are drawn for 640 x 480: a larger launcher shows that picture
// scaled to its size, as full screen does, rather than in its top-left
// corner with bare black around it.
void ScaleLargerLauncher() {
  LauncherValues& l = Launcher();
  constexpr int kDesignWidth = 640, kDesignHeight = 480;
  if (l.launcher_width <= kDesignWidth && l.launcher_height <= kDesignHeight) return;
  l.window_width = l.launcher_width;
  l.window_height = l.launcher_height;
  l.launcher_width = kDesignWidth;
  l.launcher_height = kDesignHeight;
}
}  // namespace

int RunMainMenu() {
  if (!InitVideo()) {
    SystemMessageBox(std::string("The launcher window cannot be opened: no display is available (") + VideoError() + ").");
    return kMenuNotShown;
  }
  NoteStartupStep("video");
  BoundLauncherSizeByDisplay();
  ScaleLargerLauncher();
  InstallEngineWindowHandlers();
  InstallPromptHook();
  SetUiClock([] { return HostClock(); });
  // Pop-ups keep a running engine going behind them.
  SetBackgroundStep([] {
    const EngineHostFlags& f = HostFlags();
    int r = RunEngineFrame(f.hidden ? 1 : 0);
    return r != 0 && !f.hidden && GetEngineState() == kStateFront ? 1 : 0;
  });
  int result;
  g_menu_opened = false;
  {
    CKVMainDlg menu;
    NoteStartupStep("menu created");
    result = menu.DoModal();
  }
  if (!g_menu_opened) {
    SystemMessageBox(std::string("The launcher window cannot be opened (") + VideoError() + ").");
    result = kMenuNotShown;
  }
  if (GetEngineState() != kStateStopped) SelectEngine(nullptr, 0);
  SetBackgroundStep(nullptr);
  SetUiClock(nullptr);
  SetPromptHook(nullptr);
  MainButtonStrip().Free();
  FreeBackground();
  MainWindow().Destroy();
  return result;
}

}  // namespace kv
