/*
 * Keeps the browser's server records in one singly linked list headed by `servers` and runs master
 * fetches and refreshes over it. A fetch parks the non-favourites in `previous`, is polled by
 * TickMasterFetch, and ends in FinishMasterFetch, which either merges the old details into the new
 * list or puts the parked records back. The refresh methods choose and prepare records, then pass
 * a list head to RunRefresh, which blocks in the host's modal loop. The document owns the records
 * of both lists, so the host is told to forget its records before a bulk deletion.
 */
#include "browser/net_game_doc.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/browser_clock.h"
#include "browser/comm_list_masters.h"
#include "browser/filters.h"
#include "browser/lan_socket.h"
#include "browser/master_request.h"
#include "browser/master_source.h"
#include "browser/refresh.h"
#include "browser/server_file.h"
#include "browser/player_config.h"
#include "content/text_table.h"
#include "mods/mod_registry.h"
#include "online/server_lists.h"
#include "platform/async_socket.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

constexpr int kTextNoMemory = 40;

// Returns false and leaves `*out` alone when the switch is absent or has no value, so callers keep
// their defaults. Text that is not a number passes as 0, because atof yields 0 for it.
bool SwitchNumber(const char* name, double* out) {
  if (!FindSwitch(name, true)) return false;
  const std::string& v = SwitchValue();
  if (v.empty()) return false;
  *out = std::atof(v.c_str());
  return true;
}

// Ascending by address bytes, then port.
int AddressOrder(const CServerInfo& a, const CServerInfo& b) {
  int c = std::strcmp(a.address.c_str(), b.address.c_str());
  if (c != 0) return c;
  return a.port < b.port ? -1 : a.port > b.port ? 1 : 0;
}

std::vector<CServerInfo*> ToVector(CServerInfo* head) {
  std::vector<CServerInfo*> v;
  for (CServerInfo* s = head; s; s = s->next) v.push_back(s);
  return v;
}

// Builds from the back so that each record's `next` is overwritten and the last one ends in null.
// An empty vector gives a null head.
CServerInfo* Relink(const std::vector<CServerInfo*>& v) {
  CServerInfo* head = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    (*it)->next = head;
    head = *it;
  }
  return head;
}

// The active mod's game directory in lower case; "tessaly" without one.
std::string ModGameDir() {
  std::string dir = ModValue(CurrentMod(), "gamedir");
  if (dir.empty()) return "tessaly";
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a signed char above 127 would give.
  for (char& c : dir) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return dir;
}

}  // namespace

// Pumps socket events, then ticks the dialog, until Tick returns false. The wait is 0 while steps
// are due, so that pending work is not held up.
void BrowserHost::RunRefreshModal(CRefreshDlg& dlg) {
  do {
    PumpSocketEvents(dlg.StepsDue() ? 0 : 2);
  } while (dlg.Tick());
}

// The negated comparison also catches NaN, which fails every ordered test. So 0.5, -1 and NaN give
// 2500, while 2500.7 is cut to 2500.
int ConfigConnectionRate() {
  const float rate = ConnectionRate();
  // The file reader turns 0 into 2500 already; a record filled some other
  // way gets the same rule, and a value no int holds is the fastest class.
  if (!(rate >= 1.0f)) return 2500;
  // Converting a float beyond the range of int is undefined, so large values and infinity must
  // return before the cast.
  if (rate >= 1e9f) return 1000000000;
  return static_cast<int>(rate);
}

BrowserHost& HeadlessHost() {
  static BrowserHost host;
  return host;
}

// The switches, `game_dir` and `socket_limit` are set before ReloadServerFile because that call
// can start a master fetch, which builds its filter from `game_dir` and may lead straight into a
// refresh. A LAN document stops short of that step, and its `masters_` stays null if none was
// passed.
CNetGameDoc::CNetGameDoc(DocOptions options, MasterSource* masters, BrowserHost* host)
    : options_(std::move(options)), masters_(masters), host_(host ? host : &HeadlessHost()) {
  // On before the first refresh, so its replies are timed as they arrive.
  KeepArrivalStampsOn();
  if (!masters_ && !options_.lan) {
    TheServerLists().ResolveAndDeduplicate();
    masters_ = &DefaultMasters();
  }
  double v = 0;
  if (SwitchNumber("-retries", &v)) retries = static_cast<int>(v);
  if (SwitchNumber("-timeout", &v)) timeout = v;
  game_dir = ModGameDir();
  socket_limit = ComputeSocketLimit(options_.rate >= 0 ? options_.rate : ConfigConnectionRate());
  if (options_.lan) return;
  ReloadServerFile();
}

// Quick join skips the file, keeps only the favourites already listed and fetches from the
// masters. Under -nopersist the file is still loaded if `load_file` allows it, and the fetch then
// sets its non-favourites aside.
void CNetGameDoc::ReloadServerFile() {
  const bool no_persist = FindSwitch("-nopersist") != nullptr;
  if (no_persist || options_.quick_join) KeepFavorites(true);
  if (!options_.quick_join && options_.load_file) {
    host_->ForgetRecords();
    DeleteList(servers);
    LoadServerFile(options_.server_file.empty() ? ServerFilePath() : options_.server_file, &servers);
  }
  if ((no_persist || options_.quick_join) && masters_) StartMasterFetch();
}

// The master request holds a pointer to this document, so it goes before the lists do. Saving must
// come before DeleteList, which empties the list being written.
CNetGameDoc::~CNetGameDoc() {
  lan_socket.reset();
  ipx_socket.reset();
  master_request_.reset();
  if (save_on_close && !options_.quick_join && !options_.lan) Save();
  DeleteList(servers);
  DeleteList(previous);
}

void CNetGameDoc::Save() {
  SaveServerFile(options_.server_file.empty() ? ServerFilePath() : options_.server_file, servers);
}

// A rate of 2500 gives 15 and 5000 gives 40, each then capped by the socket budget. -maxsockets
// replaces that result, even above the budget, but the floor of 4 applies last, so -maxsockets 2
// still yields 4.
int CNetGameDoc::ComputeSocketLimit(int rate) {
  int limit = rate < 2601 ? 15 : rate < 3601 ? 20 : rate < 5101 ? 40 : 100;
  limit = std::min(limit, Launcher().socket_budget);
  double v = 0;
  if (SwitchNumber("-maxsockets", &v)) limit = static_cast<int>(v);
  return std::max(limit, 4);
}

// Takes the head by reference, so the caller's pointer is null afterwards and the list can be
// reused or deleted again.
void CNetGameDoc::DeleteList(CServerInfo*& head) {
  while (head) {
    CServerInfo* next = head->next;
    delete head;
    head = next;
  }
}

// Port 0 becomes 26000 before the duplicate search, so both spellings find the same record.
// Without `allow_duplicates` the result may be a record already listed, left unchanged; a new one
// goes to the head. Null means a null address or a failed allocation.
CServerInfo* CNetGameDoc::AddServer(const char* address, int port, bool allow_duplicates) {
  if (!address) return nullptr;
  if (port == 0) port = 26000;
  if (!allow_duplicates) {
    for (CServerInfo* s = servers; s; s = s->next)
      if (s->port == port && strcasecmp(s->address.c_str(), address) == 0) return s;
  }
  auto* s = new (std::nothrow) CServerInfo(address, port);
  if (!s) {
    ShowText(0, kTextNoMemory);
    return nullptr;
  }
  s->game = "KORVANE";
  s->name = address;
  s->next = servers;
  servers = s;
  return s;
}

// Walks the links rather than the records, so removing the head needs no special case. A record
// that is not in the list is left alone and not deleted.
void CNetGameDoc::RemoveServer(CServerInfo* record) {
  for (CServerInfo** p = &servers; *p; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      delete record;
      return;
    }
  }
}

// With false, every record is deleted. The favourites that stay come out in reverse order, since
// each is pushed on the front.
void CNetGameDoc::KeepFavorites(bool favorites_only) {
  host_->ForgetRecords();
  CServerInfo* kept = nullptr;
  CServerInfo* s = servers;
  while (s) {
    CServerInfo* next = s->next;
    if (favorites_only && s->favorite) {
      s->next = kept;
      kept = s;
    } else {
      delete s;
    }
    s = next;
  }
  servers = kept;
}

// Both halves keep their order. The returned list belongs to the caller, as `servers` no longer
// reaches it.
CServerInfo* CNetGameDoc::SetAsideNonFavorites() {
  std::vector<CServerInfo*> fav, rest;
  for (CServerInfo* s = servers; s; s = s->next) (s->favorite ? fav : rest).push_back(s);
  servers = Relink(fav);
  return Relink(rest);
}

int CNetGameDoc::CountServers() const {
  int n = 0;
  for (CServerInfo* s = servers; s; s = s->next)
    if (!s->filtered) ++n;
  return n;
}

int CNetGameDoc::CountHidden() const {
  int n = 0;
  for (CServerInfo* s = servers; s; s = s->next)
    if (s->filtered) ++n;
  return n;
}

int CNetGameDoc::CountPlayers() const {
  int n = 0;
  for (CServerInfo* s = servers; s; s = s->next)
    if (!s->filtered) n += s->currentplayers;
  return n;
}

// Deletes all but one record for each address and port; between records equal in favourite status
// too, the one listed earlier survives. Pointers held elsewhere may dangle afterwards.
void CNetGameDoc::SortAndUnify() {
  std::vector<CServerInfo*> v = ToVector(servers);
  if (v.size() < 2) return;
  // Among equal addresses the favourite sorts first and so survives.
  std::stable_sort(v.begin(), v.end(), [](const CServerInfo* a, const CServerInfo* b) {
    int c = AddressOrder(*a, *b);
    return c != 0 ? c < 0 : (a->favorite && !b->favorite);
  });
  std::vector<CServerInfo*> kept;
  for (CServerInfo* s : v) {
    if (!kept.empty() && AddressOrder(*kept.back(), *s) == 0) {
      delete s;
      continue;
    }
    kept.push_back(s);
  }
  // The list ends up in descending address order.
  std::reverse(kept.begin(), kept.end());
  servers = Relink(kept);
}

// Gives freshly listed servers the details known before the fetch, then frees `previous`.
// Favourites are skipped because they were never set aside and still hold their own details.
// Player counts are not carried over.
void CNetGameDoc::MergePreviousDetails() {
  std::vector<CServerInfo*> prev = ToVector(previous);
  std::sort(prev.begin(), prev.end(), [](const CServerInfo* a, const CServerInfo* b) { return AddressOrder(*a, *b) < 0; });
  for (CServerInfo* s = servers; s; s = s->next) {
    if (s->favorite) continue;
    auto it = std::lower_bound(prev.begin(), prev.end(), s,
                               [](const CServerInfo* a, const CServerInfo* b) { return AddressOrder(*a, *b) < 0; });
    // lower_bound returns the first record not below `s`, which may be a different server, so
    // equality has to be checked as well.
    if (it == prev.end() || AddressOrder(**it, *s) != 0) continue;
    const CServerInfo& p = **it;
    s->name = p.name;
    s->map = p.map;
    s->game = p.game;
    s->dir = p.dir;
    s->maxplayers = p.maxplayers;
    s->protocol = p.protocol;
    s->url = p.url;
    s->mod = p.mod;
    s->version = p.version;
    s->size = p.size;
    s->svonly = p.svonly;
    s->cldll = p.cldll;
    s->svtype = p.svtype;
    s->svos = p.svos;
    s->password = p.password;
    s->secure = p.secure;
    s->kvversion = p.kvversion;
    s->svping = p.svping;
    s->packetloss = p.packetloss;
    s->proxy = p.proxy;
    s->proxytarget = p.proxytarget;
    s->proxyaddress = p.proxyaddress;
    s->proxy_ip = p.proxy_ip;
    s->proxy_port = p.proxy_port;
  }
  DeleteList(previous);
}

void CNetGameDoc::ShowProgress(const std::string& text) {
  status_text = text;
  host_->SetStatusText(text);
}

void CNetGameDoc::StartMasterFetch() { StartMasterFetch(BuildFilterString(ReadFilterSettings("Settings", game_dir))); }

// Until the fetch ends, `servers` starts from the favourites alone. Anything still in `previous`
// is freed first, since the assignment would otherwise leak it.
void CNetGameDoc::StartMasterFetch(const std::string& filter) {
  DeleteList(previous);
  previous = SetAsideNonFavorites();
  master_request_ =
      std::make_unique<MasterListRequest>(this, masters_, [this](const std::string& t) { ShowProgress(t); });
  master_request_->limits = master_limits;
  master_request_->Start(filter);
  // A result below 0 means the request is still running. One that finishes inside Start is handled
  // here, without waiting for a tick.
  if (master_request_->Result() >= 0) FinishMasterFetch(master_request_->Result());
}

void CNetGameDoc::TickMasterFetch() {
  if (!master_request_) return;
  master_request_->Tick();
  if (master_request_->Result() >= 0) FinishMasterFetch(master_request_->Result());
}

void CNetGameDoc::FinishMasterFetch(int result) {
  // Has to be read before the reset destroys the request.
  last_fetch_stop = master_request_->Stopped();
  master_request_.reset();
  last_fetch_result = result;
  if (result == MasterListRequest::kReceived) {
    // SortAndUnify deletes duplicates, so the host must drop its record pointers first.
    host_->ForgetRecords();
    SortAndUnify();
    MergePreviousDetails();
    host_->RedrawList();
    if (refresh_after_update) {
      RefreshAll();
      host_->UpdateRefreshed();
    }
    return;
  }
  // No list came: the servers set aside go back rather than being lost.
  if (previous) {
    // The parked records go in front: with A, B set aside and F in `servers`, the list becomes A,
    // B, F.
    CServerInfo* tail = previous;
    while (tail->next) tail = tail->next;
    tail->next = servers;
    servers = previous;
    previous = nullptr;
  }
  ShowProgress("Couldn't get list of servers.");
  // What the list held before the update is shown again.
  host_->RedrawList();
}

RefreshParams CNetGameDoc::DefaultParams() const {
  RefreshParams p;
  p.socket_limit = socket_limit;
  p.retries = retries;
  p.timeout = timeout;
  p.query_flags = QueryInfo;
  return p;
}

namespace {
RefreshSeenHook g_refresh_seen = nullptr;
}  // namespace

void SetRefreshSeenHook(RefreshSeenHook hook) { g_refresh_seen = hook; }

// Returns only when the host's modal loop ends, as the dialog object lives on this stack frame.
// The hook is called only for runs that asked for players.
void CNetGameDoc::RunRefresh(const RefreshParams& params, CServerInfo* head) {
  CRefreshDlg dlg(params, head, host_);
  host_->RunRefreshModal(dlg);
  refresh_ended = true;
  if ((params.query_flags & QueryPlayers) && g_refresh_seen) g_refresh_seen(head);
}

void CNetGameDoc::ResetForFullRefresh(CServerInfo* r) {
  r->CloseSocket();
  r->FreePlayers();
  r->ClearRules();
  r->status = Queued;
  r->retry_count = 0;
  r->last_send_time = BrowserNow();
  r->svping = 0.0;
  r->noresponse = false;
  r->map.clear();
  r->maxplayers = r->currentplayers = r->protocol = 0;
}

void CNetGameDoc::RefreshAll() { RefreshAll(DefaultParams()); }

// LAN and filtered records keep their old state, though the run still receives the whole list.
void CNetGameDoc::RefreshAll(const RefreshParams& params) {
  for (CServerInfo* s = servers; s; s = s->next)
    if (!s->lan && !s->filtered) ResetForFullRefresh(s);
  RunRefresh(params, servers);
}

// Unlinks the chosen records so that the run sees only them, then puts them in front. With A, B,
// C, D listed and D, B selected, the run gets B, D and the list ends as B, D, A, C. Pointers not
// found in `servers` are ignored.
void CNetGameDoc::RefreshSelected(const std::vector<CServerInfo*>& selected) {
  std::vector<CServerInfo*> moved;
  for (CServerInfo** p = &servers; *p;) {
    CServerInfo* s = *p;
    if (std::find(selected.begin(), selected.end(), s) != selected.end()) {
      *p = s->next;
      s->svping = 0.0;
      moved.push_back(s);
    } else {
      p = &s->next;
    }
  }
  if (moved.empty()) return;
  CServerInfo* temp = Relink(moved);
  RunRefresh(DefaultParams(), temp);
  moved.back()->next = servers;
  servers = temp;
}

// Cutting `next` makes the record a list of one for the run. Until the link is restored, a walk
// from `servers` stops at this record.
void CNetGameDoc::RefreshOne(CServerInfo* record) {
  if (!record) return;
  CServerInfo* link = record->next;
  record->next = nullptr;
  RefreshParams p = DefaultParams();
  p.query_flags = QueryInfo | QueryPlayers | QueryRules;
  RunRefresh(p, record);
  record->next = link;
}

// Unlike RefreshAll, this does not reset the records first.
void CNetGameDoc::RefreshLan() { RunRefresh(DefaultParams(), servers); }

void CNetGameDoc::CheckBeforeJoining(CServerInfo* record) {
  if (!record) return;
  CServerInfo* link = record->next;
  record->next = nullptr;
  RefreshParams p = DefaultParams();
  p.socket_limit = 1;
  // Lowers the retries but never raises them: 5 becomes 3, while 1 stays 1.
  p.retries = std::min(retries, 3);
  p.idle_limit = 3.0;
  p.name_prompt = true;
  RunRefresh(p, record);
  record->next = link;
}

// An address already listed is reused and becomes a favourite, so later fetches do not set it
// aside. The record is returned whether or not the server answered the check.
CServerInfo* CNetGameDoc::AddServerByAddress(const std::string& address, int port) {
  CServerInfo* r = AddServer(address.c_str(), port, false);
  if (!r) return nullptr;
  r->favorite = true;
  CheckBeforeJoining(r);
  return r;
}

}  // namespace kv
