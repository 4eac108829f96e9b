// The directory popup's logic: asks the masters in turn for the directory
// (and the out-of-date notice) once per run before the first internet use.
// Display-free; the popup that draws it shows Title(), StatusLine() and
// CountdownLine().
#pragma once
#include <string>

namespace kv {

class CNetGameDoc;
class MasterSource;

class CLoginDlg {
 public:
  CLoginDlg(CNetGameDoc& doc, MasterSource* masters);

  // One idle tick. False once the popup has closed (always with the OK result).
  bool Tick();
  // The cancel button or Escape: closes at once without completing the step.
  void Cancel();
  bool Closed() const { return closed_; }

  std::string Title() const;
  const std::string& StatusLine() const { return status_; }
  const std::string& CountdownLine() const { return countdown_; }

  // Whether the popup has once completed in this run (then it is not shown again).
  static bool DirectoryStepDone();
  static void ResetDirectoryStep();

 private:
  void Send();

  CNetGameDoc& doc_;
  MasterSource* masters_;
  std::string host_;
  int port_ = 0;
  bool have_master_ = false;
  int tries_ = 2;
  bool sent_ = false;
  bool done_ = false;
  bool closed_ = false;
  double open_time_ = 0.0;
  double sent_time_ = 0.0;
  double last_countdown_ = -1.0;
  std::string status_;
  std::string countdown_;
};

}  // namespace kv
