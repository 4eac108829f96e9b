// CLan: the LAN games dialog. It broadcasts the info request on the local
// network, waits two seconds for answers, queries what answered and lists
// the servers of this game.
#pragma once
#include <memory>
#include <string>

#include "browser/browser_ui.h"

namespace kv {

class CNetGameDoc;
class CODKVListCtrl;
class CODStatic;

class CLan : public CBrowserDlgBase {
 public:
  enum Id : int {
    kIdList = 1600,
    kIdJoin,
    kIdInfo,
    kIdRefresh,
    kIdCreate,
    kIdResume,
    kIdDisconnect,
    kIdStatus,
    kIdDone = kIdOk,
  };
  // How long the broadcast's answers are awaited.
  static constexpr double kSearchSeconds = 2.0;

  explicit CLan(CDialog* parent);
  ~CLan() override;

  CNetGameDoc* doc() const { return doc_.get(); }
  CODKVListCtrl* list() const { return list_; }
  bool waiting() const { return waiting_; }
  // Searches started since the dialog opened.
  int searches() const { return searches_; }
  const std::string& status_text() const { return status_; }
  // The game directory the list is limited to in Vellum content mode.
  const std::string& game_dir() const { return game_dir_; }

  // The refresh button: everything found is dropped and a new search starts.
  void StartRefresh();
  // Rows for every server of this game, sorted by the LAN sort order.
  void Refill();
  void JoinRow(int row);
  void Information();

  // BrowserHost: a refresh run's end or a join redraws the rows.
  void RedrawList() override { Refill(); }
  void ForgetRecords() override;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, Control* from) override;
  void OnNotify(int id, int code, Control* from) override;
  void OnCancel() override { Close(); }
  int StepHook() override;
  void IdleHook() override;
  void RedrawAfterJoin() override { Refill(); }

 private:
  // The two seconds are over: the sockets go and what answered is queried.
  void FinishSearch();
  void UpdateJoinButton();
  void SetStatus(const std::string& text);
  void Close();

  std::unique_ptr<CNetGameDoc> doc_;
  CODKVListCtrl* list_ = nullptr;
  CODStatic* status_line_ = nullptr;
  std::string status_;
  std::string game_dir_ = "tessaly";
  bool vellum_ = false;
  bool waiting_ = false;
  double search_start_ = 0;
  int searches_ = 0;
  bool join_shows_proxy_ = false;
  // A frame ran with the engine in front; once it steps back the list is
  // searched again.
  bool engine_was_front_ = false;
  bool returned_from_game_ = false;
};

}  // namespace kv
