/*
 * Asks the master servers in turn for the server list. Start() sends to the first one, and from
 * then on Tick() must be called regularly, since it alone notices answers, silence and the time
 * limit. A master that stays silent or runs out of time with nothing listed is passed over for the
 * next. One that has listed servers ends the request with those, even if the list was cut short.
 */
#include "browser/master_request.h"

#include <cstdarg>
#include <cstdio>

#include "browser/browser_clock.h"
#include "browser/master_source.h"
#include "browser/net_game_doc.h"

namespace kv {

namespace {
constexpr size_t kHostMax = 1023;
}

MasterListRequest::MasterListRequest(CNetGameDoc* doc, MasterSource* masters, Progress progress)
    : doc_(doc), masters_(masters), progress_(std::move(progress)) {}

void MasterListRequest::Report(const char* fmt, ...) {
  // Longer text is cut by vsnprintf. Host names are limited to 1023 characters, which leaves room
  // for the words around them.
  char buf[1200];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (progress_) progress_(buf);
}

void MasterListRequest::Finish(int result) {
  active_ = false;
  result_ = result;
}

// Keeps what arrived; a list cut short says why.
void MasterListRequest::FinishReceived() {
  stopped_ = socket_->stop;
  received_ = socket_->received_count;
  if (stopped_ == MasterListStop::kNone)
    Report("Finished receiving list from %s:%i, transferring data...\n", host_.c_str(), port_);
  else
    Report("Stopped receiving list from %s:%i after %i servers (%s), transferring data...\n", host_.c_str(), port_,
           received_, MasterListStopText(stopped_));
  Finish(kReceived);
}

void MasterListRequest::Start(const std::string& filter) {
  if (doc_) doc_->directory_received = false;
  result_ = -1;
  stopped_ = MasterListStop::kNone;
  received_ = 0;
  filter_ = filter;
  std::string host;
  int port = 0;
  if (!masters_) {
    Finish(kNoMaster);
    return;
  }
  // Each request begins again at the first master, wherever the last one stopped.
  masters_->ResetMasters();
  if (!masters_->NextMaster(&host, &port)) {
    Finish(kNoMaster);
    return;
  }
  host_ = host.substr(0, kHostMax);
  port_ = port;
  RequestFrom(filter);
}

// A failure here leaves the request active without a socket; the next Tick() sees that and moves
// on to the next master. The start time is set anew, so the time limit counts for each master
// separately.
void MasterListRequest::RequestFrom(const std::string& filter) {
  active_ = true;
  start_time_ = BrowserNow();
  socket_ = CreateMasterSocket(doc_);
  if (!socket_) return;
  if (!socket_->BindTo(host_, port_)) {
    socket_.reset();
    return;
  }
  socket_->done = false;
  // Allows one repeat: the first silent spell lowers this to 0 and resends, the second lowers it
  // to -1 and gives up. With a silence limit of 5 seconds, a master that never answers costs about
  // 10.
  socket_->silence = 1;
  socket_->limits = limits;
  socket_->SetFilter(filter);
  socket_->SendListRequest(0);
  socket_->last_receive_time = BrowserNow();
  socket_->received_count = 0;
}

void MasterListRequest::NextMaster() {
  std::string host;
  int port = 0;
  if (!masters_ || !masters_->NextMaster(&host, &port)) {
    socket_.reset();
    Finish(kAllFailed);
    return;
  }
  host_ = host.substr(0, kHostMax);
  port_ = port;
  RequestFrom(filter_);
}

void MasterListRequest::Tick() {
  if (!active_) return;
  const double now = BrowserNow();
  if (!socket_) {
    NextMaster();
    return;
  }
  if (now - socket_->last_receive_time > limits.silence) {
    if (--socket_->silence >= 0) {
      socket_->Resend();
      // Gives the repeated request a full silence span; otherwise the next tick would count as
      // silence again and use up the last try.
      socket_->last_receive_time = now;
      return;
    }
    if (socket_->received_count > 0) {
      FinishReceived();
      return;
    }
    NextMaster();
    return;
  }
  // A master that keeps sending (anything at all) never falls silent: its
  // time runs out instead, keeping what it listed.
  if (!socket_->done && now - start_time_ > limits.seconds) {
    if (socket_->received_count == 0) {
      NextMaster();
      return;
    }
    socket_->StopList(MasterListStop::kTimeLimit);
  }
  if (socket_->done) {
    FinishReceived();
    return;
  }
  // Progress is reported at most ten times a second. The remaining time is that of the silence
  // limit, not of the whole request: 5.0 seconds allowed and 1.2 since the last answer show 3.8.
  if (last_progress_ < 0 || now - last_progress_ >= 0.1) {
    last_progress_ = now;
    const double remaining = limits.silence - (now - socket_->last_receive_time);
    if (socket_->received_count > 0)
      Report("Receiving list from %s:%i, %i received, %.1f remaining\n", host_.c_str(), port_, socket_->received_count,
             remaining);
    else
      Report("Requesting list from %s:%i, %.1f remaining\n", host_.c_str(), port_, remaining);
  }
}

}  // namespace kv
