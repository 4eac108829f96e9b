// CInputDlg: a message and one line to type, plain or hidden.
#pragma once
#include <string>

#include "ui/dlg_base.h"

namespace kv {

class CInputEdit;

class CInputDlg : public CDlgPopupBase {
 public:
  explicit CInputDlg(CDialog* parent = nullptr);
  void SetMessage(std::string text) { message_ = std::move(text); }
  void SetHiddenInput(bool hidden) { hidden_ = hidden; }
  void SetText(std::string text) { text_ = std::move(text); }
  // The typed text after OK (unchanged after Cancel).
  const std::string& text() const { return text_; }
  CInputEdit* edit() const { return edit_; }

 protected:
  bool OnInitDialog() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;
  int StepHook() override;
  void OnOK() override;

 private:
  std::string message_, text_;
  bool hidden_ = false;
  CInputEdit* edit_ = nullptr;
};

}  // namespace kv
