// A refresh run: drives each record of a list through the query protocol
// with at most `socket_limit` sockets open, resending on timeouts. The popup
// that shows it is drawn elsewhere; this is its tick.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "browser/query_socket.h"

namespace kv {

class CServerInfo;
class BrowserHost;

enum QueryFlags : int { QueryPing = 1, QueryInfo = 2, QueryPlayers = 4, QueryRules = 8 };

struct RefreshParams {
  int socket_limit = 0;
  int retries = 0;
  double timeout = 0.0;
  int query_flags = 0;
  double idle_limit = 0.0;  // 0: 7.5 seconds
  bool name_prompt = false;
};

inline constexpr double kDefaultIdleLimit = 7.5;
inline constexpr size_t kStatusLineMax = 255;

// Each tick looks only at the records that heard from their socket, the
// requests whose time is up (kept in time order) and as many waiting records
// as there are free sockets (kept in list order), so its cost follows the
// replies and time-outs, not the length of the list.
class CRefreshDlg : private QueryObserver {
 public:
  CRefreshDlg(const RefreshParams& params, CServerInfo* head, BrowserHost* host = nullptr);
  ~CRefreshDlg() override;

  // One idle tick. False when the run has ended.
  bool Tick();
  // The next tick has work without waiting for the network (a step of ours
  // is due): the caller should not sleep before it.
  bool StepsDue() const { return !notified_.empty(); }
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  int ServersInRun() const { return servers_; }
  int Active() const { return active_; }
  int OpenSockets() const { return open_sockets_; }
  int PeakSockets() const { return peak_sockets_; }
  const RefreshParams& Params() const { return params_; }
  // The three progress lines, as last refreshed (formatted when asked, so a
  // run without a display never needs the text table).
  std::string StatusLine() const;
  std::string ElapsedLine() const;
  std::string CountLine() const;
  int BindResends() const { return bind_resends_; }
  int InfoResends() const { return info_resends_; }
  int PlayersResends() const { return players_resends_; }
  int RulesResends() const { return rules_resends_; }

 private:
  struct Entry {
    CServerInfo* server;
    bool finished = false;
    bool notified = false;  // on the list of records to look at next tick
    double deadline = -1.0; // of the last request filed in the time order
  };
  struct Deadline {
    double at;
    size_t entry;
  };

  void ServerNotified(CServerInfo& s, size_t entry) override;
  // Moves one record on: its next steps, or the time-out rule when a
  // request of its own has waited the whole timeout; then files it again.
  void Step(size_t entry, double now);
  void Advance(CServerInfo& s, double now);
  void TimedOut(CServerInfo& s, double now);
  // A run that ends with requests unanswered ends those records too.
  void FinishUnanswered();
  // Takes a finished record's socket back for the next record.
  void Release(CServerInfo& s);
  void UpdateProgress(double now);
  void SetStatus(int text_number, const std::string& name);

  std::vector<Entry> entries_;
  std::deque<size_t> waiting_;    // records waiting for a socket, in list order
  std::vector<size_t> notified_;  // records whose socket delivered something
  std::vector<size_t> heard_;     // this tick's share of them
  // Every request of a run waits the same timeout and is sent at the time of
  // its tick, so deadlines come in time order: a queue keeps them sorted.
  // Entries made stale by a reply or a resend are dropped when they come up.
  std::deque<Deadline> deadlines_;
  int unfinished_ = 0;
  // Sockets of finished records, kept open for the records still waiting:
  // a socket made and closed per server costs more than the query.
  std::vector<std::unique_ptr<CKVAsyncSocket>> spare_;

  RefreshParams params_;
  CServerInfo* head_;
  BrowserHost* host_;
  int servers_ = 0;
  int active_ = 0;
  // What the count line shows: this tick's count is still being made while
  // the lines are refreshed.
  int last_tick_active_ = 0;
  int open_sockets_ = 0;
  int peak_sockets_ = 0;
  double start_time_ = 0.0;
  double last_progress_ = 0.0;
  double last_status_query_ = -1.0;
  int bind_resends_ = 0, info_resends_ = 0, players_resends_ = 0, rules_resends_ = 0;
  int status_text_ = 0;  // 0: empty
  std::string status_name_;
  double shown_elapsed_ = 0.0;
  int shown_active_ = 0;
  bool cancelled_ = false;
  bool progress_reset_ = true;
  // The last socket asked for could not be made (no descriptor free).
  bool out_of_sockets_ = false;
};

// Marks a server that gave no answer to a refresh: not answering, with no
// ping and no players shown.
void MarkUnanswered(CServerInfo& s);

}  // namespace kv
