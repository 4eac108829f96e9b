/*
 * Shows one server's record in a dialog: name, address and latency on the left, a player list
 * above a rule list on the right. The rows are filled once, in OnInitDialog, from a record the
 * dialog points to but does not own; a reply that changes the record later does not change them.
 * While the dialog is open, StepHook keeps the background work running. A right click on a player
 * row leads through OnNotify to a menu that switches watching for that name.
 */
#include "browser/player_info_dlg.h"

#include <cstdio>

#include "base/launcher.h"
#include "browser/server_columns.h"
#include "browser/server_info.h"
#include "browser/watch_service.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "ui/blend_button.h"
#include "ui/list_ctrl.h"
#include "ui/popup_menu.h"
#include "ui/static_text.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

constexpr int kTextServerName = 302;
constexpr int kTextAddress = 303;
constexpr int kTextLatency = 304;
constexpr int kTextDone = 247;
constexpr int kTextPlayerId = 118;
constexpr int kTextPlayerName = 119;
constexpr int kTextFrags = 120;
constexpr int kTextTime = 121;
constexpr int kTextRule = 294;
constexpr int kTextValue = 295;
constexpr int kTextWatchPlayer = 2810;
constexpr int kTextStopWatchingPlayer = 2815;

// The format must hold exactly one conversion, and it must be %lli to match the long long
// argument. Text past 63 characters is cut.
std::string Printf(const char* fmt, long long a) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, a);
  return text;
}

}  // namespace

CPlayerInfoDlg::CPlayerInfoDlg(CDialog* parent, const CServerInfo* record) : CDlgBase(0, parent), record_(record) {
  SetHeading("head_multi");
}

// 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "1h 02:05"; 3599 gives "59:59".
// A negative time shows as "00:00".
std::string CPlayerInfoDlg::TimeText(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%ih %02i:%02i", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%02i:%02i", seconds / 60, seconds % 60);
  return text;
}

bool CPlayerInfoDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  // Without a record the dialog ends before a control is made, so both list pointers stay null;
  // OnNotify checks for that.
  if (!record_) {
    EndDialog(kIdCancel);
    return true;
  }
  MainButtonStrip().Load();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const LauncherValues& l = Launcher();
  const Color label_color = ColorFromTable(ColourByName("HELP_COLOR"));

  char address[300];
  std::snprintf(address, sizeof address, "%s:%i", record_->address.c_str(), record_->port);
  const std::string lines[3][2] = {
      {TextByNumber(kTextServerName), record_->name},
      {TextByNumber(kTextAddress), address},
      {TextByNumber(kTextLatency), Printf("%lli ms.", PingMillis(*record_))},
  };
  int y = 140;
  for (int i = 0; i < 3; ++i) {
    // The ids count up with the row, so kIdName, kIdAddress and kIdPing must stay consecutive and
    // in the order of the lines array.
    auto* label = Add<CODStatic>(kIdLabels + i, Rect{57, y, bw, 16}, lines[i][0]);
    label->SetFont(11);
    label->SetColor(label_color);
    auto* value = Add<CODStatic>(kIdName + i, Rect{57, y + 16, bw, 30}, lines[i][1]);
    value->SetFont(11, kWeightBold);
    value->SetColor(Rgb(255, 255, 255));
    // A long server name ends in an ellipsis where it is cut.
    value->SetFormat(kTextWordWrap | kTextEllipsis);
    // A pair takes 16 + 30 of these 52, leaving a gap of 6. After three pairs y is 296, which puts
    // the button at 306.
    y += 52;
  }
  auto* done = Add<CODBlendBtn>(kIdOk, Rect{50, y + 10, bw, bh}, TextByNumber(kTextDone));
  done->SetFont(12, kWeightBold);
  if (const SkinBitmap& strip = MainButtonStrip().bitmap()) done->SetStripImage(bw, bh, 19, strip);

  const int x = bw + 60, w = l.launcher_width - 20 - x;
  players_ = Add<CODListCtrl>(kIdPlayers, RectFromEdges(x, 140, l.launcher_width - 20, l.launcher_height - 170));
  players_->AddColumn(TextByNumber(kTextPlayerId), 25);
  players_->AddColumn(TextByNumber(kTextPlayerName), TextNumber(494, 0) ? 135 : 100);
  players_->AddColumn(TextByNumber(kTextFrags), TextNumber(498, 0) ? 55 : TextNumber(494, 0) ? 50 : 35);
  players_->AddColumn(TextByNumber(kTextTime), 75);
  players_->SuspendSelectOnAdd(true);
  if (record_->has_players) {
    // The announced count can exceed the slots held: with 12 announced and 10 slots, 10 are read.
    const int shown = std::min<int>(record_->currentplayers, static_cast<int>(record_->players.size()));
    for (int i = 0; i < shown; ++i) {
      const CPlayerInfo* p = record_->players[size_t(i)].get();
      // A skipped empty slot shifts later rows up, so a row number is not a slot index. OnNotify
      // therefore takes the name from the row itself.
      if (!p) continue;
      players_->AddRow(nullptr, {Printf("%lli", p->id), p->name, Printf("%lli", p->frags), TimeText(p->time)});
    }
  }
  rules_ = Add<CODListCtrl>(kIdRules, RectFromEdges(x, l.launcher_height - 160, l.launcher_width - 20,
                                                     l.launcher_height - 20));
  rules_->AddColumn(TextByNumber(kTextRule), 150);
  rules_->AddColumn(TextByNumber(kTextValue), w - 150);
  rules_->SuspendSelectOnAdd(true);
  for (const RuleEntry& r : record_->rules) rules_->AddRow(nullptr, {r.key, r.value});
  SetFocus(done);
  return true;
}

int CPlayerInfoDlg::StepHook() { return RunBackgroundStep(); }

void CPlayerInfoDlg::OnNotify(int id, int code, Control* from) {
  (void)from;
  if (id != kIdPlayers || code != kNotifyRightClick || !players_ || players_->selected() < 0) return;
  // Column 1 is the player's name. This copy serves both the menu text and the toggle, whatever
  // happens to the selection while the menu is open.
  const std::string name = players_->CellText(players_->selected(), 1);
  if (name.empty()) return;
  CODMenu menu("Arial", 10);
  menu.AddItem(1, TextByNumber(IsWatchedPlayer(name) ? kTextStopWatchingPlayer : kTextWatchPlayer));
  int x, y;
  CursorPos(&x, &y);
  if (menu.Track(*this, x, y) == 1) ToggleWatchPlayer(name);
  Invalidate();
}

}  // namespace kv
