// CODListCtrl: the kit's multi-column list. A header row of column titles
// (click one to sort), rows drawn by the list or by its owner, a skinned
// scroll bar that shows when the rows do not fit, selection by mouse, wheel
// and keys, owner-supplied sorting with a remembered sort history.
//
// Building one:
//   list_ = Add<CODListCtrl>(kIdServers, Rect{20, 120, 600, 300});
//   list_->AddColumn("Name", 200);              // columns in order, width in pixels
//   list_->AddColumn("Map", 100);
//   int row = list_->AddRow(&server, {"My server", "outpost"});  // data is yours, not owned
//   list_->SetCellPicture(row, 0, LoadSkinBitmap("lock"));       // a picture before the text
//   list_->SetRowDimmed(row, true);                              // grey text (default drawing)
//
// Reading the selection: selected() (-1: none), RowData(i), Row(i)->cells;
// with set_multi_select(true) Ctrl+click and Shift+click select several rows
// (SelectedRows()).
//
// Notifications reach the dialog as OnNotify(id, code, list):
//   kNotifySelChange  a click, the wheel or a key moved the selection
//   kNotifyDoubleClick  a row was double-clicked (after selecting it): both
//                       presses on that row (the system counts a second
//                       press on the next row as a double click too)
//   kNotifyRightClick   the right button was pressed on a row (after selecting
//                       it; the cursor position is CDialog::CursorPos) or on
//                       empty space (selected() is then -1)
//   kNotifyHeaderClick  a column title was clicked: clicked_column() is its index
//
// Sorting: the owner compares rows (negative, 0, positive), usually by the
// sort history's first key:
//   list_->LoadSortHistory("Net Sort Order");     // saved again when the list goes
//   on header click: list_->MakeSortColumnPrimary(list_->clicked_column() + 1);
//                    list_->Sort(compare);
// A key is a 1-based column number, negative for descending.
//
// Owner drawing: derive and replace DrawRow; the row rectangle is in dc's
// coordinates (the list's own off-screen bitmap); CellRect gives a column's
// part of it and DrawCellText writes shortened text.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/skin.h"
#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODScrollBar;

struct ListColumn {
  std::string title;
  int width = 0;
  SkinBitmap picture;  // drawn in the header, before the title
};

// Row flags.
inline constexpr unsigned kRowSelected = 1;
inline constexpr unsigned kRowFocused = 2;
inline constexpr unsigned kRowDimmed = 4;

struct ListRow {
  unsigned flags = 0;
  void* data = nullptr;               // the owner's row data (not owned)
  std::vector<std::string> cells;     // text per column (default drawing)
  std::vector<SkinBitmap> pictures;   // picture per column, drawn before the text
};

class CODListCtrl : public Control {
 public:
  // Most sort keys the history keeps.
  static constexpr int kMaxSortKeys = 14;
  static constexpr int kHeaderHeight = 16;

  CODListCtrl(CDialog* parent, int id, const Rect& rect);
  ~CODListCtrl() override;

  // Columns.
  int AddColumn(std::string title, int width);
  int column_count() const { return int(columns_.size()); }
  const ListColumn& column(int index) const { return columns_.at(size_t(index)); }
  void SetColumnWidth(int index, int width);
  // A picture in the column's header (shrunk to the header's height).
  void SetColumnPicture(int index, SkinBitmap picture);
  // Takes every column away (the rows stay; their cells are read by position).
  void ClearColumns();

  // Rows. Adding selects the new row unless selection on add is suspended;
  // both return the new row's index.
  int AddRow(void* data = nullptr, std::vector<std::string> cells = {});
  int InsertRow(int index, void* data = nullptr, std::vector<std::string> cells = {});
  // Every row replaced by one per data pointer, none selected (as
  // RemoveAllRows and AddRow for each without selecting): the table keeps
  // its storage and the scroll bar is set once, not once a row.
  void SetRows(const std::vector<void*>& data);
  // The same, but a list filled again keeps the player's place: rows holding
  // data that was selected stay selected, and the row on top stays on top
  // (or the top index stays where it was when that row is gone).
  void SetRowsKeepingPlace(const std::vector<void*>& data);
  // The selection stays on the same row; removing the selected row leaves none.
  bool RemoveRow(int index);
  // Moves a row to another index with its flags; the selection and the
  // anchor stay on their rows.
  void MoveRow(int from, int to);
  // Puts the rows in a new order: row k is the one that was at from[k] (a
  // permutation of all rows, else nothing is done); flags, the selection
  // and the anchor stay with their rows.
  void ReorderRows(const std::vector<uint32_t>& from);
  void RemoveAllRows();
  int count() const { return int(rows_.size()); }
  // Nothing (nullptr, 0, "") outside 0..count-1.
  ListRow* Row(int index);
  const ListRow* Row(int index) const;
  void* RowData(int index) const;
  unsigned RowFlags(int index) const;
  // The index of the row holding data, or -1.
  int FindData(const void* data) const;
  void SetCellText(int row, int column, std::string text);
  const std::string& CellText(int row, int column) const;
  void SetCellPicture(int row, int column, SkinBitmap picture);
  void SetRowDimmed(int row, bool dimmed);
  void SuspendSelectOnAdd(bool suspend) { select_on_add_ = !suspend; }

  // Selection. Select(-1) clears it; notify sends kNotifySelChange when it changed.
  int selected() const { return selected_; }
  void Select(int index, bool notify = false);
  void set_multi_select(bool on) { multi_ = on; }
  bool multi_select() const { return multi_; }
  std::vector<int> SelectedRows() const;

  // Look.
  void SetRowHeight(int pixels);
  int row_height() const { return row_height_; }
  void ShowHeader(bool show);
  bool header_visible() const { return header_; }
  void EnableWheel(bool on) { wheel_ = on; }
  void SetColors(Color text, Color selected_text, Color selected_fill, Color background);
  void SetFont(int size, int weight = kWeightNormal);
  // Lists that are never sorted by their header show no sort arrow.
  void ShowSortMark(bool show) { sort_mark_ = show; Invalidate(); }
  const Font& font() const { return *font_; }

  // Scrolling.
  int first_visible() const { return first_; }
  // Whole rows that fit below the header.
  int visible_rows() const;
  bool scroll_bar_shown() const;
  void EnsureVisible(int index);
  // Scrolls so that row `index` is the first shown (as far as the rows allow).
  void SetTopRow(int index) { SetFirstVisible(index); }
  CODScrollBar* scroll_bar() const { return bar_; }

  // Sorting. compare(a, b) < 0 puts a first. Sorts the first `limit` rows
  // (all when -1 or more than count); equal rows keep their order.
  using Compare = std::function<int(const ListRow& a, const ListRow& b)>;
  void Sort(const Compare& compare, int limit = -1);
  // The settings value of that name in "Settings" (default "1;"); the list
  // writes it back under the same name when it is destroyed.
  void LoadSortHistory(std::string_view setting);
  void SaveSortHistory(std::string_view setting) const;
  const std::vector<int>& sort_history() const { return history_; }
  void SetSortHistory(std::vector<int> keys);
  // The first key (column 1 ascending when the history is empty).
  int sort_key() const { return history_.empty() ? 1 : history_.front(); }
  // Clicking a header: column (1-based) becomes the first key, ascending,
  // or flipped when it already was first; older keys of that column go.
  void MakeSortColumnPrimary(int column);
  // Index of the column picked by the last header click (-1: none).
  int clicked_column() const { return clicked_column_; }

  // Geometry in dialog client coordinates.
  Rect RowsArea() const;
  // The row under a point, or -1.
  int RowAt(int x, int y) const;
  // The header column under a point at least 5 pixels from both of its edges, or -1.
  int HeaderColumnAt(int x, int y) const;

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnMouseDown(int x, int y) override;
  void OnDoubleClick(int x, int y) override;
  void OnRightDown(int x, int y) override;
  void OnWheel(int delta) override;
  bool OnKeyDown(int key, int mods) override;
  void OnFocus(bool gained) override;
  void OnScroll(Control* bar, int code, int position) override;

 protected:
  // Draws one row into dc (the list's off-screen bitmap) at r.
  virtual void DrawRow(Canvas& dc, const Rect& r, int index, const ListRow& row);
  // A column's part of a row rectangle.
  Rect CellRect(const Rect& row_rect, int column) const;
  // Text 2 pixels in, vertically centred, shortened with "..." to fit.
  void DrawCellText(Canvas& dc, const Rect& cell, std::string_view text, Color color) const;
  Color text_color() const { return text_; }
  Color selected_text_color() const { return selected_text_; }
  Color selected_fill() const { return selected_fill_; }
  Color background() const { return background_; }
  // The press now under way hit the same row, with the same data, as the
  // one before it.
  bool PressedTwiceOnOneRow(int x, int y) const;

  void OnRectChanged() override;

 private:
  void PaintHeader(Canvas& dc, const Rect& area);
  // Draws a header picture at the left of box; the rest of box.
  Rect DrawHeaderPicture(Canvas& dc, const Canvas& picture, const Rect& box);
  void UpdateScrollBar();
  // No selection, the first row on top, the scroll bar at rest.
  void ForgetPlace();
  void SetFirstVisible(int first);
  void MoveSelection(int to);
  void SelectOnly(int index);
  // Room for `more` rows with two places to spare, doubling the table.
  void Grow(size_t more = 1);

  std::vector<ListColumn> columns_;
  std::vector<ListRow> rows_;
  int selected_ = -1;
  int anchor_ = -1;
  // The rows (and their data) of the last two presses.
  struct Press {
    int row = -1;
    void* data = nullptr;
  } press_, previous_press_;
  int first_ = 0;
  int row_height_ = 15;
  bool header_ = true;
  bool wheel_ = true;
  bool multi_ = false;
  bool sort_mark_ = true;
  bool select_on_add_ = true;
  Color text_ = Rgb(255, 127, 24), selected_text_ = Rgb(255, 200, 24), selected_fill_ = Rgb(80, 56, 24),
        background_ = Rgb(0, 0, 0);
  std::shared_ptr<Font> font_;
  std::shared_ptr<Font> small_font_;  // titles of narrow columns
  SkinBitmap up_, down_;
  std::vector<int> history_{1};
  std::string history_setting_;
  int clicked_column_ = -1;
  CODScrollBar* bar_ = nullptr;
  Canvas buffer_;
  Canvas header_picture_;
};

// Splits a stored sort history ("7;-6;") into at most 14 keys, dropping
// words that are not column numbers (an empty history sorts by column 1).
std::vector<int> ParseSortHistory(std::string_view text);
std::string FormatSortHistory(const std::vector<int>& keys);

}  // namespace kv
