/*
 * Draws the browser's dialogs and ties its logic to the engine and the main window. The refresh
 * and directory popups own no network logic: their StepHook ticks a run object, repaints its text
 * lines and closes the popup when the run ends. CBrowserDlgBase supplies what the browser dialogs
 * share: buttons and list layout, the callbacks for joining a game, and a step that runs engine
 * frames and swaps between menu and game. Hooks kept here let other code supply the create-server
 * runner and the chat pane.
 */
#include "browser/browser_ui.h"

#include <algorithm>
#include <cstdio>

#include "base/launcher.h"
#include "browser/login_dlg.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "browser/refresh.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "platform/font.h"
#include "platform/window.h"
#include "ui/blend_button.h"
#include "ui/input_dlg.h"
#include "ui/static_text.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

constexpr int kTextRefreshTitle = 436;
constexpr int kTextCancel = 251;

CreateServerRunner& CreateRunner() {
  // A function-local static is built on first use, so a runner can be registered even during
  // another file's static initialisation.
  static CreateServerRunner runner;
  return runner;
}

ChatRoomPaneFactory& ChatFactory() {
  static ChatRoomPaneFactory factory;
  return factory;
}

Color Named(const char* name) { return ColorFromTable(ColourByName(name)); }

}  // namespace

bool CBrowserPopup::OnInitDialog() {
  PlacePopup(300, 200);
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  auto* cancel = Add<CODBlendBtn>(kIdCancel, Rect{(300 - bw) / 2, 200 - bh - 14, bw, bh}, TextByNumber(kTextCancel));
  cancel->SetFont(12, kWeightHeavy);
  cancel->SetBackgroundBrush(Named("REFRESH_BG_COLOR"));
  // The button gets its picture only when a strip bitmap is loaded.
  if (const SkinBitmap& strip = MainButtonStrip().bitmap()) cancel->SetStripImage(bw, bh, 14, strip);
  SetFocus(cancel);
  return true;
}

void CBrowserPopup::PaintTitle(Canvas& mem, const Rect& client, const std::string& title) {
  auto font = Font::Get("Arial", 16, kWeightHeavy);
  mem.DrawText(*font, title, {10, 12, client.w - 20, 24}, Named("REFRESH_TITLE_COLOR"), kTextCenter | kTextVCenter);
}

Color CBrowserPopup::TextColor() { return Named("REFRESH_TEXT_COLOR"); }

namespace {

// The refresh run's popup: title, status, elapsed and count lines, cancel.
class CRefreshPopup : public CBrowserPopup {
 public:
  CRefreshPopup(CRefreshDlg& run, CBrowserDlgBase* owner) : CBrowserPopup(0, owner), run_(run) {
    set_no_wait(1);
  }

 protected:
  void PaintExtras(Canvas& mem, const Rect& client) override {
    PaintTitle(mem, client, TextByNumber(kTextRefreshTitle));
    auto text = Font::Get("Arial", 14);
    const Color c = TextColor();
    mem.DrawText(*text, run_.StatusLine(), {10, 50, client.w - 20, 40}, c, kTextCenter | kTextWordWrap | kTextEllipsis);
    mem.DrawText(*text, run_.ElapsedLine(), {10, 96, client.w - 20, 20}, c, kTextCenter | kTextVCenter);
    mem.DrawText(*text, run_.CountLine(), {10, 120, client.w - 20, 20}, c, kTextCenter | kTextVCenter);
  }
  int StepHook() override {
    // The run's tick also keeps the engine going.
    PumpSocketEvents(1);
    if (!run_.Tick()) {
      // Tick() returning false means the run is over; the popup ends with kIdOk and this step
      // stops before any further repaint.
      EndDialog(kIdOk);
      return -1;
    }
    // The lines change with the run; repaint at the popup's own pace.
    double now = UiClock();
    // Repaints at most about ten times a second, however often the step runs.
    if (now - last_paint_ >= 0.1) {
      last_paint_ = now;
      Invalidate();
    }
    return 0;
  }
  void OnCancel() override {
    // The run is told first, so it does not go on after its popup has closed.
    run_.Cancel();
    EndDialog(kIdCancel);
  }

 private:
  // Borrowed: the run must outlive the popup. RunRefreshModal keeps to this by making the popup a
  // local of the call that received the run.
  CRefreshDlg& run_;
  double last_paint_ = -1;
};

// The directory popup: asks the masters once per run before the first
// internet use.
class CLoginPopup : public CDlgPopupBase {
 public:
  CLoginPopup(CNetGameDoc& doc, CDialog* parent) : CDlgPopupBase(0, parent), login_(doc, doc.masters()) {
    set_no_wait(1);
  }

 protected:
  bool OnInitDialog() override {
    PlacePopup(300, 170);
    int bw, bh;
    ButtonStrip::ButtonSize(&bw, &bh);
    auto* cancel = Add<CODBlendBtn>(kIdCancel, Rect{(300 - bw) / 2, 170 - bh - 12, bw, bh}, TextByNumber(kTextCancel));
    cancel->SetFont(12, kWeightHeavy);
    if (const SkinBitmap& strip = MainButtonStrip().bitmap()) cancel->SetStripImage(bw, bh, 14, strip);
    SetFocus(cancel);
    return true;
  }
  void PaintExtras(Canvas& mem, const Rect& client) override {
    auto title = Font::Get("Arial", 16, kWeightHeavy);
    mem.DrawText(*title, login_.Title(), {10, 10, client.w - 20, 24}, Named("REFRESH_TITLE_COLOR"),
                 kTextCenter | kTextVCenter);
    auto text = Font::Get("Arial", 13);
    const Color c = Named("REFRESH_TEXT_COLOR");
    mem.DrawText(*text, login_.StatusLine(), {10, 44, client.w - 20, 40}, c, kTextCenter | kTextWordWrap);
    mem.DrawText(*text, login_.CountdownLine(), {10, 88, client.w - 20, 20}, c, kTextCenter | kTextVCenter);
  }
  int StepHook() override {
    RunBackgroundStep();
    PumpSocketEvents(1);
    // Both lines are taken before the tick and compared afterwards, so the popup repaints only
    // when its text has changed.
    std::string status = login_.StatusLine(), countdown = login_.CountdownLine();
    if (!login_.Tick()) {
      EndDialog(kIdOk);
      return -1;
    }
    if (status != login_.StatusLine() || countdown != login_.CountdownLine()) Invalidate();
    return 0;
  }
  void OnCancel() override {
    login_.Cancel();
    // Cancelling also ends with kIdOk, so RunDirectoryPopup returns true and its caller carries on
    // as after a finished query.
    EndDialog(kIdOk);
  }

 private:
  // Owned here, unlike the refresh popup's run: the login ends with its popup.
  CLoginDlg login_;
};

}  // namespace

void SetCreateServerRunner(CreateServerRunner runner) { CreateRunner() = std::move(runner); }
const CreateServerRunner& GetCreateServerRunner() { return CreateRunner(); }
void SetChatRoomPaneFactory(ChatRoomPaneFactory factory) { ChatFactory() = std::move(factory); }
const ChatRoomPaneFactory& GetChatRoomPaneFactory() { return ChatFactory(); }

bool RunDirectoryPopup(CNetGameDoc& doc, CDialog* parent) {
  // Once the directory step is done no popup is made and the caller goes straight on.
  if (CLoginDlg::DirectoryStepDone()) return true;
  CLoginPopup popup(doc, parent);
  return popup.DoModal() == kIdOk;
}

void InstallBrowserPrompts() {
  SetTextPrompt([](const std::string& message, bool hidden, std::string* text) {
    // The parent is looked up when the prompt is shown, not when it is installed, so the prompt
    // belongs to whichever dialog is on top at that moment. With no dialog open the parent is
    // null.
    CDialog* top = CDialog::Stack().empty() ? nullptr : CDialog::Stack().back();
    CInputDlg input(top);
    input.SetMessage(message);
    input.SetHiddenInput(hidden);
    // On cancel the caller's text stays untouched.
    if (input.DoModal() != kIdOk) return false;
    *text = input.text();
    return true;
  });
  SetDirectoryPopup([](CNetGameDoc& doc) {
    CDialog* top = CDialog::Stack().empty() ? nullptr : CDialog::Stack().back();
    return RunDirectoryPopup(doc, top);
  });
}

// --- CBrowserDlgBase -------------------------------------------------------------

CBrowserDlgBase::CBrowserDlgBase(int template_id, CDialog* parent) : CDlgConnectableBase(template_id, parent) {
  set_transition_window(true);
}

CBrowserDlgBase::~CBrowserDlgBase() = default;

bool CBrowserDlgBase::OnInitDialog() {
  CDlgConnectableBase::OnInitDialog();
  return true;
}

void CBrowserDlgBase::ReloadSkin() {
  MainButtonStrip().Load();
  // The heading is set again from its stored name, after the strip has been reloaded. A dialog
  // that never had a heading skips this.
  if (!heading_name_.empty()) SetHeading(heading_name_);
  Invalidate();
}

void CBrowserDlgBase::ReturnAfterFailedJoin() {
  // The join may have hidden the main window through hide_for_game, so it has to be visible again
  // before the redraws.
  if (!MainWindow().visible()) MainWindow().Show();
  RedrawAfterJoin();
  RedrawAll();
}

void CBrowserDlgBase::RunRefreshModal(CRefreshDlg& dlg) {
  CRefreshPopup popup(dlg, this);
  // A negative result means the popup never ran, which differs from the player cancelling it.
  if (popup.DoModal() < 0) {
    // No display for the popup: the run still happens, unseen.
    BrowserHost::RunRefreshModal(dlg);
  }
  Invalidate();
}

void CBrowserDlgBase::RunEngineFrame() {
  const EngineHostFlags& f = HostFlags();
  // The kv:: is needed: inside the class the plain name finds this method, which takes no
  // argument, and hides the free function.
  kv::RunEngineFrame(f.hidden ? 1 : 0);
}

void CBrowserDlgBase::QueryClientStatus() {
  ClientStatus s{};
  kv::QueryClientStatus(s);
}

bool CBrowserDlgBase::GameInProgress() {
  ClientStatus s{};
  // All three must hold: the status could be read, the connection is in the game state, and a game
  // is running.
  return kv::QueryClientStatus(s) && s.connection_state == kConnInGame && s.game_in_progress != 0;
}

void CBrowserDlgBase::ResumeGame() {
  // The game may have ended since the button was enabled; then the dialog is only repainted.
  if (!GameInProgress()) {
    Invalidate();
    return;
  }
  // The hook is optional and is called only when one is installed.
  if (const auto& activate = HostHooks().activate_engine) activate(false);
  // StepHook reads this flag: while it is set, frames run as hidden and the engine is not treated
  // as being in front.
  HostFlags().hidden = false;
  char rate[64];
  std::snprintf(rate, sizeof rate, "rate %f\n", double(ConnectionRate()));
  ExecuteCommand(rate);
}

void CBrowserDlgBase::DisconnectGame() {
  if (GameInProgress()) {
    ExecuteCommand("disconnect\n");
    ForceEngineFrame();
  }
  Invalidate();
}

// The callbacks capture this, so the dialog must stay alive for as long as the returned JoinDialog
// may be used.
JoinDialog CBrowserDlgBase::JoinCallbacks() {
  JoinDialog d;
  d.redraw = [this] { RedrawAfterJoin(); };
  d.hide_for_game = [] { MainWindow().Hide(); };
  d.return_after_failure = [this] { ReturnAfterFailedJoin(); };
  d.join_finished = [this] { JoinFinished(); };
  return d;
}

int CBrowserDlgBase::StepHook() {
  const EngineHostFlags& f = HostFlags();
  ShowEngineFromMenu();
  // The engine frame stands first in the condition, so it runs on each step, hidden or not. When
  // the engine is in front the step returns 1 at once and leaves the menu window alone.
  if (kv::RunEngineFrame(f.hidden ? 1 : 0) != 0 && !f.hidden && GetEngineState() == kStateFront) {
    game_was_front_ = true;
    return 1;
  }
  // Brings the menu back once the engine is no longer in front. The app_active test keeps it from
  // popping up while the player is in another application.
  if (f.app_active && !MainWindow().visible() && GetEngineState() != kStateFront) {
    MainWindow().Show();
    MainWindow().Raise();
    Invalidate();
  }
  const bool front = GetEngineState() == kStateFront;
  // Fires on the change from front to not front, not on each step spent in the menu. The flag must
  // therefore be updated after this test.
  if (game_was_front_ && !front && GameInProgress()) BackFromGame();
  game_was_front_ = front;
  return 0;
}

CODBlendBtn* CBrowserDlgBase::AddButton(int id, const Rect& rect, int caption_text, int cell) {
  // Caption number 0 gives an empty caption.
  auto* b = Add<CODBlendBtn>(id, rect, caption_text ? TextByNumber(caption_text) : std::string());
  b->SetFont(12, kWeightBold);
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const SkinBitmap& strip = MainButtonStrip().bitmap();
  // The strip picture is used only for a cell the strip really has and a button of exactly one
  // cell's size. A negative cell asks for no picture, so a button of another size or without a
  // cell keeps its caption alone.
  if (strip && cell >= 0 && cell < MainButtonStrip().ButtonCount() && rect.w == bw && rect.h == bh)
    b->SetStripImage(bw, bh, cell, strip);
  return b;
}

void CBrowserDlgBase::AddButtonColumn(const std::vector<BrowserButton>& buttons) {
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  // Starts level with the top of ServerListRect() and steps 27 pixels a button: 112, 139, 166.
  int y = 112;
  for (const BrowserButton& b : buttons) {
    AddButton(b.id, Rect{20, y, bw, bh}, b.caption, b.cell);
    y += 27;
  }
}

Rect CBrowserDlgBase::ServerListRect() {
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  // The list begins 12 pixels right of the button column and ends 14 before the picture's right
  // edge. With buttons 156 wide and a 640 picture, x is 188 and the width 438.
  const int list_x = 20 + bw + 12;
  return Rect{list_x, 112, Launcher().launcher_width - 14 - list_x, 292};
}

CODStatic* CBrowserDlgBase::AddStatusLine(int id, const Rect& rect) {
  auto* s = Add<CODStatic>(id, rect);
  s->SetFont(11);
  s->SetColor(Named("HELP_COLOR"));
  // A status stays on one line and is shortened with an ellipsis; help text wraps instead.
  s->SetFormat(kTextLeft | kTextVCenter | kTextEllipsis);
  return s;
}

CODStatic* CBrowserDlgBase::AddHelp(int id, const Rect& rect, int text) {
  auto* h = Add<CODStatic>(id, rect, TextByNumber(text));
  h->SetFont(11);
  h->SetColor(Named("HELP_COLOR"));
  h->SetFormat(kTextWordWrap | kTextVCenter);
  return h;
}

void CBrowserDlgBase::UpdateGameButtons(int resume_id, int disconnect_id) {
  // The state is queried once for both buttons. An id without a button is skipped, and Enable() is
  // called only on a change, so this can be called repeatedly.
  const bool in_game = GameInProgress();
  for (int id : {resume_id, disconnect_id})
    if (auto* b = dynamic_cast<CODBlendBtn*>(Item(id)); b && b->enabled() != in_game) b->Enable(in_game);
}

}  // namespace kv
