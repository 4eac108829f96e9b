// Progress with Cancel for the online layer's blocking exchanges (chat
// login, directory and room requests): the wait dialog, kept painted from
// the sockets' own waits.
#pragma once
#include <string>

namespace kv {

class CWaitDlg;

// While it lives, every blocking socket wait of the online layer shows a
// CWaitDlg with `text` once it has lasted `delay` seconds and keeps it
// painted; Cancel ends the exchange.
class ScopedWaitProgress {
 public:
  explicit ScopedWaitProgress(std::string text, double delay = 0.3);
  ~ScopedWaitProgress();
  ScopedWaitProgress(const ScopedWaitProgress&) = delete;
  ScopedWaitProgress& operator=(const ScopedWaitProgress&) = delete;

 private:
  bool Tick();
  std::string text_;
  double delay_;
  double started_;
  CWaitDlg* dlg_ = nullptr;
};

}  // namespace kv
