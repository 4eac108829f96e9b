/*
 * Runs the server browser window: a list of servers with filters, refreshing, joining and
 * favourites, and a chat pane that can take the list's place. The document holds the server
 * records and the list control points at them, so Close and the destructor remove the rows before
 * the document. Filtering marks the records, filling the list takes the unmarked ones, and the
 * totals line follows. IdleHook drives what runs in the background: the master fetch, the address
 * lookup, the refresh of a joined server and the chat. OnInitDialog creates the document, and many
 * methods return early without it.
 */
#include "browser/net_game_dlg.h"

#include <arpa/inet.h>

#include <chrono>
#include <filesystem>

#include "base/launcher.h"
#include "base/param_text.h"
#include "browser/console_text.h"
#include "browser/filter_dlg.h"
#include "browser/join.h"
#include "browser/net_game_doc.h"
#include "browser/player_config.h"
#include "browser/player_info_dlg.h"
#include "browser/recent_servers.h"
#include "browser/server_columns.h"
#include "browser/server_file.h"
#include "browser/server_info.h"
#include "browser/server_list_ctrl.h"
#include "browser/watch_service.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "platform/window.h"
#include "ui/bitmap_button.h"
#include "ui/blend_button.h"
#include "ui/combo_box.h"
#include "ui/popup_menu.h"
#include "ui/prompt_dlg.h"
#include "ui/static_text.h"

namespace kv {

namespace {

constexpr int kTextNoSelection = 37;
constexpr int kTextRemoveServers = 103;
constexpr int kTextAddFavorite = 111;
constexpr int kTextWatch = 2808;
constexpr int kTextStopWatching = 2809;
constexpr int kTextRemoveFavorite = 112;
constexpr int kTextDelete = 113;
constexpr int kTextFind = 168;
constexpr int kTextBadAddress = 344;
constexpr int kTextAskAddress = 356;
constexpr int kTextLookingUp = 2208;
constexpr int kTextSpeedLabel = 405;
constexpr int kTextSortBest = 500;
constexpr int kTextTotals = 524;
constexpr int kTextTotalsHidden = 2206;
constexpr int kTextRefreshSelected = 525;
constexpr int kTextSpectateTitle = 587;
constexpr int kTextChatRooms = 704;
constexpr int kTextServers = 727;
constexpr int kTextEmptyList = 730;

// Column order from the top. Connect must stay first: OnInitDialog changes the caption of the
// front entry for the spectator dialog.
const std::vector<BrowserButton> kButtons = {
    {CNetGameDlg::kIdConnect, 719, 21},    {CNetGameDlg::kIdInfo, 721, 12},    {CNetGameDlg::kIdRefresh, 722, 12},
    {CNetGameDlg::kIdUpdate, 723, 12},     {CNetGameDlg::kIdFilter, 724, 12},  {CNetGameDlg::kIdAddServer, 725, 12},
    {CNetGameDlg::kIdFind, 726, 12},       {CNetGameDlg::kIdCreate, 720, 12},  {CNetGameDlg::kIdModeSwitch, 704, 29},
    {CNetGameDlg::kIdResume, 712, 1},      {CNetGameDlg::kIdDisconnect, 714, 7}, {CNetGameDlg::kIdDone, 247, 19},
};

// Buttons that only make sense beside the server list.
const int kServerButtons[] = {CNetGameDlg::kIdConnect,   CNetGameDlg::kIdInfo, CNetGameDlg::kIdRefresh,
                              CNetGameDlg::kIdUpdate,    CNetGameDlg::kIdFilter, CNetGameDlg::kIdAddServer,
                              CNetGameDlg::kIdCreate};

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

bool ServerListFileMissing(const std::string& path) {
  std::error_code ec;
  // With an error code, exists doesn't throw; a path that can't be examined gives false and so
  // counts as missing.
  return !std::filesystem::exists(path.empty() ? ServerFilePath() : path, ec);
}

CNetGameDlg::CNetGameDlg(CDialog* parent, Mode mode, MasterSource* masters)
    : CNetGameDlg(parent, mode, masters, false) {}

CNetGameDlg::CNetGameDlg(CDialog* parent, Mode mode, MasterSource* masters, bool spectator)
    : CBrowserDlgBase(0, parent), spectator_(spectator), mode_(mode), masters_(masters) {
  heading_name_ = spectator ? "head_specgames" : mode == Mode::kChatRooms ? "head_room" : "head_inetgames";
  SetHeading(heading_name_);
}

// The order matters: the rows point at records of the document, and the chat pane was made with a
// reference to it, so both go before it.
CNetGameDlg::~CNetGameDlg() {
  if (list_) list_->RemoveAllRows();
  chat_.reset();
  doc_.reset();
}

CSpecGameDlg::CSpecGameDlg(CDialog* parent, MasterSource* masters)
    : CNetGameDlg(parent, Mode::kServers, masters, true) {
  // Has to be set before OnInitDialog, which takes the path for its document there.
  set_server_file(SpectatorServerFilePath());
}

bool CNetGameDlg::OnInitDialog() {
  CBrowserDlgBase::OnInitDialog();
  MainButtonStrip().Load();
  // Looked at before the document exists: it never writes the file itself.
  const bool first_look = ServerListFileMissing(server_file_);
  DocOptions options;
  options.server_file = server_file_;
  options.rate = static_cast<int>(ConnectionRate());
  doc_ = std::make_unique<CNetGameDoc>(options, masters_, this);
  // Runs before this dialog adds its own controls, so a callback from the document may find list_
  // and status_line_ still unset; SetStatusText, ServerChanged and FilterAndRedraw check for that.
  if (!RunDirectoryPopup(*doc_, this)) {
    doc_.reset();
    return false;
  }

  const LauncherValues& l = Launcher();
  std::vector<BrowserButton> buttons = kButtons;
  if (spectator_) buttons.front().caption = 702;  // Connect spectates here
  AddButtonColumn(buttons);
  // Find's own place, kept because SetMode moves the button up for the chat and must put it back.
  find_y_ = Item(kIdFind)->rect().y;
  Item(kIdCreate)->Enable(static_cast<bool>(GetCreateServerRunner()));
  Item(kIdModeSwitch)->Enable(!spectator_ && static_cast<bool>(GetChatRoomPaneFactory()));
  auto* minimise = Add<CODBitmapButton>(kIdMinimise, Rect{l.launcher_width - 29, 10, 19, 19});
  minimise->LoadBitmaps("min_n", "min_d", "min_f");

  const Rect list_rect = ServerListRect();
  const int list_x = list_rect.x;
  list_ = Add<CODKVListCtrl>(kIdList, list_rect);
  if (!list_) {
    ShowText(0, 36);
    return false;
  }
  list_->SetupColumns(false, "Net Sort Order");
  status_line_ = AddStatusLine(kIdStatus, Rect{list_x, list_rect.bottom() + 4, list_rect.w, 16});
  totals_line_ = AddStatusLine(kIdTotals, Rect{list_x, list_rect.bottom() + 22, list_rect.w, 16});
  if (spectator_) {
    // Between the heading's rule and the list's column titles, clear of both.
    auto* title = Add<CODStatic>(kIdTitle, Rect{list_x, 97, 220, 15}, TextByNumber(kTextSpectateTitle));
    title->SetFont(12, kWeightBold);
  }

  // Comes after the document exists, as its game_dir goes into the settings; ApplyFilters then
  // marks the saved records before the first fill.
  ReadFilters();
  if (doc_->servers) ApplyFilters();

  auto* label = Add<CODStatic>(kIdSpeedLabel, Rect{l.launcher_width - 190, 50, 176, 16}, TextByNumber(kTextSpeedLabel));
  label->SetFont(11);
  label->SetColor(ColorFromTable(ColourByName("HELP_COLOR")));
  speed_ = Add<CODComboBox>(kIdSpeed, Rect{l.launcher_width - 190, 68, 176, 21});
  for (int i = 0; i < kSpeedEntries; ++i) speed_->AddText(TextByNumber(SpeedEntryText(i)));
  speed_->SetListHeight(8 * 15 + 6);
  speed_->Select(SpeedIndexForRate(ConnectionRate()));

  if (mode_ == Mode::kServers) {
    // Goes to the master when -nopersist is given or there was no saved file at the start;
    // otherwise the saved list is shown without a fetch.
    if (FindSwitch("-nopersist") || first_look) Update();
    else RedrawList();
    SetFocus(list_);
  } else {
    SetMode(Mode::kChatRooms);
  }
  return true;
}

void CNetGameDlg::ReadFilters() {
  filters_ = ReadFilterSettings(section(), doc_ ? doc_->game_dir : "tessaly", FindSwitch("-vellum") != nullptr);
  // Applied after every read, and again in ApplyFilters, so saved settings can't lift the
  // spectator restrictions.
  if (spectator_) ForceSpectatorFilters(filters_);
}

void CNetGameDlg::ApplyFilters(FilterWalk* walk) {
  if (!doc_) return;
  if (spectator_) ForceSpectatorFilters(filters_);
  // The servers joined lately are listed even when the saved list has lost them.
  if (filters_.recent)
    for (const RecentServer& r : LoadRecentServers()) {
      bool listed = false;
      for (const CServerInfo* s = doc_->servers; s && !listed; s = s->next) listed = s->port == r.port && s->address == r.address;
      if (!listed)
        if (CServerInfo* s = doc_->AddServer(r.address.c_str(), r.port, false); s && s->name == "?") s->name = r.name;
    }
  // kv:: picks the free function that this member's name hides. A true grouped_ makes
  // ServerChanged leave the filtering of single rows to the next full pass.
  grouped_ = kv::ApplyFilters(doc_->servers, filters_, doc_->refresh_ended, walk);
}

void CNetGameDlg::FilterAndRedraw() {
  if (!doc_) return;
  FilterWalk walk;
  ApplyFilters(&walk);
  if (!list_ || mode_ != Mode::kServers) return RedrawList();
  list_->Fill(std::move(walk.shown));
  ListTotals(walk.records);
  Invalidate();
}

void CNetGameDlg::Totals() {
  if (!doc_) return;
  const int servers = doc_->CountServers(), hidden = doc_->CountHidden();
  records_ = servers + hidden;
  ShowTotals(servers, hidden, doc_->CountPlayers());
}

// Needs doc_, which its callers have checked. Any hidden server selects the longer text, even with
// none listed: 0 shown and 30 hidden is not an empty list. With no records at all the line stays
// blank while a fetch is active, as servers may still come.
void CNetGameDlg::ShowTotals(long long servers, long long hidden, long long players) {
  if (hidden > 0)
    totals_ = FormatText(kTextTotalsHidden, {servers, hidden, players});
  else if (servers > 0)
    totals_ = FormatText(kTextTotals, {servers, players});
  else
    totals_ = doc_->MasterFetchActive() ? std::string() : TextByNumber(kTextEmptyList);
  if (totals_line_) totals_line_->SetText(totals_);
}

void CNetGameDlg::ListTotals(long long records) {
  records_ = records;
  // Records without a row are the hidden ones: 150 records and 120 rows give 30.
  ShowTotals(list_->count(), records - list_->count(), list_->ListedPlayers());
}

// Relies on the filtered marks as they stand; after a change of the filters, FilterAndRedraw is
// the one to call.
void CNetGameDlg::RedrawList() {
  if (!list_ || !doc_) return;
  if (mode_ == Mode::kServers) {
    // One walk for the rows and the totals.
    std::vector<CServerInfo*> shown;
    long long records = 0;
    for (CServerInfo* s = doc_->servers; s; s = s->next, ++records)
      if (!s->filtered) shown.push_back(s);
    list_->Fill(std::move(shown));
    ListTotals(records);
  } else {
    Totals();
  }
  Invalidate();
}

void CNetGameDlg::RedrawUnsorted() {
  if (!list_ || !doc_) return;
  // Passing false keeps the document's order, which SortByBest has just set. Such a fill keeps no
  // player counts, so Totals walks the records in place of ListTotals.
  list_->Fill(doc_->servers, false);
  Totals();
}

void CNetGameDlg::ServerChanged(CServerInfo& s) {
  if (!list_ || !doc_ || mode_ != Mode::kServers) return;
  // Comes before the early return, so the row is drawn anew even when its filtering has to wait.
  Invalidate();
  // Proxy groups and the recent-servers filter are decided over the whole
  // list: the row shows its new values where it stands until the run's end
  // filters and fills the list again.
  if (grouped_ || FilterServer(s, filters_, doc_->refresh_ended) == FilterVerdict::kGrouped) return;
  const int rows = list_->count();
  if (list_->UpdateServer(&s)) ListTotals(records_);
  // A list left unsorted keeps no players: the counts walk the list, so
  // only when a row came or went.
  else if (list_->count() != rows) Totals();
}

void CNetGameDlg::SetStatusText(const std::string& text) {
  // Kept even before the line control exists. Trailing line ends go, so a text ending in \r\n is
  // shown without them.
  status_ = text;
  while (!status_.empty() && (status_.back() == '\n' || status_.back() == '\r')) status_.pop_back();
  if (status_line_) status_line_->SetText(status_);
}

// Takes only the rows away and leaves the document's records alone. Update calls this first, so no
// row points at a record the new fetch may discard.
void CNetGameDlg::ForgetRecords() {
  if (list_) list_->RemoveAllRows();
}

void CNetGameDlg::UpdateRefreshed() {
  // The fetch's last progress line ("transferring data...") is over.
  SetStatusText(std::string());
  FilterAndRedraw();
}

void CNetGameDlg::IdleHook() {
  // Set when the player agreed to start the updater. Close destroys the document, so the rest of
  // the idle work mustn't run after it.
  if (Launcher().run_updater) {
    Close();
    return;
  }
  if (doc_) doc_->TickMasterFetch();
  if (refresh_joined_) RefreshJoined();
  FinishLookup();
  if (chat_) chat_->Idle();
  UpdateGameButtons(kIdResume, kIdDisconnect);
}

void CNetGameDlg::Update() {
  if (!doc_) return;
  ForgetRecords();
  doc_->refresh_after_update = true;
  doc_->StartMasterFetch(BuildFilterString(filters_));
  // Follows the start on purpose: while the fetch is active, an empty document shows a blank
  // totals line and not the empty-list text.
  Totals();
}

void CNetGameDlg::RefreshAll() {
  if (!doc_) return;
  doc_->RefreshAll();
  FilterAndRedraw();
}

void CNetGameDlg::OpenFilter() {
  CFilterDialog dlg(this, section(), spectator_);
  FlyOpen(&dlg, Item(kIdFilter));
  int result = dlg.DoModal();
  FlyClose();
  if (result != kIdOk) return;
  const std::string game = filters_.game_dir;
  ReadFilters();
  // Servers of another game come from the master: the list is fetched again.
  if (filters_.game_dir != game) return Update();
  FilterAndRedraw();
}

void CNetGameDlg::AddServerAsk() {
  std::string text;
  if (!AskText(TextByNumber(kTextAskAddress), false, &text)) return;
  AddServerByAddress(text);
}

void CNetGameDlg::AddServerByAddress(const std::string& typed) {
  const std::string text = Trimmed(typed);
  // One lookup at a time: while lookup_ is valid, a further address is dropped without a message.
  if (text.empty() || !doc_ || lookup_.valid()) return;
  uint32_t ip = 0;
  int port = 0;
  // Only host[:port] is looked up; anything else cannot name a server.
  if (!IsHostPort(text)) {
    ShowText(0, kTextBadAddress);
    return;
  }
  // This first call settles an address that needs no name lookup, so a numeric one is added before
  // the method returns, which JoinServerAt counts on.
  if (ResolveHostPort(text, kDefaultProxyPort, &ip, &port)) {
    AddServerAt(ip, port);
    return;
  }
  // A name: the lookup may take long, the window keeps answering.
  SetStatusText(FormatText(kTextLookingUp, {text}));
  // The task works on its own copy of the text and touches no member; FinishLookup takes the
  // result on the idle path. Destroying a future from std::async waits for its task, so the task
  // has ended once the dialog is gone.
  lookup_ = std::async(std::launch::async, [text] {
    Lookup l;
    l.found = ResolveHostPort(text, kDefaultProxyPort, &l.ip, &l.port, true);
    return l;
  });
}

void CNetGameDlg::FinishLookup() {
  // A zero wait only polls. The get() below leaves lookup_ invalid, which lets the next address be
  // looked up.
  if (!lookup_.valid() || lookup_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  const Lookup l = lookup_.get();
  SetStatusText(std::string());
  if (l.found) AddServerAt(l.ip, l.port);
  else ShowText(0, kTextBadAddress);
}

void CNetGameDlg::AddServerAt(uint32_t ip, int port) {
  char dotted[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, dotted, sizeof dotted);
  doc_->AddServerByAddress(dotted, port);
  RedrawList();
}

void CNetGameDlg::FindAsk() {
  // In chat-room mode the pane asks for a player's name itself.
  if (mode_ == Mode::kChatRooms) {
    if (chat_) chat_->Find();
    return;
  }
  std::string text;
  if (!AskText(TextByNumber(kTextFind), false, &text)) return;
  list_->SelectMatching(text);
}

void CNetGameDlg::Information() {
  CServerInfo* s = list_ ? list_->SelectedServer() : nullptr;
  if (!s || !doc_) return;
  doc_->RefreshOne(s);
  CPlayerInfoDlg info(this, s);
  FlyOpen(&info, Item(kIdInfo));
  info.DoModal();
  FlyClose();
  RedrawList();
}

void CNetGameDlg::ChooseSpeed(int index) {
  if (index < 0 || !doc_) return;
  // An entry without a positive rate leaves the connection rate alone, but the player config is
  // written all the same; an index below 0 stops before that.
  if (int rate = RateForSpeedIndex(index); rate > 0) {
    SetConnectionRate(float(rate));
    doc_->SetRate(rate);
  }
  WritePlayerConfig();
}

void CNetGameDlg::JoinRow(int row) {
  CServerInfo* s = list_ ? list_->Server(row) : nullptr;
  if (!s || !doc_) return;
  joined_ = s;
  JoinServer(*doc_, s, JoinCallbacks());
}

// Looks for an exact address and port among the rows, so a filtered server isn't found at first.
// It is then added through AddServerByAddress and the rows are searched again. A host name goes to
// the background lookup, so this returns false although the server may be listed later; a server
// without a row after the second search gives false too.
bool CNetGameDlg::JoinServerAt(const std::string& address, int port) {
  if (!doc_ || !list_ || mode_ != Mode::kServers) return false;
  auto find = [&] {
    for (int row = 0; row < list_->count(); ++row)
      if (const CServerInfo* s = list_->Server(row); s && s->port == port && s->address == address) return row;
    return -1;
  };
  int row = find();
  if (row < 0) {
    AddServerByAddress(address + ":" + std::to_string(port));
    row = find();
  }
  if (row < 0) return false;
  list_->Select(row);
  JoinRow(row);
  return true;
}

void CNetGameDlg::RefreshJoined() {
  refresh_joined_ = false;
  if (!doc_ || !joined_ || mode_ != Mode::kServers) return;
  bool listed = false;
  // Compares pointers only, since joined_ may point at a record already deleted; it is used only
  // once found in the list.
  for (CServerInfo* s = doc_->servers; s; s = s->next) listed = listed || s == joined_;
  if (!listed) {
    joined_ = nullptr;
    return;
  }
  doc_->RefreshOne(joined_);
  RedrawList();
}

void CNetGameDlg::ConnectSelected() {
  // The shown speed is taken over first, so the join runs with the rate the player sees.
  if (speed_) ChooseSpeed(speed_->selection());
  if (list_ && list_->selected() >= 0) JoinRow(list_->selected());
}

int CNetGameDlg::SelectedCount() const { return list_ ? int(list_->SelectedServers().size()) : 0; }

void CNetGameDlg::RunMenuItem(int item) {
  if (!doc_ || !list_) return;
  // Taken up front: the cases below redraw or remove rows, which could change the selection under
  // the loop.
  std::vector<CServerInfo*> selected = list_->SelectedServers();
  switch (item) {
    case kMenuAddFavorite:
    case kMenuRemoveFavorite:
      for (CServerInfo* s : selected)
        if (!s->filtered) s->favorite = item == kMenuAddFavorite;
      RedrawList();
      break;
    case kMenuDelete:
      if (selected.empty()) {
        ShowText(0, kTextNoSelection);
        break;
      }
      if (ShowPrompt(kPromptKindYesNo, FormatText(kTextRemoveServers, {(long long)selected.size()})) != kPromptYes)
        break;
      for (CServerInfo* s : selected) {
        if (s->filtered) continue;
        // Row before record, as the row points at it.
        list_->RemoveServer(s);
        doc_->RemoveServer(s);
      }
      Totals();
      break;
    case kMenuSortBest:
      SortByBest(doc_->servers, ConnectionRate());
      RedrawUnsorted();
      break;
    case kMenuWatch:
      if (CServerInfo* s = list_->SelectedServer()) ToggleWatchServer(s->address, s->port, s->name);
      break;
    case kMenuRefreshSelected:
      if (selected.empty()) {
        ShowText(0, kTextNoSelection);
        break;
      }
      doc_->RefreshSelected(selected);
      FilterAndRedraw();
      break;
    default: break;
  }
  Invalidate();
}

void CNetGameDlg::ContextMenu() {
  CODMenu menu("Arial", 10);
  menu.AddItem(kMenuAddFavorite, TextByNumber(kTextAddFavorite));
  menu.AddItem(kMenuRemoveFavorite, TextByNumber(kTextRemoveFavorite));
  menu.AddItem(kMenuDelete, TextByNumber(kTextDelete));
  menu.AddItem(kMenuSortBest, TextByNumber(kTextSortBest));
  menu.AddItem(kMenuRefreshSelected, TextByNumber(kTextRefreshSelected));
  if (const CServerInfo* s = list_->SelectedServer())
    menu.AddItem(kMenuWatch, TextByNumber(IsWatchedServer(s->address, s->port) ? kTextStopWatching : kTextWatch));
  int x, y;
  CursorPos(&x, &y);
  RunMenuItem(menu.Track(*this, x, y));
}

void CNetGameDlg::SwitchMode() {
  if (!GetChatRoomPaneFactory() || spectator_) return;
  SetMode(mode_ == Mode::kServers ? Mode::kChatRooms : Mode::kServers);
}

void CNetGameDlg::SetMode(Mode mode) {
  mode_ = mode;
  const bool servers = mode == Mode::kServers;
  heading_name_ = spectator_ ? "head_specgames" : servers ? "head_inetgames" : "head_room";
  SetHeading(heading_name_);
  if (Control* b = Item(kIdModeSwitch)) b->SetText(TextByNumber(servers ? kTextChatRooms : kTextServers));
  for (int id : kServerButtons)
    if (Control* b = Item(id)) b->Show(servers);
  // In the chat Find takes the hidden Create Server place, right above the
  // mode button, so the buttons the chat keeps stand together.
  if (Control* find = Item(kIdFind); find && Item(kIdCreate)) {
    Rect r = find->rect();
    r.y = servers ? find_y_ : Item(kIdCreate)->rect().y;
    find->SetRect(r);
  }
  for (Control* c : {static_cast<Control*>(list_), static_cast<Control*>(status_line_),
                     static_cast<Control*>(totals_line_)})
    if (c) c->Show(servers);
  if (!servers) {
    // The pane is made on the first visit and kept; later visits call Enter and Leave on the same
    // one.
    if (!chat_ && GetChatRoomPaneFactory() && doc_) chat_ = GetChatRoomPaneFactory()(*this, *doc_);
    if (chat_) chat_->Enter();
    Invalidate();
    return;
  }
  if (chat_) chat_->Leave();
  // Runs on the first switch to the servers only. OnInitDialog starts server mode without SetMode,
  // so a dialog that opened with the list also reloads its file when the chat is first left.
  if (!server_mode_prepared_) {
    server_mode_prepared_ = true;
    if (FindSwitch("-nopersist")) ForgetRecords();
    else RedrawList();
    // The reload replaces every record the list showed; their saved filter
    // marks were made under the filters of another time.
    doc_->ReloadServerFile();
    ApplyFilters();
  }
  RedrawList();
}

void CNetGameDlg::Close() {
  if (chat_) chat_->Close();
  if (list_) list_->RemoveAllRows();
  if (doc_) {
    // Has to be set before the reset, which destroys the document. The destructor doesn't set it,
    // so a dialog that goes without Close leaves the flag as it was.
    doc_->save_on_close = true;
    doc_.reset();
  }
  EndDialog(kIdOk);
}

void CNetGameDlg::OnNotify(int id, int code, Control* from) {
  (void)from;
  if (id == kIdList && list_) {
    if (code == kNotifyDoubleClick) JoinRow(list_->selected());
    else if (code == kNotifyRightClick && list_->selected() >= 0) ContextMenu();
    else if (code == kNotifyHeaderClick) list_->HeaderClicked(list_->clicked_column());
  } else if (id == kIdSpeed && code == kNotifySelChange && speed_) {
    ChooseSpeed(speed_->selection());
  }
}

void CNetGameDlg::OnCommand(int id, Control* from) {
  // Once the dialog has ended the document may be gone, so late commands are dropped. A command
  // without a control passes the next check, a greyed button's doesn't.
  if (ended()) return;
  if (from && !from->enabled()) return;
  switch (id) {
    case kIdConnect: ConnectSelected(); break;
    case kIdCreate:
      if (const auto& run = GetCreateServerRunner()) run(*this, false);
      break;
    case kIdInfo: Information(); break;
    case kIdRefresh: RefreshAll(); break;
    case kIdUpdate: Update(); break;
    case kIdFilter: OpenFilter(); break;
    case kIdAddServer: AddServerAsk(); break;
    case kIdModeSwitch: SwitchMode(); break;
    case kIdFind: FindAsk(); break;
    case kIdResume: ResumeGame(); break;
    case kIdDisconnect: DisconnectGame(); break;
    case kIdMinimise: MainWindow().Minimize(); break;
    case kIdDone:
    case kIdCancel: Close(); break;
    default: break;
  }
  Invalidate();
}

}  // namespace kv
