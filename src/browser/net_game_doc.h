// The browser document: the list of server records, the master list fetch
// and the numbers that govern refresh runs.
#pragma once
#include <memory>
#include <string>

#include "browser/browser_host.h"
#include "browser/master_socket.h"
#include "browser/server_info.h"

namespace kv {

class CKVLanAsyncSocket;
class MasterListRequest;
class MasterSource;
struct RefreshParams;

struct DocOptions {
  bool lan = false;
  bool quick_join = false;
  // Reads favsvrs.dat on creation (never for LAN or quick join).
  bool load_file = true;
  std::string server_file;  // empty: ServerFilePath()
  // Connection rate; below 0 the running config record's `rate` is used.
  int rate = -1;
};

// The config record's connection rate as a whole number (2500 when unset).
int ConfigConnectionRate();

class CNetGameDoc {
 public:
  // Without `masters` the application's comm list is used.
  CNetGameDoc(DocOptions options, MasterSource* masters = nullptr, BrowserHost* host = nullptr);
  ~CNetGameDoc();
  CNetGameDoc(const CNetGameDoc&) = delete;
  CNetGameDoc& operator=(const CNetGameDoc&) = delete;

  // List operations.
  CServerInfo* AddServer(const char* address, int port, bool allow_duplicates);
  void RemoveServer(CServerInfo* record);
  void KeepFavorites(bool favorites_only);
  CServerInfo* SetAsideNonFavorites();
  int CountServers() const;
  // Servers the filters hide.
  int CountHidden() const;
  int CountPlayers() const;
  void SortAndUnify();
  void MergePreviousDetails();
  static void DeleteList(CServerInfo*& head);

  // Master fetch.
  // Filter string from the stored filter settings, or the one given.
  void StartMasterFetch();
  void StartMasterFetch(const std::string& filter);
  void TickMasterFetch();
  bool MasterFetchActive() const { return master_request_ != nullptr; }
  void ShowProgress(const std::string& text);

  // Refresh runs (the callers' table).
  void RunRefresh(const RefreshParams& params, CServerInfo* head);
  RefreshParams DefaultParams() const;
  void RefreshAll();
  // The same reset of every eligible record, with the caller's parameters.
  void RefreshAll(const RefreshParams& params);
  void RefreshSelected(const std::vector<CServerInfo*>& selected);
  void RefreshOne(CServerInfo* record);  // info, players and rules
  CServerInfo* AddServerByAddress(const std::string& address, int port);
  void CheckBeforeJoining(CServerInfo* record);
  // The LAN dialog's run over the servers its broadcast found.
  void RefreshLan();

  // Socket limit from the connection rate, the socket budget and -maxsockets.
  static int ComputeSocketLimit(int rate);
  void SetRate(int rate) { socket_limit = ComputeSocketLimit(rate); }

  void Save();
  // Loads the server-list file again as on creation (the list is replaced;
  // under -nopersist a master fetch starts).
  void ReloadServerFile();

  CServerInfo* servers = nullptr;
  CServerInfo* previous = nullptr;
  std::string game_dir = "tessaly";  // the active mod's, taken at creation
  int retries = 3;
  double timeout = 2.0;
  int socket_limit = 4;
  bool save_on_close = false;
  bool refresh_after_update = false;
  bool directory_received = false;
  // A refresh run has ended since the dialog opened (the ping filter uses it).
  bool refresh_ended = false;
  std::string status_text;
  int last_fetch_result = -1;  // of the last finished master fetch
  // How the last list that was kept ended: kNone when the master completed it.
  MasterListStop last_fetch_stop = MasterListStop::kNone;
  MasterListLimits master_limits;
  std::unique_ptr<CKVMasterAsyncSocket> directory_socket;
  // The LAN search's sockets (browser/lan_socket.h), between a broadcast
  // and the end of its wait.
  std::unique_ptr<CKVLanAsyncSocket> lan_socket, ipx_socket;

  MasterSource* masters() const { return masters_; }
  BrowserHost& host() const { return *host_; }
  const DocOptions& options() const { return options_; }

 private:
  void FinishMasterFetch(int result);
  void ResetForFullRefresh(CServerInfo* r);

  DocOptions options_;
  MasterSource* masters_;
  BrowserHost* host_;
  std::unique_ptr<MasterListRequest> master_request_;
};

// Told of the records a refresh with players looked at; set by the server
// watch while it runs. A hook rather than a call, so a tool without windows
// that refreshes does not link the dialogs the watch opens.
using RefreshSeenHook = void (*)(const CServerInfo* head);
void SetRefreshSeenHook(RefreshSeenHook hook);

}  // namespace kv
