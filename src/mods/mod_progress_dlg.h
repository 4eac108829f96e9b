// The small modal windows of the custom games dialog: the refresh window
// (catalogue or counts, driven from its idle tick) and the download window
// (one step of the transfer per idle tick, with a Cancel button).
#pragma once
#include <memory>
#include <string>

#include "mods/mod_download.h"
#include "mods/mod_refresh.h"
#include "ui/dlg_base.h"

namespace kv {

class CODBlendBtn;
class ServerLists;

class CModRefreshDlg : public CDlgPopupBase {
 public:
  enum Mode { kCounts = 0, kList = 1 };
  // In kCounts mode the counts go into *list.
  CModRefreshDlg(Mode mode, ServerLists& lists, ModRecord** list, CDialog* parent);
  // kList: the catalogue when it arrived whole (caller owns it).
  ModRecord* TakeResult() { return list_run_.TakeResult(); }

 protected:
  bool OnInitDialog() override;
  void IdleHook() override;
  int StepHook() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;

 private:
  Mode mode_;
  ServerLists& lists_;
  ModRecord** list_;
  ModListRun list_run_;
  ModCountRun count_run_;
  bool close_ = false;
};

// What the download tells the window; filled before the window opens too.
struct ModDownloadView {
  std::string heading;
  std::string status;
};

class CModDownloadDlg : public CDlgPopupBase {
 public:
  CModDownloadDlg(ModDownload& download, std::shared_ptr<ModDownloadView> view, CDialog* parent);

 protected:
  bool OnInitDialog() override;
  void IdleHook() override;
  int StepHook() override;
  void OnCommand(int id, Control* from) override;
  void OnCancel() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;

 private:
  ModDownload& download_;
  std::shared_ptr<ModDownloadView> view_;
  CODBlendBtn* cancel_ = nullptr;
  double opened_ = 0;
  std::string elapsed_;
  std::string shown_;
};

// The download notice before an install (the "Download Prompt" setting and
// "download.txt") under a title naming the mod: false when the install should stop.
bool ShowDownloadNotice(CDialog* parent, const std::string& game = {});

}  // namespace kv
