// CODChatEdit: the read-only text pane of the chat panel. Messages become
// display lines (a sender's label, text wrapped to the width, own, other,
// system and private colours); at most 4096 lines are kept, and the pane
// empties itself when the next message would not fit. A skinned scroll bar
// shows when the lines do not; while the view is at the end, new lines
// stay in view.
//
//   pane_ = Add<CODChatEdit>(kIdChat, Rect{20, 80, 400, 300});
//   pane_->SetOwnName("Vex");
//   pane_->AddMessage("Ann", "hello");     // "<Ann> hello"
//   pane_->AddMessage(nullptr, "Reconnected.");  // a system line
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/text_table.h"
#include "platform/font.h"
#include "ui/chat_layout.h"
#include "ui/control.h"

namespace kv {

class CODScrollBar;

class CODChatEdit : public Control {
 public:
  static constexpr int kMaxLines = 4096;
  static constexpr int kRowHeight = 15;

  CODChatEdit(CDialog* parent, int id, const Rect& rect);

  // `sender` null: a system line.
  void AddMessage(const char* sender, std::string_view text);
  // Formats (checked, at most 2048 characters) and adds.
  void AddMessageFormatted(const char* sender, std::string_view format, std::initializer_list<TextArg> args);
  void SetOwnName(std::string name) { own_name_ = std::move(name); }
  const std::string& own_name() const { return own_name_; }
  // The next message is a private one to `name`.
  void SetPrivateTarget(std::string name);
  void Clear();

  int count() const { return static_cast<int>(lines_.size()); }
  const ChatDisplayLine& line(int index) const { return lines_.at(static_cast<size_t>(index)); }
  // Rows that fit: round((height - 6) / 15).
  int visible_rows() const;
  int first_visible() const;
  bool scroll_bar_shown() const { return count() > visible_rows(); }
  CODScrollBar* scroll_bar() const { return bar_; }
  const Font& font() const { return *font_; }
  const ChatColours& colours() const { return colours_; }

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  bool OnKeyDown(int key, int mods) override;
  void OnWheel(int delta) override;
  void OnFocus(bool) override { Invalidate(); }
  void OnScroll(Control*, int, int) override { Invalidate(); }

 protected:
  void OnRectChanged() override;

 private:
  void UpdateScrollBar();

  std::vector<ChatDisplayLine> lines_;
  CODScrollBar* bar_ = nullptr;
  std::shared_ptr<Font> font_;
  ChatColours colours_;
  std::string own_name_;
  std::string private_target_;
  bool private_ = false;
};

}  // namespace kv
