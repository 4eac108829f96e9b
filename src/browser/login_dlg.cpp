/*
 * Runs the wait for a directory reply as a small state machine driven by Tick(). The constructor
 * takes the first master from the source; Tick() then sends the request, watches the document's
 * directory_received flag, and on a timeout resends or moves to the next master. A reply is
 * handled over two ticks: one shows the status and sets done_, the next marks the step completed
 * and closes. Running out of masters closes the popup without marking it.
 */
#include "browser/login_dlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "browser/browser_clock.h"
#include "browser/master_socket.h"
#include "browser/master_source.h"
#include "browser/net_game_doc.h"
#include "content/text_table.h"
#include "base/param_text.h"

namespace kv {

namespace {

constexpr double kDirectoryWait = 4.0;
bool g_step_done = false;

std::string Format(const char* fmt, const std::string& host, int port) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, fmt, host.c_str(), port);
  return buf;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

bool CLoginDlg::DirectoryStepDone() { return g_step_done; }
void CLoginDlg::ResetDirectoryStep() { g_step_done = false; }

CLoginDlg::CLoginDlg(CNetGameDoc& doc, MasterSource* masters) : doc_(doc), masters_(masters) {
  open_time_ = BrowserNow();
  if (masters_) {
    masters_->ResetMasters();
    have_master_ = masters_->NextMaster(&host_, &port_);
  }
  // Nobody to ask: close at once without completing the step.
  if (!have_master_) closed_ = true;
}

std::string CLoginDlg::Title() const { return TextByNumber(FindSwitch("-vellum") ? 592 : 440); }

void CLoginDlg::Cancel() {
  // Tick() tests closed_ before done_, so a cancelled popup returns there and g_step_done stays as
  // it was.
  done_ = true;
  closed_ = true;
}

void CLoginDlg::Send() {
  SendDirectoryRequest(doc_, host_, port_);
  sent_time_ = BrowserNow();
}

bool CLoginDlg::Tick() {
  if (closed_) return false;
  double now = BrowserNow();
  if (done_) {
    if (now - open_time_ <= 1.0) {
      status_ = "Login successful.";
      Pause(100);
    }
    g_step_done = true;
    closed_ = true;
    return false;
  }
  if (!sent_) {
    Send();
    sent_ = true;
    status_ = Format("Requesting server data from %s:%i.", host_, port_);
  }
  if (sent_ && doc_.directory_received) {
    status_ = "Received server list.";
    Pause(200);
    done_ = true;
    return true;
  }
  // tries_ starts at 2: the first timeout lowers it to 1 and resends, the second lowers it to 0
  // and turns to the next master. A silent master thus costs a little over 8 seconds.
  if (now - sent_time_ > kDirectoryWait) {
    --tries_;
    if (tries_ > 0 && sent_) {
      Send();
      status_ = Format("Retrying request from %s:%i.", host_, port_);
    } else if (tries_ <= 0) {
      if (masters_ && masters_->NextMaster(&host_, &port_)) {
        sent_time_ = now;
        // Clearing sent_ makes the next tick send to the new master.
        sent_ = false;
        tries_ = 2;
      } else {
        closed_ = true;
        return false;
      }
    }
    return true;
  }
  if (last_countdown_ < 0 || now - last_countdown_ >= 0.2) {
    last_countdown_ = now;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f s. remaining", std::max(0.0, kDirectoryWait - (now - sent_time_)));
    countdown_ = buf;
  }
  return true;
}

}  // namespace kv
