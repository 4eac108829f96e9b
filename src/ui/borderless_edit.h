// CBorderLessEdit: a single-line edit field without border, black
// background, Arial 12; CInputEdit is the input dialog's line. The text is
// UTF-8: typing, the caret and deletion go by whole characters, and the
// limit counts bytes (what a record or the wire holds) without ever
// splitting a character.
#pragma once
#include <memory>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CBorderLessEdit : public Control {
 public:
  CBorderLessEdit(CDialog* parent, int id, const Rect& rect);
  // Password mode: the field shows one '*' per typed character.
  void set_hidden(bool on) { hidden_ = on; Invalidate(); }
  bool hidden() const { return hidden_; }
  void set_limit(size_t limit) { limit_ = limit; }
  void SetColors(Color text, Color background) { text_color_ = text; background_ = background; Invalidate(); }
  void SetText(std::string text) override;
  // What the field shows (stars in password mode).
  std::string DisplayText() const;
  // Marks the whole text: the next typed character or deletion replaces it.
  void SelectAll() { all_selected_ = !text().empty(); Invalidate(); }
  bool all_selected() const { return all_selected_; }

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  bool OnKeyDown(int key, int mods) override;
  bool OnText(const std::string& text) override;

 protected:
  size_t caret_ = 0;  // byte offset, always on a character boundary

 private:
  std::shared_ptr<Font> font_;
  bool hidden_ = false;
  bool all_selected_ = false;
  size_t limit_ = 255;
  Color text_color_ = Rgb(255, 255, 255), background_ = Rgb(0, 0, 0);
};

class CInputEdit : public CBorderLessEdit {
 public:
  using CBorderLessEdit::CBorderLessEdit;
  // Enter presses the dialog's OK button.
  bool OnKeyDown(int key, int mods) override;
};

}  // namespace kv
