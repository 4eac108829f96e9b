// CODComboBox: a drop-down choice. Closed it is one 21-pixel row showing the
// selected item with the "sm_dnarw" arrow at its right; a click unfolds a
// CODListBox of the items below it (list height 60 by default) over the
// dialog's other controls; picking a row, a second click on the top row, a
// click anywhere else, Enter or Escape folds it again. Up, Down, Page Up and
// Page Down move the choice open or closed.
//
//   auto* box = Add<CODComboBox>(kIdRenderer, Rect{200, 80, 160, 21});
//   box->AddText("Software");  box->AddText("OpenGL");
//   box->Select(0);
//   ... OnNotify(kIdRenderer, kNotifySelChange, ...) whenever the choice changes;
//   box->selection(), box->ItemText(i), box->ItemData(i)
//
// Editable boxes (SetEditable) let the player type in the top row instead
// (CurrentText()); always-open boxes (SetAlwaysOpen) show the list for good
// in the whole rectangle. Variants draw items their own way by replacing
// DrawItem, which serves both the top row and the unfolded rows.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "content/skin.h"
#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODListBox;
class CBorderLessEdit;
class ComboDraw;

class CODComboBox : public Control {
 public:
  static constexpr int kClosedHeight = 21;
  static constexpr int kListId = 101;
  static constexpr int kEditId = 102;

  // Closed, the box is `rect` cut to 21 pixels high.
  CODComboBox(CDialog* parent, int id, const Rect& rect);
  ~CODComboBox() override;

  // The list's operations (see CODListBox).
  int AddText(std::string_view text);
  int AddData(void* data, std::string_view text = {});
  void Clear();
  int count() const;
  const std::string& ItemText(int index) const;
  void* ItemData(int index) const;
  int FindText(std::string_view text) const;
  void Select(int index);
  int selection() const;
  CODListBox* list() const { return list_; }

  void SetListHeight(int pixels);
  int list_height() const { return list_height_; }
  void SetAlwaysOpen(bool on);
  void SetEditable(bool on) { editable_ = on; }
  bool editable() const { return editable_; }
  bool is_open() const { return open_; }
  void Open();
  void Close();
  // The typed text of an editable box once edited, else the selected item's text.
  std::string CurrentText() const;
  bool editing() const { return editing_; }

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnMouseDown(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnMouseLeave() override { Invalidate(); }
  void OnWheel(int delta) override;
  bool OnKeyDown(int key, int mods) override;
  void OnFocus(bool gained) override;
  void OnChildNotify(Control* child, int code) override;
  void OnOutsideClick() override { Close(); }

  // Called by the list when a press landed in it, and by the edit line when typing ends.
  virtual void ListClicked();
  void EndEdit();

  // The top row's parts, in dialog client coordinates.
  Rect TopRow() const;
  Rect ArrowRect() const;

 protected:
  // Draws item `index` (-1: none) into dc at r; top_row: the closed box's row.
  virtual void DrawItem(Canvas& dc, const Rect& r, int index, bool selected, bool top_row);
  const Font& top_font() const { return *top_font_; }
  const Font& row_font() const { return *row_font_; }
  void OnRectChanged() override;

 private:
  friend class ComboDraw;
  void StartEdit();
  void Place();

  CODListBox* list_ = nullptr;
  CBorderLessEdit* edit_ = nullptr;
  Rect base_;           // the rectangle given, before folding
  bool placing_ = false;
  int list_height_ = 60;
  bool always_open_ = false, editable_ = false;
  bool open_ = false, editing_ = false, edited_ = false;
  std::string edit_text_;
  SkinBitmap arrow_, arrow_hover_;
  std::shared_ptr<Font> top_font_, row_font_;
};

// A combo box in which typing a character picks the next item that starts
// with it (the key picker of the key-binding editor).
// The same character again goes on after the last match; another one
// starts from the top.
class CODKeySearchComboBox : public CODComboBox {
 public:
  using CODComboBox::CODComboBox;
  bool OnText(const std::string& text) override;

 private:
  char last_ = 0;
};

}  // namespace kv
