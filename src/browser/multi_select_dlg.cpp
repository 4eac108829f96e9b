/*
 * Shows the multiplayer menu as a column of buttons with help texts and runs what each one stands
 * for. OnInitDialog builds the column from one table and greys the entries whose dialogs aren't
 * registered; OnCommand then opens a browser dialog through RunSub, opens a named dialog or acts
 * on the running game. IdleHook keeps the resume and disconnect buttons up to date meanwhile. The
 * Done button and Escape both end in Done, which asks before it leaves a game in progress.
 */
#include "browser/multi_select_dlg.h"

#include "base/launcher.h"
#include "browser/join.h"
#include "browser/lan_dlg.h"
#include "browser/net_game_dlg.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "platform/process.h"
#include "platform/text_util.h"
#include "ui/blend_button.h"
#include "ui/named_dialogs.h"
#include "ui/prompt_dlg.h"
#include "ui/static_text.h"

namespace kv {

namespace {

constexpr int kHelpBase = 1200;
constexpr int kTextWebPage = 417;
constexpr int kTextOpenFailed = 90;
constexpr int kTextLeaveGame = 355;

// One button with its help line. The help control gets the id kHelpBase + id, so kIdBrowse (1100)
// pairs with 2300.
struct Row {
  int id;
  int caption;
  int help;
  int cell;
};

// Top to bottom.
const Row kRows[] = {
    {CMultiSelectDlg::kIdBrowse, 700, 701, 21},    {CMultiSelectDlg::kIdSpectate, 702, 703, 21},
    {CMultiSelectDlg::kIdChat, 704, 705, 29},      {CMultiSelectDlg::kIdLan, 706, 707, 21},
    {CMultiSelectDlg::kIdQuick, 708, 709, 29},     {CMultiSelectDlg::kIdCustomise, 710, 711, 3},
    {CMultiSelectDlg::kIdControls, 248, 149, 3},   {CMultiSelectDlg::kIdResume, 712, 713, 1},
    {CMultiSelectDlg::kIdDisconnect, 714, 715, 7}, {CMultiSelectDlg::kIdWebPage, 716, 717, 59},
    {CMultiSelectDlg::kIdDone, 247, 718, 19},
};

// Only web addresses, handed to the opener as one argument.
bool IsWebAddress(const std::string& s) {
  if (!StartsWithNoCase(s, "http://") && !StartsWithNoCase(s, "https://")) return false;
  // The unsigned type matters: as signed char, bytes from 128 up would be negative and caught by
  // the c <= 32 test.
  for (unsigned char c : s)
    if (c <= 32 || c == 127 || c == '"' || c == '\\') return false;
  size_t host = s.find("//") + 2;
  return host < s.size() && s[host] != '/';
}

}  // namespace

CMultiSelectDlg::CMultiSelectDlg(CDialog* parent) : CBrowserDlgBase(0, parent) {
  heading_name_ = "head_multi";
  SetHeading(heading_name_);
}

bool CMultiSelectDlg::OpenWebPage() {
  const std::string address = TextByNumber(kTextWebPage);
  // The opener isn't called for a refused address; a refusal and a failed opening show the same
  // text, given the address.
  if (IsWebAddress(address) && OpenWithDefaultHandler(address)) return true;
  ShowTextFormatted(0, kTextOpenFailed, {address});
  return false;
}

bool CMultiSelectDlg::OnInitDialog() {
  CBrowserDlgBase::OnInitDialog();
  MainButtonStrip().Load();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const LauncherValues& l = Launcher();
  const int x = TextNumber(480, 0) + 70;
  const int help_x = x + bw + 14;
  // The help fills what is left up to 20 pixels from the right edge: x 70, a button 150 wide and a
  // launcher 640 wide give help_x 234 and help_w 386.
  const int help_w = l.launcher_width - 20 - help_x;
  int y = 118;
  for (const Row& row : kRows) {
    AddButton(row.id, Rect{x, y, bw, bh}, row.caption, row.cell);
    AddHelp(kHelpBase + row.id, Rect{help_x, y - 2, help_w, bh + 4}, row.help);
    y += 29;
  }
  // Dialogs that belong to other parts of the launcher stay greyed until they exist.
  Item(kIdChat)->Enable(static_cast<bool>(GetChatRoomPaneFactory()));
  Item(kIdCustomise)->Enable(HasNamedDialog("profile"));
  Item(kIdControls)->Enable(HasNamedDialog("controls"));
  UpdateGameButtons(kIdResume, kIdDisconnect);
  SetFocus(Item(kIdBrowse)->enabled() ? Item(kIdBrowse) : Item(kIdQuick));
  return true;
}

void CMultiSelectDlg::IdleHook() { UpdateGameButtons(kIdResume, kIdDisconnect); }

void CMultiSelectDlg::RunSub(CBrowserDlgBase& sub, Control* button) {
  FlyOpen(&sub, button);
  sub.DoModal();
  FlyClose();
  Invalidate();
}

void CMultiSelectDlg::Done(int result) {
  if (GameInProgress()) {
    // Any answer but yes keeps the dialog open. On yes the disconnect command and one engine frame
    // come before EndDialog.
    if (ShowPrompt(kPromptKindYesNo, TextByNumber(kTextLeaveGame)) != kPromptYes) return;
    ExecuteCommand("disconnect\n");
    ForceEngineFrame();
  }
  EndDialog(result);
}

void CMultiSelectDlg::OnCommand(int id, Control* from) {
  if (ended()) return;
  // A command that brings no control passes; one from a greyed button does nothing.
  if (from && !from->enabled()) return;
  switch (id) {
    case kIdBrowse: {
      CNetGameDlg dlg(this);
      RunSub(dlg, from);
      break;
    }
    case kIdSpectate: {
      CSpecGameDlg dlg(this);
      RunSub(dlg, from);
      break;
    }
    case kIdChat: {
      CNetGameDlg dlg(this, CNetGameDlg::Mode::kChatRooms);
      RunSub(dlg, from);
      break;
    }
    case kIdLan: {
      CLan dlg(this);
      RunSub(dlg, from);
      break;
    }
    case kIdQuick: QuickJoin(JoinCallbacks()); break;
    case kIdCustomise: OpenNamedDialog("profile", *this); break;
    case kIdControls: OpenNamedDialog("controls", *this); break;
    case kIdResume: ResumeGame(); break;
    case kIdDisconnect: DisconnectGame(); break;
    case kIdWebPage: OpenWebPage(); break;
    case kIdDone: Done(); break;
    // Escape goes back as Done does.
    case kIdCancel: OnCancel(); break;
    default: break;
  }
  Invalidate();
}

void RunMultiplayerDialog(CDlgBase& menu, Control* button) {
  CMultiSelectDlg dlg(&menu);
  menu.FlyOpen(&dlg, button);
  dlg.DoModal();
  menu.FlyClose();
}

}  // namespace kv
