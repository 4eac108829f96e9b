/*
 * Hooks the blocking socket waits for the length of a scope and, from their callbacks, opens and
 * pumps a cancellable dialog once the delay has passed.
 */
#include "online/wait_progress.h"

#include <memory>

#include "online/easy_socket.h"
#include "platform/clock.h"
#include "ui/wait_dlg.h"

namespace kv {

ScopedWaitProgress::ScopedWaitProgress(std::string text, double delay)
    : text_(std::move(text)), delay_(delay), started_(MonotonicSeconds()) {
  SetBlockingWaitHook([this] { return Tick(); });
}

ScopedWaitProgress::~ScopedWaitProgress() {
  SetBlockingWaitHook(nullptr);
  if (dlg_) {
    dlg_->ClosePumped();
    delete dlg_;
  }
}

bool ScopedWaitProgress::Tick() {
  if (!dlg_) {
    if (MonotonicSeconds() - started_ < delay_) return true;
    const auto& stack = CDialog::Stack();
    auto dlg = std::make_unique<CWaitDlg>(text_, stack.empty() ? nullptr : stack.back());
    // A dialog that fails to open is dropped and the wait goes on; the next tick tries again.
    if (!dlg->OpenPumped()) return true;
    dlg_ = dlg.release();
  }
  dlg_->Pump();
  return !dlg_->cancelled();
}

}  // namespace kv
