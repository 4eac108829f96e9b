// CPromptDlg: the launcher's message box. Type bit 0 set: OK only; clear:
// OK and Cancel (Yes and No for kind 4); negative: also a title line and a
// check box.
#pragma once
#include <memory>
#include <string>

#include "ui/dlg_base.h"

namespace kv {

// The question box kind whose answers are yes (kPromptYes) and no (kPromptNo).
inline constexpr int kPromptKindYesNo = 4;

class CODBlendBtn;
class CODBlendCheckBox;

class CPromptDlg : public CDlgPopupBase {
 public:
  explicit CPromptDlg(int type, CDialog* parent = nullptr);

  void SetMessage(std::string text);
  void SetSize(int width, int height);
  void SetTextFormat(unsigned flags) { text_format_ = flags; }
  // The message font's point size (16 unless a caller asks for a smaller one
  // to fit a long text).
  void SetMessageFontSize(int points) { message_points_ = points; }
  void SetTitle(std::string title);
  void SetCheckboxText(std::string text);
  void SetCheckboxState(int state) { check_state_ = state; }
  int checkbox_state() const { return check_state_; }
  const std::string& message() const { return message_; }
  int type() const { return type_; }
  int message_font_size() const { return message_points_; }
  unsigned text_format() const { return text_format_; }
  const std::string& title() const { return title_; }

  // The prompt hook: shows `text` in a prompt of the given kind, modally.
  static int Show(int kind, const std::string& text);

 protected:
  bool OnInitDialog() override;
  void PaintExtras(Canvas& mem, const Rect& client) override;
  int StepHook() override;
  void OnCommand(int id, Control* from) override;

 private:
  int type_;
  int width_ = 320, height_ = 160;
  std::string message_, title_, check_text_;
  int check_state_ = 0;
  unsigned text_format_ = 1;  // centred
  int message_points_ = 16;
  CODBlendBtn* ok_ = nullptr;
  CODBlendBtn* cancel_ = nullptr;
  CODBlendCheckBox* check_ = nullptr;
};

// Installs the prompt box as the launcher's message hook.
void InstallPromptHook();

}  // namespace kv
