// The window shown while an exchange blocks for longer than a moment: a
// line saying what is awaited, the seconds so far, and a Cancel button.
// It runs pumped (CDialog::OpenPumped) from the exchange's own wait.
#pragma once
#include <string>

#include "ui/dlg_base.h"

namespace kv {

class CODBlendBtn;

class CWaitDlg : public CDlgPopupBase {
 public:
  CWaitDlg(std::string text, CDialog* parent);
  bool cancelled() const { return ended() && result() == kIdCancel; }

 protected:
  bool OnInitDialog() override;
  void IdleHook() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;

 private:
  std::string text_;
  double opened_ = 0;
  int shown_seconds_ = -1;
};

}  // namespace kv
