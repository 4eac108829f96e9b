/*
 * Holds a table of rows with columns, a header and a scroll bar, and handles selecting,
 * reordering, sorting and painting them. The selection lives in two places that must agree: flags
 * inside each row, which travel with it, and the indexes selected_ and anchor_, which every
 * insert, removal or move has to correct. The top row is first_; changes to the row count or the
 * height pass through UpdateScrollBar, which clamps it and passes it on to the bar. The sort
 * history only records keys and drives the header arrow, while Sort orders rows by the comparison
 * the caller gives it. Methods called by the owner mostly change the selection silently; mouse,
 * wheel and keys report it through Notify.
 */
#include "ui/list_ctrl.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "content/text_table.h"
#include "platform/settings_store.h"
#include "ui/dialog.h"
#include "ui/scroll_bar.h"

namespace kv {
namespace {

constexpr int kBarWidth = 16;
constexpr int kFirstCapacity = 4096;
constexpr Color kTitleColor = Rgb(255, 255, 255);
constexpr Color kSortTitleColor = Rgb(255, 255, 200);
constexpr int kNarrowColumn = 24;

const std::string kEmpty;

// The shift pushes the lowest bit of one channel into the top of the next, and the mask removes
// it: 0x0101FF becomes 0x0080FF, then 0x00007F.
Color Halved(Color c) { return (c >> 1) & 0x7F7F7F; }

}  // namespace

CODListCtrl::CODListCtrl(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 11);
  up_ = LoadSkinBitmap("up", kSkinIconBound);
  down_ = LoadSkinBitmap("down", kSkinIconBound);
  rows_.reserve(kFirstCapacity);
  // The bar has to exist before OnRectChanged and RemoveAllRows, which both use it.
  bar_ = AddChild<CODScrollBar>(0, Rect{}, row_height_);
  bar_->Show(false);
  OnRectChanged();
  RemoveAllRows();
}

CODListCtrl::~CODListCtrl() {
  // The name is set by LoadSortHistory, so a list that never loaded a history writes none.
  if (!history_setting_.empty()) SaveSortHistory(history_setting_);
}

int CODListCtrl::AddColumn(std::string title, int width) {
  columns_.push_back({std::move(title), std::max(0, width), nullptr});
  Invalidate();
  return int(columns_.size()) - 1;
}

void CODListCtrl::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= column_count()) return;
  columns_[size_t(index)].width = std::max(0, width);
  Invalidate();
}

void CODListCtrl::SetColumnPicture(int index, SkinBitmap picture) {
  if (index < 0 || index >= column_count()) return;
  columns_[size_t(index)].picture = std::move(picture);
  Invalidate();
}

void CODListCtrl::Grow(size_t more) {
  // The table doubles when fewer than two places are left.
  if (more == 0 || rows_.capacity() - rows_.size() >= more + 1) return;
  // Starting from an empty table with capacity 4096, a request for 10000 rows tries 8192, finds it
  // too small and reserves 16384.
  size_t want = std::max<size_t>(kFirstCapacity, rows_.capacity() * 2);
  while (want - rows_.size() < more + 1) want *= 2;
  try {
    rows_.reserve(want);
  } catch (const std::bad_alloc&) {
    FatalError(FormatChecked("Out of memory growing list control to %i items\n", {static_cast<long long>(want)}));
  }
}

void CODListCtrl::ClearColumns() {
  columns_.clear();
  // The old number would point at a column that no longer exists. Rows keep their cells, which
  // show again under new columns.
  clicked_column_ = -1;
  Invalidate();
}

int CODListCtrl::InsertRow(int index, void* data, std::vector<std::string> cells) {
  Grow();
  index = std::clamp(index, 0, count());
  ListRow row;
  row.data = data;
  row.cells = std::move(cells);
  rows_.insert(rows_.begin() + index, std::move(row));
  // The row that was at index is now one further down, so with row 3 selected an insert at 3 makes
  // it 4. An index of -1 stays, as index is never negative here.
  if (selected_ >= index) ++selected_;
  if (anchor_ >= index) ++anchor_;
  if (select_on_add_) SelectOnly(index);
  UpdateScrollBar();
  // Comes after UpdateScrollBar so that the bar's range already counts the new row when its
  // position is set.
  if (select_on_add_) EnsureVisible(index);
  Invalidate();
  return index;
}

// from[k] is the old index of the row that ends up at k: with {2, 0, 1}, a selected row 0 becomes
// row 1. The list must name each row exactly once, otherwise nothing changes; this is checked
// before the first move because a repeated index would take a row that has already been emptied.
void CODListCtrl::ReorderRows(const std::vector<uint32_t>& from) {
  if (from.size() != rows_.size()) return;
  std::vector<char> seen(from.size());
  for (uint32_t i : from) {
    if (i >= from.size() || seen[i]) return;
    seen[i] = 1;
  }
  std::vector<ListRow> rows;
  // Takes over the old capacity, so the swap does not lose the room Grow has reserved.
  rows.reserve(rows_.capacity());
  int selected = -1, anchor = -1;
  for (size_t k = 0; k < from.size(); ++k) {
    if (int(from[k]) == selected_) selected = int(k);
    if (int(from[k]) == anchor_) anchor = int(k);
    rows.push_back(std::move(rows_[from[k]]));
  }
  rows_.swap(rows);
  selected_ = selected;
  anchor_ = anchor;
  Invalidate();
}

void CODListCtrl::SetRows(const std::vector<void*>& data) {
  // The rows' places are written over, not freed and made again.
  if (rows_.size() > data.size()) rows_.resize(data.size());
  const size_t kept = rows_.size();
  for (size_t i = 0; i < kept; ++i) {
    ListRow& r = rows_[i];
    r.flags = 0;
    r.data = data[i];
    r.cells.clear();
    r.pictures.clear();
  }
  Grow(data.size() - kept);
  for (size_t i = kept; i < data.size(); ++i) rows_.push_back(ListRow{0, data[i], {}, {}});
  // ForgetPlace resets and hides the bar, so UpdateScrollBar must follow it to set the range and
  // visibility for the new count.
  ForgetPlace();
  UpdateScrollBar();
  Invalidate();
}

// Rows are matched by their data pointer, and everything needed is collected before SetRows wipes
// flags and indexes. The current row stays current if its record is still selected and present;
// otherwise the first surviving selected row takes over. The view follows the record at its top:
// if that moves from row 20 to 22, so does first_. When it is gone, the old row number is used,
// clamped to the new count. Changes to the selection are not reported.
void CODListCtrl::SetRowsKeepingPlace(const std::vector<void*>& data) {
  // Compared as addresses only: a record gone meanwhile is never read.
  std::unordered_set<const void*> chosen;
  for (const ListRow& r : rows_)
    if (r.flags & kRowSelected) chosen.insert(r.data);
  const void* focus = RowData(selected_);
  const void* anchor = RowData(anchor_);
  const void* top = RowData(first_);
  const int old_first = first_;
  SetRows(data);
  int top_row = -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const void* d = rows_[i].data;
    if (!chosen.empty() && chosen.count(d)) {
      rows_[i].flags |= kRowSelected;
      if (selected_ < 0 || d == focus) selected_ = int(i);
    }
    if (d == anchor && anchor) anchor_ = int(i);
    if (d == top && top && top_row < 0) top_row = int(i);
  }
  SetFirstVisible(top_row >= 0 ? top_row : old_first);
  Invalidate();
}

int CODListCtrl::AddRow(void* data, std::vector<std::string> cells) { return InsertRow(count(), data, std::move(cells)); }

bool CODListCtrl::RemoveRow(int index) {
  if (index < 0 || index >= count()) return false;
  rows_.erase(rows_.begin() + index);
  // Removing the current row leaves no current row instead of passing it to a neighbour, and
  // nothing is reported.
  if (selected_ == index) selected_ = -1;
  else if (selected_ > index) --selected_;
  if (anchor_ == index) anchor_ = -1;
  else if (anchor_ > index) --anchor_;
  UpdateScrollBar();
  SetFirstVisible(first_);
  Invalidate();
  return true;
}

// Moves one row so that it ends at index to, shifting those between by one. Moving 1 to 3 turns A
// B C D into A C D B. Invalid or equal indexes do nothing.
void CODListCtrl::MoveRow(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count() || from == to) return;
  auto at = [&](int i) { return rows_.begin() + i; };
  // One move per row passed over (a rotation swaps).
  ListRow moving = std::move(rows_[size_t(from)]);
  if (from < to) std::move(at(from + 1), at(to + 1), at(from));
  else std::move_backward(at(to), at(from), at(from + 1));
  rows_[size_t(to)] = std::move(moving);
  // Applies the same shift to an index: in a move from 1 to 3, index 1 becomes 3, while 2 and 3
  // become 1 and 2. An index of -1 matches no case and stays.
  auto follow = [&](int& i) {
    if (i == from) i = to;
    else if (from < to && i > from && i <= to) --i;
    else if (to < from && i >= to && i < from) ++i;
  };
  follow(selected_);
  follow(anchor_);
  Invalidate();
}

// Resets the indexes and the bar but not the flags in the rows, so callers have to clear those or
// the rows themselves.
void CODListCtrl::ForgetPlace() {
  selected_ = anchor_ = -1;
  first_ = 0;
  bar_->SetRange(0, 100);
  bar_->SetPos(0);
  bar_->Show(false);
}

void CODListCtrl::RemoveAllRows() {
  rows_.clear();
  ForgetPlace();
  Invalidate();
}

// The pointer goes into the vector, so it must not be kept across adding, removing or reordering
// rows.
ListRow* CODListCtrl::Row(int index) { return index >= 0 && index < count() ? &rows_[size_t(index)] : nullptr; }
const ListRow* CODListCtrl::Row(int index) const {
  return index >= 0 && index < count() ? &rows_[size_t(index)] : nullptr;
}
void* CODListCtrl::RowData(int index) const {
  const ListRow* r = Row(index);
  return r ? r->data : nullptr;
}
unsigned CODListCtrl::RowFlags(int index) const {
  const ListRow* r = Row(index);
  return r ? r->flags : 0;
}

int CODListCtrl::FindData(const void* data) const {
  for (int i = 0; i < count(); ++i)
    if (rows_[size_t(i)].data == data) return i;
  return -1;
}

void CODListCtrl::SetCellText(int row, int column, std::string text) {
  ListRow* r = Row(row);
  if (!r || column < 0) return;
  // Cells are made on demand; columns skipped over get empty texts. The column need not have been
  // added yet, as DrawRow only looks at columns that exist.
  if (r->cells.size() <= size_t(column)) r->cells.resize(size_t(column) + 1);
  r->cells[size_t(column)] = std::move(text);
  Invalidate();
}

const std::string& CODListCtrl::CellText(int row, int column) const {
  const ListRow* r = Row(row);
  if (!r || column < 0 || size_t(column) >= r->cells.size()) return kEmpty;
  return r->cells[size_t(column)];
}

void CODListCtrl::SetCellPicture(int row, int column, SkinBitmap picture) {
  ListRow* r = Row(row);
  if (!r || column < 0) return;
  if (r->pictures.size() <= size_t(column)) r->pictures.resize(size_t(column) + 1);
  r->pictures[size_t(column)] = std::move(picture);
  Invalidate();
}

void CODListCtrl::SetRowDimmed(int row, bool dimmed) {
  ListRow* r = Row(row);
  if (!r) return;
  r->flags = dimmed ? (r->flags | kRowDimmed) : (r->flags & ~kRowDimmed);
  Invalidate();
}

// Brings flags, selected_ and anchor_ into agreement on a single row without reporting it. An
// index outside the table clears the selection.
void CODListCtrl::SelectOnly(int index) {
  for (ListRow& r : rows_) r.flags &= ~(kRowSelected | kRowFocused);
  selected_ = index >= 0 && index < count() ? index : -1;
  anchor_ = selected_;
  if (selected_ >= 0) rows_[size_t(selected_)].flags |= kRowSelected | kRowFocused;
  Invalidate();
}

void CODListCtrl::Select(int index, bool notify) {
  if (index < -1 || index >= count()) return;
  // Has to be worked out before SelectOnly drops the other rows. If rows 2 and 5 are selected and
  // 5 is current, Select(5) still counts as a change, because 2 rows exceed the 1 that remains.
  bool changed = index != selected_ || SelectedRows().size() > (index >= 0 ? 1u : 0u);
  SelectOnly(index);
  if (index >= 0) EnsureVisible(index);
  if (notify && changed) Notify(kNotifySelChange);
}

std::vector<int> CODListCtrl::SelectedRows() const {
  std::vector<int> out;
  for (int i = 0; i < count(); ++i)
    if (rows_[size_t(i)].flags & kRowSelected) out.push_back(i);
  return out;
}

void CODListCtrl::SetRowHeight(int pixels) {
  // At least 1, since visible_rows() and RowAt divide by it.
  row_height_ = std::max(1, pixels);
  bar_->SetLineHeight(row_height_);
  UpdateScrollBar();
  Invalidate();
}

void CODListCtrl::ShowHeader(bool show) {
  header_ = show;
  OnRectChanged();
  Invalidate();
}

void CODListCtrl::SetColors(Color text, Color selected_text, Color selected_fill, Color background) {
  text_ = text;
  selected_text_ = selected_text;
  selected_fill_ = selected_fill;
  background_ = background;
  Invalidate();
}

void CODListCtrl::SetFont(int size, int weight) {
  font_ = Font::Get("Arial", size, weight);
  Invalidate();
}

Rect CODListCtrl::RowsArea() const {
  const Rect& r = rect();
  int top = header_ ? kHeaderHeight : 0;
  return {r.x, r.y + top, r.w - (scroll_bar_shown() ? kBarWidth : 0), std::max(0, r.h - top)};
}

// Counts whole rows only: 100 pixels without a header at 15 a row give 6, though Paint also draws
// the part of a seventh. The minimum of 1 keeps the page keys moving in a very low control.
int CODListCtrl::visible_rows() const {
  int top = header_ ? kHeaderHeight : 0;
  return std::max(1, (rect().h - top) / row_height_);
}

bool CODListCtrl::scroll_bar_shown() const { return count() > visible_rows(); }

void CODListCtrl::OnRectChanged() {
  const Rect& r = rect();
  int top = header_ ? kHeaderHeight : 0;
  bar_->SetRect({r.right() - kBarWidth, r.y + top, kBarWidth, std::max(0, r.h - top)});
  UpdateScrollBar();
}

void CODListCtrl::UpdateScrollBar() {
  bool show = scroll_bar_shown();
  if (show) {
    bar_->SetRange(0, count());
  }
  bar_->Show(show);
  // Comes after Show, because SetFirstVisible passes the position to the bar only while it is
  // visible. It also pulls first_ back when rows were removed.
  SetFirstVisible(first_);
}

void CODListCtrl::SetFirstVisible(int first) {
  int last_first = std::max(0, count() - visible_rows());
  first_ = std::clamp(first, 0, last_first);
  // At the end the thumb sits at the bottom of the track.
  if (bar_->visible()) bar_->SetPos(first_ > 0 && first_ == last_first ? count() : first_);
  Invalidate();
}

void CODListCtrl::EnsureVisible(int index) {
  if (index < 0 || index >= count()) return;
  int v = visible_rows();
  // Scrolls by the least that shows the row: with first_ 0 and 6 visible rows, row 9 makes the
  // view start at 4 and end with row 9.
  if (index < first_) SetFirstVisible(index);
  else if (index >= first_ + v) SetFirstVisible(index - v + 1);
}

void CODListCtrl::OnScroll(Control*, int, int position) {
  // The bar can report positions up to count(), so they are clamped to the last full page. Its own
  // position is not written back, which leaves the thumb where the bar put it.
  first_ = std::clamp(position, 0, std::max(0, count() - visible_rows()));
  Invalidate();
}

int CODListCtrl::RowAt(int x, int y) const {
  Rect area = RowsArea();
  if (!area.Contains(x, y)) return -1;
  int i = first_ + (y - area.y) / row_height_;
  return i < count() ? i : -1;
}

int CODListCtrl::HeaderColumnAt(int x, int y) const {
  const Rect& r = rect();
  if (!header_ || y < r.y || y >= r.y + kHeaderHeight || x < r.x || x >= r.right()) return -1;
  int left = r.x;
  for (int i = 0; i < column_count(); ++i) {
    int right = left + columns_[size_t(i)].width;
    // The 5 pixels next to each column border belong to no column: one from 0 to 60 answers to 5
    // through 55, and one narrower than 10 cannot be hit.
    if (x >= left + 5 && x <= right - 5) return i;
    left = right;
  }
  return -1;
}

// Sorts the first limit rows and leaves the rest in place; a negative or too large limit means
// all. compare returns less than 0 when its first row belongs before the second, and must be a
// consistent ordering for std::stable_sort. Rows that compare equal keep their order.
void CODListCtrl::Sort(const Compare& compare, int limit) {
  if (!compare) return;
  int n = limit < 0 || limit > count() ? count() : limit;
  // The selection follows its row: the flags move with the rows.
  std::stable_sort(rows_.begin(), rows_.begin() + n,
                   [&](const ListRow& a, const ListRow& b) { return compare(a, b) < 0; });
  selected_ = -1;
  for (int i = 0; i < count(); ++i)
    if (rows_[size_t(i)].flags & kRowFocused) selected_ = i;
  // Rows may be selected with none marked as focused, for instance after SetRowsKeepingPlace,
  // which restores only kRowSelected. The first selected row then becomes current.
  if (selected_ < 0)
    for (int i = 0; i < count(); ++i)
      if (rows_[size_t(i)].flags & kRowSelected) {
        selected_ = i;
        break;
      }
  anchor_ = selected_;
  Invalidate();
}

void CODListCtrl::LoadSortHistory(std::string_view setting) {
  // Remembering the name is what makes the destructor save the history. The rows are not sorted
  // here.
  history_setting_ = std::string(setting);
  history_ = ParseSortHistory(ReadSettingText("Settings", setting, "1;"));
  Invalidate();
}

void CODListCtrl::SaveSortHistory(std::string_view setting) const {
  WriteSettingText("Settings", setting, FormatSortHistory(history_));
}

void CODListCtrl::SetSortHistory(std::vector<int> keys) {
  if (keys.size() > size_t(kMaxSortKeys)) keys.resize(size_t(kMaxSortKeys));
  // A key is a column number counted from 1 whose sign gives the direction, so 0 names no column.
  std::erase(keys, 0);
  history_ = std::move(keys);
  Invalidate();
}

// Puts a column, counted from 1, at the front of the history. If sort_key() already names it, the
// direction flips; otherwise it starts positive, whatever an older entry said. From {2, -3},
// column 3 gives {3, 2}, and column 3 again gives {-3, 2}.
void CODListCtrl::MakeSortColumnPrimary(int column) {
  if (column == 0) return;
  column = std::abs(column);
  int first = sort_key();
  int key = std::abs(first) == column ? -first : column;
  std::erase_if(history_, [&](int k) { return std::abs(k) == column; });
  history_.insert(history_.begin(), key);
  if (history_.size() > size_t(kMaxSortKeys)) history_.resize(size_t(kMaxSortKeys));
  Invalidate();
}

void CODListCtrl::MoveSelection(int to) {
  if (count() == 0) return;
  // Callers may overshoot: Page Up from row 2 with 6 visible rows asks for -4 and gets 0. On the
  // end row nothing is reported, but a multiple selection still shrinks to that row.
  to = std::clamp(to, 0, count() - 1);
  bool changed = to != selected_;
  SelectOnly(to);
  EnsureVisible(to);
  if (changed) Notify(kNotifySelChange);
}

void CODListCtrl::OnMouseDown(int x, int y) {
  // The press is recorded before any Notify, since a handler may change the rows and
  // PressedTwiceOnOneRow needs what was there when the button went down. A press outside the rows
  // records an empty one, which breaks a pair.
  previous_press_ = press_;
  press_ = Press{};
  if (int at = RowAt(x, y); at >= 0) press_ = Press{at, rows_[size_t(at)].data};
  int col = HeaderColumnAt(x, y);
  if (col >= 0) {
    clicked_column_ = col;
    Notify(kNotifyHeaderClick);
    return;
  }
  int row = RowAt(x, y);
  if (row < 0) return;
  int mods = parent() ? parent()->event_mods() : 0;
  // Shift selects the range from the anchor to the clicked row and drops all others. The anchor
  // stays, so with anchor 2 a click on 5 selects 2 to 5, and a following one on 1 selects 1 to 2.
  if (multi_ && (mods & kModShift) && anchor_ >= 0) {
    int anchor = anchor_;
    for (int i = 0; i < count(); ++i) {
      bool in = i >= std::min(anchor, row) && i <= std::max(anchor, row);
      rows_[size_t(i)].flags = in ? (rows_[size_t(i)].flags | kRowSelected) : (rows_[size_t(i)].flags & ~kRowSelected);
      rows_[size_t(i)].flags &= ~kRowFocused;
    }
    rows_[size_t(row)].flags |= kRowFocused;
    selected_ = row;
    anchor_ = anchor;
    Invalidate();
    Notify(kNotifySelChange);
    return;
  }
  if (mods & kModCtrl) {
    ListRow& r = rows_[size_t(row)];
    if (multi_) {
      // Ctrl+click adds the row to the selection or takes it out.
      for (ListRow& o : rows_) o.flags &= ~kRowFocused;
      r.flags ^= kRowSelected;
      if (r.flags & kRowSelected) {
        r.flags |= kRowFocused;
        selected_ = row;
      } else if (selected_ == row) {
        // When the current row is taken out, the last of the remaining selected rows becomes
        // current, or none if it was the only one.
        std::vector<int> rest = SelectedRows();
        selected_ = rest.empty() ? -1 : rest.back();
        if (selected_ >= 0) rows_[size_t(selected_)].flags |= kRowFocused;
      }
      anchor_ = row;
      Invalidate();
      Notify(kNotifySelChange);
      return;
    }
    // In a single-selection list, Ctrl+click on the selected row clears it; on another row it acts
    // as a plain click.
    if (row == selected_) {
      SelectOnly(-1);
      Notify(kNotifySelChange);
      return;
    }
  }
  // A click on the only selected row is not reported, but one that reduces several to the current
  // row is.
  bool changed = row != selected_ || SelectedRows().size() > 1;
  SelectOnly(row);
  if (changed) Notify(kNotifySelChange);
}

// Both presses must have hit the same row number holding the same data. If the first press made
// the owner refill or sort the list, another record may now be in that place, and the pair does
// not count.
bool CODListCtrl::PressedTwiceOnOneRow(int x, int y) const {
  const int row = RowAt(x, y);
  return row >= 0 && press_.row == row && previous_press_.row == row && previous_press_.data == press_.data;
}

void CODListCtrl::OnDoubleClick(int x, int y) {
  if (PressedTwiceOnOneRow(x, y)) Notify(kNotifyDoubleClick);
}

void CODListCtrl::OnRightDown(int x, int y) {
  // The second test also covers the header's column borders and empty end, where HeaderColumnAt
  // returns -1.
  if (HeaderColumnAt(x, y) >= 0 || (header_ && y < rect().y + kHeaderHeight)) return;
  int row = RowAt(x, y);
  // A right click on a selected row keeps a multiple selection whole. Otherwise the selection
  // changes first, so a kNotifyRightClick handler already finds the clicked row selected.
  if (row >= 0 && !(rows_[size_t(row)].flags & kRowSelected)) {
    SelectOnly(row);
    Notify(kNotifySelChange);
  } else if (row < 0 && selected_ >= 0 && !multi_) {
    SelectOnly(-1);
    Notify(kNotifySelChange);
  }
  Notify(kNotifyRightClick);
}

void CODListCtrl::OnWheel(int delta) {
  if (!wheel_ || delta == 0 || count() == 0) return;
  if (selected_ < 0) MoveSelection(delta > 0 ? 0 : 0);
  else MoveSelection(selected_ + (delta > 0 ? -1 : 1));
}

bool CODListCtrl::OnKeyDown(int key, int) {
  int v = visible_rows();
  // Without a current row, the arrow and page keys start at row 0. On an empty list the keys count
  // as handled although MoveSelection does nothing.
  int from = selected_;
  switch (key) {
    case kKeyUp: MoveSelection(from < 0 ? 0 : from - 1); return true;
    case kKeyDown: MoveSelection(from < 0 ? 0 : from + 1); return true;
    case kKeyPageUp: MoveSelection(from < 0 ? 0 : from - v); return true;
    case kKeyPageDown: MoveSelection(from < 0 ? 0 : from + v); return true;
    case kKeyHome: MoveSelection(0); return true;
    case kKeyEnd: MoveSelection(count() - 1); return true;
    case kKeyTab:
      if (parent()) parent()->FocusNext();
      return true;
    default: return false;
  }
}

void CODListCtrl::OnFocus(bool) { Invalidate(); }

Rect CODListCtrl::CellRect(const Rect& row_rect, int column) const {
  int left = row_rect.x;
  for (int i = 0; i < column && i < column_count(); ++i) left += columns_[size_t(i)].width;
  int w = column >= 0 && column < column_count() ? columns_[size_t(column)].width : 0;
  // Clipped to the row: with widths 60 and 40 in a row 80 wide, the second cell is 20 wide.
  // Columns wholly past the edge come out empty, and DrawRow skips them.
  return Rect{left, row_rect.y, w, row_rect.h}.Intersect(row_rect);
}

void CODListCtrl::DrawCellText(Canvas& dc, const Rect& cell, std::string_view text, Color color) const {
  Rect r = cell.Inset(2, 0, 0, 0);
  if (r.empty()) return;
  dc.DrawText(*font_, text, r, color, kTextVCenter | kTextEllipsis);
}

void CODListCtrl::DrawRow(Canvas& dc, const Rect& r, int, const ListRow& row) {
  bool selected = row.flags & kRowSelected;
  if (selected) dc.Fill(r, selected_fill_);
  Color c = selected ? selected_text_ : text_;
  if (row.flags & kRowDimmed) c = Halved(c);
  for (int col = 0; col < column_count(); ++col) {
    Rect cell = CellRect(r, col);
    if (cell.empty()) continue;
    if (size_t(col) < row.pictures.size() && row.pictures[size_t(col)]) {
      const Canvas& pic = *row.pictures[size_t(col)];
      Rect box = cell.Inset(2, 0, 0, 0);
      // Centres the picture vertically and clips it to the cell. A picture 21 high in a 15-pixel
      // row starts 3 above it, so shown begins at the row's top and the source rectangle below
      // skips the first 3 lines.
      Rect shown = Rect{box.x, box.y + (box.h - pic.height()) / 2, pic.width(), pic.height()}.Intersect(box);
      dc.Draw(pic, {shown.x - box.x, shown.y - (box.y + (box.h - pic.height()) / 2), shown.w, shown.h}, shown.x,
              shown.y);
      cell = cell.Inset(pic.width() + 2, 0, 0, 0);
    }
    if (size_t(col) < row.cells.size()) DrawCellText(dc, cell, row.cells[size_t(col)], c);
  }
  if (row.flags & kRowFocused) dc.Frame(r, HasFocus() ? Halved(selected_text_) : Halved(selected_fill_));
}

void CODListCtrl::PaintHeader(Canvas& dc, const Rect& area) {
  int wx = parent() ? parent()->rect().x : 0, wy = parent() ? parent()->rect().y : 0;
  // area is in buffer coordinates; the control's and the dialog's origins are added to the
  // background's source position only, while drawing stays at area.
  DrawBackground(dc, area.Offset(rect().x + wx, rect().y + wy), area.x, area.y);
  int key = sort_key();
  // Key -3 gives column index 2 with the down arrow; key 0 gives -1, which matches no column.
  int sort_col = std::abs(key) - 1;
  int left = area.x;
  for (int i = 0; i < column_count(); ++i) {
    const ListColumn& c = columns_[size_t(i)];
    Rect cell{left, area.y, c.width, area.h};
    left += c.width;
    cell = cell.Intersect(area);
    if (cell.empty()) continue;
    Color color = kTitleColor;
    Rect text = cell.Inset(2, 0, 0, 0);
    // A column too narrow for the arrow before its title keeps it at its
    // right edge, beside a picture or a short title.
    const bool narrow = c.width < kNarrowColumn;
    if (sort_mark_ && i == sort_col) {
      color = kSortTitleColor;
      const SkinBitmap& arrow = key > 0 ? up_ : down_;
      int y = cell.y + (cell.h - 8) / 2 + (key > 0 ? 0 : 4) - 2;
      // In a wide column the arrow covers x + 2 to x + 10 and the title starts at x + 11. In a
      // narrow one it has only the last 6 pixels, and the min below cuts it to that width.
      const int x = narrow ? cell.right() - 6 : cell.x + 2;
      if (arrow)
        dc.Draw(*arrow, {0, 0, std::min(8, cell.right() - x), 8}, x, y, narrow ? BlendMode::kLighten : BlendMode::kCopy);
      text = narrow ? cell.Inset(1, 0, 3, 0) : text.Inset(9, 0, 0, 0);
    } else if (narrow) {
      text = cell.Inset(1, 0, 3, 0);
    }
    if (c.picture && !text.empty()) text = DrawHeaderPicture(dc, *c.picture, text);
    if (text.empty() || c.title.empty()) continue;
    // The small font is fetched only when a narrow column with a title is first painted.
    if (narrow && !small_font_) small_font_ = Font::Get("Arial", 9);
    dc.DrawText(narrow ? *small_font_ : *font_, c.title, text, color, kTextVCenter | kTextEllipsis);
  }
}

// Draws the picture at the left of box and returns what is left for the title, or the whole box if
// nothing could be drawn. In a box 20 high, a 64 x 32 picture gets side 16 and width 64 * 16 / 32
// = 32, and the title starts 34 pixels in. Pictures are never enlarged, as side is at most their
// own height.
Rect CODListCtrl::DrawHeaderPicture(Canvas& dc, const Canvas& picture, const Rect& box) {
  const int side = std::min({box.h - 4, picture.width(), picture.height()});
  if (side <= 0 || picture.width() <= 0) return box;
  const int w = std::max(1, picture.width() * side / std::max(1, picture.height()));
  // Shrunk on a black canvas and drawn brighter-wins, so the picture's black
  // ground leaves the header's own background showing.
  header_picture_.EnsureSize(w, side);
  if (!header_picture_.valid()) return box;
  // The canvas is shared by all header pictures, so its used part is cleared before each one.
  header_picture_.Fill({0, 0, w, side}, Rgb(0, 0, 0));
  if (w == picture.width() && side == picture.height())
    header_picture_.Draw(picture, {0, 0, w, side}, 0, 0);
  else
    header_picture_.StretchSmooth(picture, {0, 0, w, side});
  const int y = box.y + (box.h - side) / 2;
  dc.Draw(header_picture_, {0, 0, std::min(w, box.w), side}, box.x, y, BlendMode::kLighten);
  return box.Inset(std::min(box.w, w + 2), 0, 0, 0);
}

void CODListCtrl::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  buffer_.EnsureSize(r.w, r.h);
  if (!buffer_.valid()) return;
  Rect local{0, 0, r.w, r.h};
  buffer_.Fill(local, background_);
  int top = header_ ? kHeaderHeight : 0;
  if (header_) PaintHeader(buffer_, {0, 0, r.w, std::min(top, r.h)});
  // RowsArea is in dialog coordinates, while buffer_ starts at the control's own corner.
  Rect area = RowsArea().Offset(-r.x, -r.y);
  // Runs until the area is filled, so a last row that fits only in part is drawn too and cut off
  // by the buffer's edge.
  for (int i = first_, y = area.y; i < count() && y < area.bottom(); ++i, y += row_height_) {
    Rect row{area.x, y, area.w, row_height_};
    DrawRow(buffer_, row, i, rows_[size_t(i)]);
  }
  dc.Draw(buffer_, local, r.x, r.y);
}

}  // namespace kv
