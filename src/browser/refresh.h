// A refresh run: drives each record of a list through the query protocol
// with at most `socket_limit` sockets open, resending on timeouts. The popup
// that shows it is drawn elsewhere; this is its tick.
#pragma once
#include <string>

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

class CRefreshDlg {
 public:
  CRefreshDlg(const RefreshParams& params, CServerInfo* head, BrowserHost* host = nullptr);
  ~CRefreshDlg();

  // One idle tick. False when the run has ended.
  bool Tick();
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
  void Advance(CServerInfo& s, double now);
  void TimedOut(CServerInfo& s, double now);
  void UpdateProgress(double now);
  void SetStatus(int text_number, const std::string& name);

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
};

}  // namespace kv
