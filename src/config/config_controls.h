// The configuration dialogs' own controls, built on the kit: the key-binding
// list with its cell selection, the display-mode list, the driver and logo
// colour choosers and the key picker.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/combo_box.h"
#include "ui/list_ctrl.h"

namespace kv {

// CODKeyBindingCtrl: three columns (action, key, alternate key). Besides
// the selected row one cell may be chosen: 1 the key, 2 the alternate, 0
// none. A separator row ("blank" command) has no key cells.
//   on_activate   double click on a key cell, or Enter (moves to the key
//                 cell first when none is chosen): start capturing a key
//   on_clear      Delete or Backspace on a key cell
//   on_pick       right click on a key cell, or Space on one: the key picker
//   on_deny       a click or a double click on a separator's key cell
class CODKeyBindingCtrl : public CODListCtrl {
 public:
  struct Cell {
    std::string text;
    Color color = Rgb(255, 255, 255);
  };

  // Titles of the three columns; the first is 170 wide, the others share the rest.
  CODKeyBindingCtrl(CDialog* parent, int id, const Rect& rect, const std::string& action, const std::string& key,
                    const std::string& alternate);

  void ClearBindings();
  void AddBinding(const std::string& label, Cell key, Cell alternate, bool separator);
  bool separator(int row) const;
  const Cell& KeyCell(int row, int column) const;

  int selected_cell() const { return cell_; }
  void SelectCell(int column);
  // While a key is captured its cell is marked.
  void SetCaptureMark(bool on);
  bool capture_mark() const { return capture_mark_; }
  // The cell's rectangle in dialog coordinates (empty when it is scrolled out).
  Rect CellOnScreen(int row, int column) const;

  std::function<void()> on_activate, on_clear, on_pick, on_deny;

  void OnMouseDown(int x, int y) override;
  void OnDoubleClick(int x, int y) override;
  void OnRightDown(int x, int y) override;
  bool OnKeyDown(int key, int mods) override;

 protected:
  void DrawRow(Canvas& dc, const Rect& r, int index, const ListRow& row) override;

 private:
  struct Binding {
    Cell keys[2];
    bool separator = false;
  };
  int ColumnAt(int x) const;
  bool KeyCellAt(int x, int y, int* row, int* column) const;

  std::vector<Binding> bindings_;
  int cell_ = 0;
  bool capture_mark_ = false;
  std::shared_ptr<Font> bold_;
};

// CODVideoList: display modes as "%i x %i" rows under one titled column.
class CODVideoList : public CODListCtrl {
 public:
  CODVideoList(CDialog* parent, int id, const Rect& rect, const std::string& title);
  // data: the mode's index in the mode table.
  int AddMode(int width, int height, int data);
  int ModeOf(int row) const;
};

// CODDriverComboBox: OpenGL drivers and Direct3D devices; each entry keeps
// its name (what is stored) and shows its label.
class CODDriverComboBox : public CODComboBox {
 public:
  using CODComboBox::CODComboBox;
  int AddDriver(const std::string& name, const std::string& label);
  void ClearDrivers();
  const std::string& DriverName(int index) const;
  // Case-insensitive; -1 when no entry has that name.
  int FindDriver(std::string_view name) const;

 protected:
  void DrawItem(Canvas& dc, const Rect& r, int index, bool selected, bool top_row) override;

 private:
  std::vector<std::string> names_, labels_;
};

// CODColorComboBox: the logo colours, each name beside a sample of its colour.
class CODColorComboBox : public CODComboBox {
 public:
  using CODComboBox::CODComboBox;

 protected:
  void DrawItem(Canvas& dc, const Rect& r, int index, bool selected, bool top_row) override;
};

// The key picker of the key-binding list: key names with type-ahead. It
// reports a key picked with the mouse or Enter (on_pick), a cleared cell
// (Delete or Backspace: on_clear) and closing without a choice (Escape, a
// click elsewhere or the focus leaving: on_close).
class CKeyPicker : public CODKeySearchComboBox {
 public:
  using CODKeySearchComboBox::CODKeySearchComboBox;
  // Selects without reporting it.
  void Preselect(int index);
  std::function<void(const std::string& key)> on_pick;
  std::function<void()> on_clear, on_close;

  bool OnKeyDown(int key, int mods) override;
  bool OnText(const std::string& text) override;
  void OnOutsideClick() override;
  void OnFocus(bool gained) override;
  void OnChildNotify(Control* child, int code) override;
  void ListClicked() override;

 private:
  bool quiet_ = false;
  bool clicked_ = false;
};

}  // namespace kv
