// CODConfigList: the lists of the configuration dialogs (video modes, key
// bindings): rows of up to three columns, a selected row and, for lists
// with editable cells, a selected cell. Wheel and keys scroll it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

struct ConfigListCell {
  std::string text;
  Color color = Rgb(255, 255, 255);
};

class CODConfigList : public Control {
 public:
  CODConfigList(CDialog* parent, int id, const Rect& rect);

  // Column widths; the last one takes what is left.
  void SetColumns(std::vector<std::string> titles, std::vector<int> widths);
  void Clear();
  void AddRow(std::vector<ConfigListCell> cells, bool separator = false);
  void SetRow(int row, std::vector<ConfigListCell> cells);
  int rows() const { return int(rows_.size()); }
  // -1 when nothing is selected.
  int selected() const { return selected_; }
  void Select(int row);
  // Cell selection (columns from 1); 0 selects the row only.
  int selected_column() const { return column_; }
  void SelectColumn(int column) { column_ = column; Invalidate(); }
  void set_cell_selection(bool on) { cells_ = on; }
  void set_capture_mark(bool on) { capturing_ = on; Invalidate(); }

  // Called after the selection moves, on a double click / Enter, and on
  // Delete or Backspace. Unset calls are skipped.
  std::function<void()> on_select, on_activate, on_clear;

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnMouseDown(int x, int y) override;
  void OnWheel(int delta) override;
  bool OnKeyDown(int key, int mods) override;

 private:
  struct Row {
    std::vector<ConfigListCell> cells;
    bool separator = false;
  };
  int RowHeight() const { return 18; }
  int VisibleRows() const;
  void EnsureVisible();
  int ColumnAt(int x) const;

  std::vector<std::string> titles_;
  std::vector<int> widths_;
  std::vector<Row> rows_;
  int selected_ = -1, column_ = 0, top_ = 0;
  bool cells_ = false, capturing_ = false;
  double last_click_ = 0;
  int last_click_row_ = -1;
  std::shared_ptr<Font> font_, bold_;
};

}  // namespace kv
