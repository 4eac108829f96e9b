// CNetGameDlg: the internet games dialog (server list, and the chat rooms
// when the chat subsystem supplies them); CSpecGameDlg: the same dialog
// limited to spectator proxies.
#pragma once
#include <future>
#include <memory>
#include <string>

#include "browser/browser_ui.h"
#include "browser/filters.h"

namespace kv {

class CNetGameDoc;
class CODKVListCtrl;
class CODComboBox;
class CODStatic;
class MasterSource;

class CNetGameDlg : public CBrowserDlgBase {
 public:
  enum class Mode { kServers, kChatRooms };
  enum Id : int {
    kIdList = 1300,
    kIdConnect,
    kIdCreate,
    kIdInfo,
    kIdRefresh,
    kIdUpdate,
    kIdFilter,
    kIdAddServer,
    kIdModeSwitch,
    kIdFind,
    kIdResume,
    kIdDisconnect,
    kIdMinimise,
    kIdSpeed,
    kIdStatus,
    kIdTotals,
    kIdSpeedLabel,
    kIdTitle,
    kIdDone = kIdOk,
  };
  // Context menu items.
  enum MenuId : int {
    kMenuAddFavorite = 1,
    kMenuRemoveFavorite,
    kMenuDelete,
    kMenuSortBest,
    kMenuRefreshSelected,
    kMenuWatch,
  };

  CNetGameDlg(CDialog* parent, Mode mode = Mode::kServers, MasterSource* masters = nullptr);
  ~CNetGameDlg() override;

  CNetGameDoc* doc() const { return doc_.get(); }
  CODKVListCtrl* list() const { return list_; }
  Mode mode() const { return mode_; }
  // The chat subsystem's pane, once chat-room mode has been entered.
  ChatRoomPane* chat_rooms() const { return chat_.get(); }
  const FilterSettings& filters() const { return filters_; }
  const std::string& status_text() const { return status_; }
  const std::string& totals_text() const { return totals_; }
  // Where the saved server list is read and written (tests); default
  // favsvrs.dat, favspec.dat for the spectator list.
  void set_server_file(std::string path) { server_file_ = std::move(path); }
  // The settings section of the filters.
  const char* section() const { return spectator_ ? "SpectatorSettings" : "Settings"; }

  // The actions, as the buttons and the list's menu run them.
  void Update();
  void RefreshAll();
  void OpenFilter();
  // A name the player typed is looked up on a thread of its own; the status
  // line says so until the answer comes (lookup_pending()).
  void AddServerByAddress(const std::string& text);
  bool lookup_pending() const { return lookup_.valid(); }
  void AddServerAsk();
  void FindAsk();
  void Information();
  void ConnectSelected();
  void JoinRow(int row);
  // Joins the server at that address, adding it to the list if need be
  // (a watched server's notice); false when it cannot be listed.
  bool JoinServerAt(const std::string& address, int port);
  void SwitchMode();
  void ChooseSpeed(int index);
  void RunMenuItem(int item);
  void ContextMenu();

  // BrowserHost.
  bool DialogOpen() const override { return true; }
  void RedrawList() override;
  void SetStatusText(const std::string& text) override;
  void ForgetRecords() override;
  void UpdateRefreshed() override;
  // The record's filtered mark is decided again and its row moved, shown
  // or taken away; the totals follow.
  void ServerChanged(CServerInfo& s) override;

 protected:
  CNetGameDlg(CDialog* parent, Mode mode, MasterSource* masters, bool spectator);
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnNotify(int id, int code, Control* from) override;
  void IdleHook() override;
  void RedrawAfterJoin() override { RedrawList(); }
  void BackFromGame() override { refresh_joined_ = true; }
  void ReadFilters();
  void ApplyFilters(FilterWalk* walk = nullptr);
  // The filters applied and the list filled from the same walk.
  void FilterAndRedraw();
  // Redraw keeping the document's order (sort by best).
  void RedrawUnsorted();
  void SetMode(Mode mode);
  void Close();

  bool spectator_ = false;

 private:
  struct Lookup {
    bool found = false;
    uint32_t ip = 0;
    int port = 0;
  };
  std::future<Lookup> lookup_;
  void AddServerAt(uint32_t ip, int port);
  void FinishLookup();
  // The record of the last server joined from this list, refreshed when the
  // player comes back from its game (its player counts have changed).
  CServerInfo* joined_ = nullptr;
  bool refresh_joined_ = false;
  void RefreshJoined();

  void Totals();
  void ShowTotals(long long servers, long long hidden, long long players);
  // Totals of a list just filled sorted, from what the fill saw.
  void ListTotals(long long records);
  int SelectedCount() const;

  Mode mode_;
  MasterSource* masters_;
  std::unique_ptr<CNetGameDoc> doc_;
  std::unique_ptr<ChatRoomPane> chat_;
  FilterSettings filters_;
  // The last walk of the filters grouped proxies: one record's change can
  // hide or show others.
  bool grouped_ = false;
  long long records_ = 0;  // in the document at the last count
  CODKVListCtrl* list_ = nullptr;
  CODComboBox* speed_ = nullptr;
  CODStatic* status_line_ = nullptr;
  CODStatic* totals_line_ = nullptr;
  std::string status_, totals_;
  std::string server_file_;
  bool server_mode_prepared_ = false;
  int find_y_ = 0;  // the Find button's place beside the server list
};

class CSpecGameDlg : public CNetGameDlg {
 public:
  explicit CSpecGameDlg(CDialog* parent, MasterSource* masters = nullptr);
};

// True when no saved server list exists yet (a first look must not be empty).
bool ServerListFileMissing(const std::string& path = {});

}  // namespace kv
