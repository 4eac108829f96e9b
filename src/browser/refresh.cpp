#include "browser/refresh.h"

#include <algorithm>

#include "browser/browser_clock.h"
#include "browser/browser_host.h"
#include "browser/query_socket.h"
#include "browser/server_info.h"
#include "content/text_table.h"
#include "platform/async_socket.h"

namespace kv {

namespace {
constexpr int kTextServerDone = 126;
constexpr int kTextQuerying = 230;
constexpr int kTextElapsed = 518;
constexpr int kTextActive = 552;
constexpr int kTextNoSockets = 2700;
constexpr int kDescriptorReserve = 8;

// States in which only the network or a time-out moves the record on. ConnectFailed is one of
// them, so a failed connect is tried again after the timeout and not on each tick.
bool AwaitingPeer(int status) {
  return status == ConnectFailed || status == PingSent || status == InfoSent || status == PlayersSent ||
         status == RulesSent;
}
}  // namespace

CRefreshDlg::CRefreshDlg(const RefreshParams& params, CServerInfo* head, BrowserHost* host)
    : params_(params), head_(head), host_(host ? host : &HeadlessHost()) {
  if (params_.idle_limit == 0.0) params_.idle_limit = kDefaultIdleLimit;
  const double now = BrowserNow();
  for (CServerInfo* s = head_; s; s = s->next) {
    if (s->lan || s->filtered) continue;
    s->CloseSocket();
    if (params_.query_flags & QueryPlayers) s->FreePlayers();
    if (params_.query_flags & QueryPing) s->svping = 0.0;
    s->noresponse = false;
    s->status = Queued;
    s->retry_count = 0;
    s->last_send_time = now;
    ++servers_;
    // IPX records are counted but never queried.
    if (s->ipx) continue;
    waiting_.push_back(entries_.size());
    entries_.push_back(Entry{s});
  }
  unfinished_ = static_cast<int>(entries_.size());
  // Sockets are budgeted from the descriptors free now, with a few left for
  // the files and windows the launcher opens meanwhile.
  const int free_now = FreeDescriptors();
  if (free_now >= 0)
    params_.socket_limit = std::max(1, std::min(params_.socket_limit, free_now - kDescriptorReserve));
  start_time_ = last_progress_ = now;
  SetLastReplyTime(static_cast<float>(now));
}

CRefreshDlg::~CRefreshDlg() {
  spare_.clear();
  // Cancelled runs leave sockets behind; the records keep their state.
  for (Entry& e : entries_) {
    CServerInfo* s = e.server;
    if (!s->socket) continue;
    if (s->status == Idle || s->status == Done || cancelled_)
      s->CloseSocket();
    else
      s->socket->SetObserver(nullptr);
  }
}

void CRefreshDlg::ServerNotified(CServerInfo& s, size_t entry) {
  if (entry >= entries_.size() || entries_[entry].server != &s) return;
  Entry& e = entries_[entry];
  if (e.finished || e.notified) return;
  e.notified = true;
  notified_.push_back(entry);
}

void CRefreshDlg::SetStatus(int text_number, const std::string& name) {
  status_text_ = text_number;
  status_name_ = name;
}

std::string CRefreshDlg::StatusLine() const {
  if (status_text_ == 0) return {};
  std::string line = FormatText(status_text_, {status_name_});
  if (line.size() > kStatusLineMax) line.resize(kStatusLineMax);
  return line;
}

std::string CRefreshDlg::ElapsedLine() const {
  return shown_elapsed_ == 0.0 ? std::string() : FormatText(kTextElapsed, {shown_elapsed_});
}

std::string CRefreshDlg::CountLine() const {
  return shown_active_ == 0 ? std::string() : FormatText(kTextActive, {(long long)shown_active_});
}

// Refreshes the lines at most every 0.1 seconds, unless progress_reset_ forces it.
void CRefreshDlg::UpdateProgress(double now) {
  if (!progress_reset_ && now - last_progress_ < 0.1) return;
  progress_reset_ = false;
  last_progress_ = now;
  shown_elapsed_ = now - start_time_;
  shown_active_ = last_tick_active_;
}

bool CRefreshDlg::Tick() {
  if (cancelled_) return false;
  host_->RunEngineFrame();
  double now = BrowserNow();
  if (last_status_query_ < 0 || now - last_status_query_ >= 0.5) {
    last_status_query_ = now;
    host_->QueryClientStatus();
  }
  last_tick_active_ = active_;
  UpdateProgress(now);

  // Replies (and anything else a socket delivered) since the last tick.
  heard_.swap(notified_);
  for (size_t i : heard_) {
    entries_[i].notified = false;
    Step(i, now);
  }
  heard_.clear();
  // Requests whose time is up, oldest first. Entries left behind by a reply
  // or a later send are stale and dropped.
  while (!deadlines_.empty() && deadlines_.front().at <= now) {
    const Deadline d = deadlines_.front();
    const Entry& e = entries_[d.entry];
    if (e.finished || !AwaitingPeer(e.server->status) || e.deadline != d.at) {
      deadlines_.pop_front();
      continue;
    }
    if (now - e.server->last_send_time < params_.timeout) break;  // rounding: next tick
    deadlines_.pop_front();
    Step(d.entry, now);
  }
  // Free sockets go to the waiting records in list order.
  if (params_.name_prompt && status_text_ == 0 && !waiting_.empty()) {
    SetStatus(kTextQuerying, entries_[waiting_.front()].server->name);
    progress_reset_ = true;
  }
  // Out of descriptors, the waiting records wait for one of ours to close
  // (or, with none open, try once a tick).
  if (out_of_sockets_ && open_sockets_ == 0) out_of_sockets_ = false;
  while (!waiting_.empty() && open_sockets_ < params_.socket_limit && !out_of_sockets_) {
    const size_t i = waiting_.front();
    waiting_.pop_front();
    // It has waited until now: its timing starts here.
    entries_[i].server->last_send_time = now;
    Step(i, now);
  }
  if (waiting_.empty()) spare_.clear();
  if (progress_reset_) UpdateProgress(now);

  active_ = unfinished_;
  if (active_ == 0) return false;
  if (active_ >= params_.socket_limit) return true;
  if (now - LastReplyTime() <= params_.idle_limit) return true;
  FinishUnanswered();
  return false;
}

void CRefreshDlg::Step(size_t i, double now) {
  Entry& e = entries_[i];
  if (e.finished) return;
  CServerInfo& s = *e.server;
  const int before = s.status;
  if (s.status != Idle && s.status != Done) {
    // Only a request on the wire can time out. A record whose next step is
    // ours (an answer just read) is advanced even when a long pause between
    // ticks has passed the timeout.
    if (!AwaitingPeer(s.status) || now - s.last_send_time < params_.timeout)
      Advance(s, now);
    else
      TimedOut(s, now);
  }
  if (s.status == Idle || s.status == Done) {
    Release(s);
    e.finished = true;
    --unfinished_;
    host_->ServerChanged(s);
    return;
  }
  if (s.status == Queued) {
    // No socket yet (the limit was reached): back to the front of the queue.
    if (before == Queued) waiting_.push_front(i);
    return;
  }
  if (s.socket) s.socket->SetObserver(this, i);
  if (AwaitingPeer(s.status)) {
    const double at = s.last_send_time + params_.timeout;
    if (at != e.deadline) {
      e.deadline = at;
      deadlines_.push_back(Deadline{at, i});
    }
  } else if (!e.notified) {
    // Our move, one step per tick: looked at again in the next one.
    e.notified = true;
    notified_.push_back(i);
  }
}

// A server that did not answer shows as such, not with the ping and the
// players of its last answer (a stopped listen server kept its ping dots).
void MarkUnanswered(CServerInfo& s) {
  s.status = Idle;
  s.noresponse = true;
  s.svping = 0.0;
  s.currentplayers = 0;
}

void CRefreshDlg::FinishUnanswered() {
  bool never_asked = false;
  for (Entry& e : entries_) {
    if (e.finished) continue;
    CServerInfo& s = *e.server;
    never_asked = never_asked || s.status == Queued;
    if (s.status >= InfoAnswered) s.status = Done;
    else MarkUnanswered(s);
    Release(s);
    e.finished = true;
    --unfinished_;
  }
  spare_.clear();
  // Only a shortage of descriptors leaves a record of a run unasked.
  if (never_asked) ShowText(0, kTextNoSockets);
}

void CRefreshDlg::Release(CServerInfo& s) {
  if (!s.socket) return;
  --open_sockets_;
  out_of_sockets_ = false;
  // Kept only while someone may want it: never more than the limit allows.
  if (!waiting_.empty() && s.socket->IsOpen() && static_cast<int>(spare_.size()) + open_sockets_ < params_.socket_limit) {
    s.socket->Detach();
    spare_.push_back(std::move(s.socket));
  }
  s.CloseSocket();
}

void CRefreshDlg::Advance(CServerInfo& s, double now) {
  for (;;) {
    switch (s.status) {
      case Queued:
        if (params_.name_prompt && status_text_ == 0) {
          SetStatus(kTextQuerying, s.name);
          progress_reset_ = true;
        }
        if (open_sockets_ >= params_.socket_limit) {
          s.last_send_time = now;
          return;
        }
        if (!spare_.empty()) {
          std::unique_ptr<CKVAsyncSocket> spare = std::move(spare_.back());
          spare_.pop_back();
          if (!OpenQuerySocket(s, std::move(spare))) return;
        } else if (!OpenQuerySocket(s)) {
          if (s.status == Queued) out_of_sockets_ = true;
          return;
        }
        if (++open_sockets_ > peak_sockets_) peak_sockets_ = open_sockets_;
        s.retry_count = 0;
        break;
      case SocketOpen:
        if (!BindQuerySocket(s)) {
          // A socket lost by a failed bind no longer counts as open.
          if (!s.socket) --open_sockets_;
          return;
        }
        s.last_send_time = now;
        s.retry_count = 0;
        break;
      case ConnectFailed:
        return;
      case Connected:
        for (double& p : s.ping_history) p = 0.0;
        s.pings_left = PingCount();
        if (!(params_.query_flags & QueryPing)) {
          s.status = PingAnswered;
          s.pings_left = 0;
          return;
        }
        s.last_send_time = now;
        SendPing(s);
        break;
      case PingSent:
      case InfoSent:
      case PlayersSent:
      case RulesSent:
        return;
      case PingAnswered:
        if (s.pings_left > 0) {
          --s.pings_left;
          s.ping_history[s.pings_left] = s.svping;
          s.svping = 0.0;
          s.last_send_time = now;
          SendPing(s);
          return;
        }
        s.ComputePingStats();
        s.last_send_time = now;
        SendInfo(s);
        break;
      case InfoAnswered:
        if (!(params_.query_flags & QueryPlayers) || !s.socket || s.maxplayers <= 0) {
          s.status = PlayersAnswered;
          return;
        }
        s.AllocatePlayers(s.maxplayers);
        if (s.currentplayers == 0) {
          s.status = PlayersAnswered;
          return;
        }
        SendPlayers(s);
        s.last_send_time = now;
        s.retry_count = 0;
        break;
      case PlayersAnswered:
        if (!(params_.query_flags & QueryRules)) {
          s.status = RulesAnswered;
          return;
        }
        s.last_send_time = now;
        SendRules(s);
        break;
      default:
        s.status = Done;
        SetStatus(kTextServerDone, s.name);
        return;
    }
  }
}

void CRefreshDlg::TimedOut(CServerInfo& s, double now) {
  if (s.status == PingSent) {
    if (s.pings_left > 0) {
      --s.pings_left;
      s.ping_history[s.pings_left] = 0.0;
      s.last_send_time = now;
      SendPing(s);
    } else {
      s.ComputePingStats();
      s.last_send_time = now;
      SendInfo(s);
    }
    return;
  }
  if (s.retry_count++ < params_.retries) {
    switch (s.status) {
      case ConnectFailed:
        ++bind_resends_;
        BindQuerySocket(s);
        if (!s.socket) --open_sockets_;
        break;
      case InfoSent:
        ++info_resends_;
        SendInfo(s);
        break;
      case PlayersSent:
        ++players_resends_;
        SendPlayers(s);
        break;
      case RulesSent:
        ++rules_resends_;
        SendRules(s);
        break;
      default:
        return;
    }
    s.last_send_time = now;
    return;
  }
  if (s.status >= InfoAnswered) s.status = Done;
  else MarkUnanswered(s);
}

}  // namespace kv
