// CReadmeDlg: "readme.txt" in a read-only text view.
#pragma once
#include <string>
#include <string_view>

#include "ui/dlg_base.h"

namespace kv {

class CODEdit;

// Text-mode reading: CR LF pairs and lone CRs become LF.
std::string NormaliseLineEnds(std::string_view text);

class CReadmeDlg : public CDlgBase {
 public:
  explicit CReadmeDlg(CDialog* parent = nullptr);
  CODEdit* view() const { return view_; }

 protected:
  bool OnInitDialog() override;

 private:
  CODEdit* view_ = nullptr;
};

}  // namespace kv
