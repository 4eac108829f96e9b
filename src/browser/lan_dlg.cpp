/*
 * Runs the LAN dialog as a repeating cycle. A search drops the old records and broadcasts, the
 * idle hook ends the wait and has the servers that answered queried, and a refill turns the
 * document's records into rows. The list control is handed pointers to those records, so its rows
 * go before the records do. A game that was in front and then steps back starts the cycle again.
 * Closing the dialog releases the document, which is why the handlers test for it.
 */
#include "browser/lan_dlg.h"

#include "base/launcher.h"
#include "base/param_text.h"
#include "browser/browser_clock.h"
#include "browser/filters.h"
#include "browser/join.h"
#include "browser/lan_socket.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "browser/player_info_dlg.h"
#include "browser/server_info.h"
#include "browser/server_list_ctrl.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "engine/engine.h"
#include "platform/text_util.h"
#include "platform/window.h"
#include "ui/blend_button.h"
#include "ui/prompt_dlg.h"
#include "ui/static_text.h"

namespace kv {

namespace {

constexpr int kTextListFailed = 36;
constexpr int kTextTotals = 524;
constexpr int kTextJoin = 719;
constexpr int kTextSpectate = 702;
constexpr int kTextSearching = 731;
constexpr int kTextNoneFound = 732;

const std::vector<BrowserButton> kButtons = {
    {CLan::kIdJoin, kTextJoin, 21}, {CLan::kIdInfo, 721, 12},   {CLan::kIdRefresh, 722, 12},
    {CLan::kIdCreate, 728, 12},     {CLan::kIdResume, 712, 1},  {CLan::kIdDisconnect, 714, 7},
    {CLan::kIdDone, 247, 19},
};

}  // namespace

CLan::CLan(CDialog* parent) : CBrowserDlgBase(0, parent) {
  heading_name_ = "head_lan";
  SetHeading(heading_name_);
}

// Keeps the order of Close(): rows first, because they refer to records the document owns, then
// the sockets, then the document. After Close() the document is already gone and only the rows are
// cleared again.
CLan::~CLan() {
  if (list_) list_->RemoveAllRows();
  if (doc_) StopLanSearch(*doc_);
  doc_.reset();
}

bool CLan::OnInitDialog() {
  CBrowserDlgBase::OnInitDialog();
  MainButtonStrip().Load();
  // Read once at opening: the Vellum filter in Refill() keeps to the game that was active then,
  // even if a join switches games later.
  game_dir_ = ActiveGameDir();
  vellum_ = FindSwitch("-vellum") != nullptr;

  AddButtonColumn(kButtons);
  Item(kIdCreate)->Enable(static_cast<bool>(GetCreateServerRunner()));

  const Rect list_rect = ServerListRect();
  list_ = Add<CODKVListCtrl>(kIdList, list_rect);
  if (!list_) {
    ShowText(0, kTextListFailed);
    return false;
  }
  list_->SetupColumns(true, "LAN Sort Order");
  status_line_ = AddStatusLine(kIdStatus, Rect{list_rect.x, list_rect.bottom() + 4, list_rect.w, 16});

  DocOptions options;
  options.lan = true;
  options.load_file = false;
  options.rate = static_cast<int>(ConnectionRate());
  doc_ = std::make_unique<CNetGameDoc>(options, nullptr, this);
  // The buttons are set before the first idle tick, which then keeps them in step with the game's
  // state.
  UpdateGameButtons(kIdResume, kIdDisconnect);
  StartRefresh();
  SetFocus(list_);
  return true;
}

void CLan::ForgetRecords() {
  if (list_) list_->RemoveAllRows();
}

void CLan::SetStatus(const std::string& text) {
  status_ = text;
  if (status_line_) status_line_->SetText(status_);
}

// Pressing refresh during a wait is allowed: the running search is dropped and the full wait
// begins anew. The sockets go before the records are deleted, so no reply of the old search can
// land in the emptied list.
void CLan::StartRefresh() {
  if (!doc_) return;
  ForgetRecords();
  StopLanSearch(*doc_);
  CNetGameDoc::DeleteList(doc_->servers);
  // Without a socket nothing is sent; the wait still runs and ends empty.
  StartLanSearch(*doc_, true);
  search_start_ = BrowserNow();
  waiting_ = true;
  ++searches_;
  SetStatus(TextByNumber(kTextSearching));
  Invalidate();
}

// The waiting mark is cleared first, because Refill() writes the totals only when no search is
// running, and the query run may itself redraw the list. Closing the sockets keeps late replies
// from adding records during that run.
void CLan::FinishSearch() {
  waiting_ = false;
  StopLanSearch(*doc_);
  // Records found through IPX are skipped by the run itself.
  if (doc_->servers) doc_->RefreshLan();
  Refill();
}

void CLan::Refill() {
  if (!list_ || !doc_) return;
  std::vector<CServerInfo*> shown;
  long long players = 0;
  for (CServerInfo* s = doc_->servers; s; s = s->next) {
    // The edition's directory is required in both modes; Vellum mode adds the match with the
    // active game, ignoring case.
    if (s->filtered || s->dir != kBrandedGameDir) continue;
    if (vellum_ && !EqualNoCase(s->dir, game_dir_)) continue;
    shown.push_back(s);
    players += s->currentplayers;
  }
  list_->Fill(shown);
  // During a wait the searching text stays. Afterwards three shown servers with 4, 0 and 7 players
  // give totals of 3 and 11; filtered servers count in neither number.
  if (!waiting_) {
    if (shown.empty()) SetStatus(TextByNumber(kTextNoneFound));
    else SetStatus(FormatText(kTextTotals, {(long long)shown.size(), players}));
  }
  UpdateJoinButton();
  Invalidate();
}

// Called on every idle tick, so the label is touched only when the selection changes between a
// proxy and anything else. No selection counts as no proxy and shows the join text.
void CLan::UpdateJoinButton() {
  const CServerInfo* s = list_ ? list_->SelectedServer() : nullptr;
  const bool proxy = s && s->proxy;
  if (proxy == join_shows_proxy_) return;
  join_shows_proxy_ = proxy;
  if (Control* b = Item(kIdJoin)) {
    b->SetText(TextByNumber(proxy ? kTextSpectate : kTextJoin));
    b->Invalidate();
  }
}

void CLan::JoinRow(int row) {
  CServerInfo* s = list_ ? list_->Server(row) : nullptr;
  if (!s || !doc_) return;
  JoinServer(*doc_, s, JoinCallbacks());
}

void CLan::Information() {
  CServerInfo* s = list_ ? list_->SelectedServer() : nullptr;
  if (!s || !doc_) return;
  // Queried again first, so the popup opens with fresh figures; the refill after it closes brings
  // the row in line with them.
  doc_->RefreshOne(s);
  CPlayerInfoDlg info(this, s);
  FlyOpen(&info, Item(kIdInfo));
  info.DoModal();
  FlyClose();
  Refill();
}

// Catches the moment the engine leaves the front. Step results of 1, 1, 0, 0 set the return mark
// once, at the first 0; IdleHook() consumes it and does the actual work.
int CLan::StepHook() {
  const int r = CBrowserDlgBase::StepHook();
  if (r == 1) {
    engine_was_front_ = true;
  } else if (engine_was_front_) {
    engine_was_front_ = false;
    returned_from_game_ = true;
  }
  return r;
}

void CLan::IdleHook() {
  if (Launcher().run_updater) {
    Close();
    // Nothing below may run after Close(), which has already deleted the document.
    return;
  }
  if (returned_from_game_) {
    // Back from a game: the dialog again, over an engine kept out of sight,
    // and a fresh look at the network.
    returned_from_game_ = false;
    if (!MainWindow().visible()) MainWindow().Show();
    const int state = GetEngineState();
    if (state == kStateFront || state == kStateBehind) HostFlags().hidden = true;
    StartRefresh();
  }
  // The comparison is strict: a search begun at 10.0 ends on the first tick later than 12.0. One
  // restarted just above has a new start time and so keeps its full wait.
  if (waiting_ && BrowserNow() - search_start_ > kSearchSeconds) FinishSearch();
  UpdateJoinButton();
  UpdateGameButtons(kIdResume, kIdDisconnect);
}

void CLan::Close() {
  if (list_) list_->RemoveAllRows();
  if (doc_) {
    StopLanSearch(*doc_);
    doc_.reset();
  }
  EndDialog(kIdOk);
}

void CLan::OnNotify(int id, int code, Control* from) {
  (void)from;
  if (id != kIdList || !list_) return;
  if (code == kNotifyDoubleClick) JoinRow(list_->selected());
  else if (code == kNotifyHeaderClick) list_->HeaderClicked(list_->clicked_column());
  UpdateJoinButton();
}

void CLan::OnCommand(int id, Control* from) {
  // Commands that arrive after the dialog has ended are dropped, since the document no longer
  // exists.
  if (ended()) return;
  if (from && !from->enabled()) return;
  switch (id) {
    case kIdJoin:
      if (list_ && list_->selected() >= 0) JoinRow(list_->selected());
      break;
    case kIdInfo: Information(); break;
    case kIdRefresh: StartRefresh(); break;
    case kIdCreate:
      // The same runner decided at opening whether the create button is enabled; true is passed
      // from this LAN dialog.
      if (const auto& run = GetCreateServerRunner()) run(*this, true);
      break;
    case kIdResume: ResumeGame(); break;
    case kIdDisconnect: DisconnectGame(); break;
    case kIdDone:
    case kIdCancel: Close(); break;
    default: break;
  }
  Invalidate();
}

}  // namespace kv
