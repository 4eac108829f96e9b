/*
 * Runs the create-server dialog and then starts the server the player asked for.
 * RunCreateServerDialog sends the engine a disconnect, opens the dialog and, after OK, copies the
 * ServerChoices out of it. Those go either to StartListenServer, which uses the engine in this
 * process, or to StartDedicatedFromLauncher, which unloads that engine, starts a separate process
 * and asks the launcher to quit. Name, player limit and map reach the next dialog through the
 * settings store, the password through a static string in memory.
 */
#include "hosting/create_server_dlg.h"

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "base/launcher.h"
#include "content/content_lists.h"
#include "content/file_system.h"
#include "mods/mod_content_values.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "hosting/dedicated_server.h"
#include "hosting/option_dlg.h"
#include "platform/event_loop.h"
#include "platform/settings_store.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/list_box.h"
#include "ui/prompt_dlg.h"
#include "ui/static_text.h"

namespace kv {

namespace {

constexpr int kLabelX = 60, kLabelW = 130, kInputX = 200, kInputW = 250, kRowH = 20;
constexpr int kMaxPlayersDigits = 4;
constexpr int kTextRememberPassword = 2405;

// The last choices, offered again next time. The password is kept only
// when the player asks, and then only while the launcher runs: it is never
// written to disk in the clear.
constexpr const char* kLastName = "CreateServerName";
constexpr const char* kLastPlayers = "CreateServerPlayers";
constexpr const char* kLastMap = "CreateServerMap";
// Handed out by reference, so OnOK assigns through the same call that OnInitDialog reads. An empty
// string means nothing is remembered.
std::string& RememberedPassword() {
  static std::string password;
  return password;
}

// The max-players box takes digits only.
class CDigitsEdit : public CInputEdit {
 public:
  using CInputEdit::CInputEdit;
  // Text may arrive several characters at a time, so each is tested: "1a2" goes on as "12". When
  // no digit is left the base class is not called, and the result is still true.
  bool OnText(const std::string& text) override {
    std::string kept;
    for (char c : text)
      if (c >= '0' && c <= '9') kept += c;
    if (!kept.empty()) CInputEdit::OnText(kept);
    return true;
  }
};

// Server name and password: what would be cut from them on OK (quotes,
// ';') cannot be typed, so the box shows what the server gets.
class CServerTextEdit : public CInputEdit {
 public:
  using CInputEdit::CInputEdit;
  // Cleans only the piece being entered, not the whole box, so OnOK still cleans the complete name
  // before storing it.
  bool OnText(const std::string& text) override {
    std::string kept = CleanServerText(text);
    if (!kept.empty()) CInputEdit::OnText(kept);
    return true;
  }
};

CODStatic* Label(CDialog* d, int id, int y, int text) {
  auto* label = d->Add<CODStatic>(id, Rect{kLabelX, y, kLabelW, kRowH}, TextByNumber(text));
  label->SetFont(12, kWeightBold);
  label->SetColor(Rgb(255, 255, 255));
  label->SetFormat(kTextLeft | kTextVCenter);
  return label;
}

CODBlendBtn* TextButton(CDialog* d, int id, const Rect& r, int text) {
  auto* b = d->Add<CODBlendBtn>(id, r, TextByNumber(text));
  b->SetFont(12, kWeightBold);
  b->SetFrame(true);
  return b;
}

// Only posts the event and returns, so the caller still finishes its own work and hands back its
// result before the quit is acted on.
void AskToQuit() {
  InputEvent quit;
  quit.type = InputType::kQuit;
  PostInputEvent(quit);
}

}  // namespace

CCreateServerDlg::CCreateServerDlg(CreateServerContext context, CDialog* parent)
    : CDlgBase(0, parent), context_(std::move(context)) {
  SetHeading("head_creategame");
}

// Creates the controls in an order that matters: FillMaps needs maps_, and the saved map can be
// selected only once the rows exist. The control pointers are null until this has run.
bool CCreateServerDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);

  Label(this, kIdNameLabel, 120, 154);
  name_ = Add<CServerTextEdit>(kIdName, Rect{kInputX, 120, kInputW, kRowH});
  name_->set_limit(kServerTextMax);
  const std::string last_name = ReadSettingText("Settings", kLastName, "");
  // An empty or absent saved name falls back to the player's name. Both are cleaned here, since
  // neither need have been typed into this box.
  name_->SetText(CleanServerText(last_name.empty() ? context_.player_name : last_name));

  Label(this, kIdMaxPlayersLabel, 150, 158);
  max_players_ = Add<CDigitsEdit>(kIdMaxPlayers, Rect{kInputX, 150, 50, kRowH});
  max_players_->set_limit(kMaxPlayersDigits);

  Label(this, kIdPasswordLabel, 180, 206);
  password_ = Add<CServerTextEdit>(kIdPassword, Rect{kInputX, 180, kInputW, kRowH});
  password_->set_limit(kServerTextMax);
  password_->set_hidden(true);
  password_->SetText(RememberedPassword());

  Label(this, kIdMapLabel, 210, 155);
  maps_ = Add<CODListBox>(kIdMaps, Rect{kInputX, 210, kInputW, 150});
  FillMaps();
  // The box shows its default once the map list is in.
  const std::string last_players = ReadSettingText("Settings", kLastPlayers, "");
  // A saved value is used only if it is one to four digits: "16" is kept, while "12345", "8a" and
  // an empty setting all give "8".
  max_players_->SetText(!last_players.empty() && last_players.size() <= size_t(kMaxPlayersDigits) &&
                                last_players.find_first_not_of("0123456789") == std::string::npos
                            ? last_players
                            : "8");
  const std::string last_map = ReadSettingText("Settings", kLastMap, "");
  // Compares whole names by way of each row's index. If the saved map is no longer offered, the
  // first row chosen by FillMaps stays selected.
  for (int row = 0; row < maps_->count() && !last_map.empty(); ++row)
    if (map_list_[static_cast<size_t>(reinterpret_cast<intptr_t>(maps_->ItemData(row)))] == last_map) {
      maps_->Select(row);
      break;
    }

  dedicated_ = Add<CODBlendCheckBox>(kIdDedicated, Rect{kInputX, 372, kInputW, kRowH}, TextByNumber(553));
  dedicated_->SetChecked(false);
  remember_password_ = Add<CODBlendCheckBox>(kIdRememberPassword, Rect{kInputX, 396, kInputW, kRowH},
                                             TextByNumber(kTextRememberPassword));
  // The box has no setting of its own: it starts checked exactly when a password is being
  // remembered.
  remember_password_->SetChecked(!RememberedPassword().empty());

  const int bx = Launcher().launcher_width - 60 - bw;
  TextButton(this, kIdAdvanced, {bx, 210, bw, bh}, 396);
  TextButton(this, kIdOk, {bx, 334, bw, bh}, 280);
  TextButton(this, kIdCancel, {bx, 368, bw, bh}, 251);
  SetFocus(name_);
  name_->SelectAll();
  return true;
}

// Replaces map_list_ and the rows together. The row data are indices into that vector, so changing
// one without the other would make a row name the wrong map.
void CCreateServerDlg::FillMaps() {
  const ContentModValues mod = CurrentContentModValues();
  map_list_ = ServerMapList(ListMaps(true, kMapKindAll, mod), mod.gamedir);
  maps_->Clear();
  // Rows carry their index: the list box shows at most 31 characters of a
  // name, the choice is made from the whole one.
  for (size_t i = 0; i < map_list_.size(); ++i)
    maps_->AddData(reinterpret_cast<void*>(static_cast<intptr_t>(i)), map_list_[i]);
  // With no maps the selection is -1, which SelectedMapText turns into an empty string.
  maps_->Select(map_list_.empty() ? -1 : 0);
}

// Goes from row to stored index to full name. Before OnInitDialog, with no selection or with an
// index past the end, the result is an empty string.
std::string CCreateServerDlg::SelectedMapText() const {
  const int row = maps_ ? maps_->selection() : -1;
  if (row < 0) return {};
  const auto index = static_cast<size_t>(reinterpret_cast<intptr_t>(maps_->ItemData(row)));
  return index < map_list_.size() ? map_list_[index] : std::string();
}

// Advanced is handled here and leaves this dialog open, redrawing it once the options return.
// Every other command goes to the base class.
void CCreateServerDlg::OnCommand(int id, Control* from) {
  if (id == kIdAdvanced) {
    RunAdvancedServerOptions(*this, from, context_.owner_tick);
    Invalidate();
    return;
  }
  CDlgBase::OnCommand(id, from);
}

// Reads the controls into choices_ before EndDialog, because RunCreateServerDialog takes its copy
// from there once DoModal has returned kIdOk.
void CCreateServerDlg::OnOK() {
  choices_ = MakeServerChoices(max_players_->text(), name_->text(), password_->text(), SelectedMapText(), map_list_,
                               dedicated_->checked());
  WriteSettingText("Settings", kLastName, CleanServerText(name_->text()));
  WriteSettingText("Settings", kLastPlayers, max_players_->text());
  WriteSettingText("Settings", kLastMap, SelectedMapText());
  // Leaving the box unchecked also wipes a password remembered from an earlier dialog.
  RememberedPassword() = remember_password_->checked() ? password_->text() : std::string();
  EndDialog(kIdOk);
}

// When the updater is due, the dialog closes as if cancelled, so RunCreateServerDialog starts no
// server. Otherwise the owner's tick runs before this dialog's own idle step.
int CCreateServerDlg::StepHook() {
  if (Launcher().run_updater) {
    EndDialog(kIdCancel);
    return -1;
  }
  // The tick is optional, and calling an empty std::function would throw.
  if (context_.owner_tick) context_.owner_tick();
  return idle_.Step();
}

bool StartListenServer(const ServerChoices& choices, bool lan) {
  const std::string text = ListenServerCommand(choices, lan);
  ExecuteCommand(text);
  ForceEngineFrame();
  const auto& activate = HostHooks().activate_engine;
  if (!activate) {
    // No menu to start the engine from here: it runs the text when it
    // brings the engine up after its next message pass.
    EngineHostFlags& f = HostFlags();
    // The text is stored without its last character. True on this path means the command is
    // queued, not that the engine is already running.
    f.pending_text = text.substr(0, text.size() - 1);
    f.pending_command = true;
    return true;
  }
  // A failed start is undone here: the host state is set to stopped, the engine is deselected and
  // the launcher window comes back, so the caller only has to pass on the false.
  if (!activate(false)) {
    SetHostState(kStateStopped);
    SelectEngine(nullptr, 0);
    ShowLauncher();
    return false;
  }
  ExecuteCommand(text);
  return true;
}

bool StartDedicatedFromLauncher(const ServerChoices& choices, bool lan) {
  // kvds takes the game port: the engine and any listen server in it go first.
  if (EngineLoaded()) SelectEngine(nullptr, 0);
  SetHostState(kStateStopped);
  const DedicatedStart start = LauncherDedicatedStart(choices, lan);
  CreatePath(start.log_path);  // a game directory the player's folder has no copy of yet
  // Blocks until the server reports ready, ends, or the wait in DedicatedStart runs out.
  const DedicatedResult result = StartDedicatedServer(start);
  if (!result.started)
    ShowMessage(0, result.error.empty() ? std::string("Failed to launch dedicated server") : result.error);
  else  // The launcher closes next: the player learns where the server went.
    ShowTextFormatted(0, 2207, {CleanServerText(choices.host_name), start.log_path});
  // Recorded only on success, as a failed start leaves no pid to look for.
  // OfferToStopDedicatedServer reads the same path at a later start-up.
  if (result.started) RecordDedicatedServer(DedicatedRecordPath(), result.pid, start.program);
  AskToQuit();
  return result.started;
}

void OfferToStopDedicatedServer() {
  const std::string record = DedicatedRecordPath();
  const pid_t pid = RecordedDedicatedServer(record);
  // This test must come before kill: a pid of -1 there would signal every process the user is
  // allowed to signal.
  if (pid <= 0) return;
  if (ShowPrompt(kPromptKindYesNo, TextByNumber(2209)) != kPromptYes) return;
  // A result of 0 means the signal was sent, not that the server has ended. If sending fails the
  // record stays, so the offer can be made again.
  if (kill(pid, SIGTERM) == 0) std::remove(record.c_str());
}

bool RunCreateServerDialog(CDlgBase& owner, const CreateServerContext& context) {
  ExecuteCommand("disconnect\n");
  ServerChoices choices;
  {
    // The inner block destroys the dialog before any server is started, which is why the choices
    // are copied out of it first.
    CCreateServerDlg dlg(context, &owner);
    if (dlg.DoModal() != kIdOk) {
      owner.Invalidate();
      return false;
    }
    choices = dlg.choices();
  }
  // The owner is not redrawn on this path, since the launcher has been asked to quit.
  if (choices.dedicated) return StartDedicatedFromLauncher(choices, context.lan);
  const bool started = StartListenServer(choices, context.lan);
  owner.Invalidate();
  return started;
}

}  // namespace kv
