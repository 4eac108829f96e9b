/*
 * Draws a scrolling table and turns clicks, wheel steps and keys into a selected row and, when
 * cell selection is on, a selected column. Clicks and the up, down and page keys end in Select,
 * which clamps the row, scrolls it into view and calls on_select; the wheel moves only the view.
 * Paint and OnMouseDown both work from top_, the header height and the column widths, so their
 * layout sums must agree.
 */
#include "config/config_list.h"

#include <algorithm>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/ui_hooks.h"

namespace kv {

CODConfigList::CODConfigList(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 12);
  bold_ = Font::Get("Arial", 12, kWeightBold);
}

void CODConfigList::SetColumns(std::vector<std::string> titles, std::vector<int> widths) {
  titles_ = std::move(titles);
  widths_ = std::move(widths);
  Invalidate();
}

void CODConfigList::Clear() {
  rows_.clear();
  selected_ = -1;
  top_ = 0;
  Invalidate();
}

void CODConfigList::AddRow(std::vector<ConfigListCell> cells, bool separator) {
  rows_.push_back({std::move(cells), separator});
  Invalidate();
}

void CODConfigList::SetRow(int row, std::vector<ConfigListCell> cells) {
  if (row < 0 || row >= rows()) return;
  rows_[size_t(row)].cells = std::move(cells);
  Invalidate();
}

int CODConfigList::VisibleRows() const {
  int header = titles_.empty() ? 0 : RowHeight();
  // The 4 covers a 2 pixel margin above and below. A list 200 high with titles shows (200 - 18 -
  // 4) / 18 = 9 rows; the minimum of 1 keeps the page keys moving in a very low one.
  return std::max(1, (rect().h - header - 4) / RowHeight());
}

void CODConfigList::EnsureVisible() {
  if (selected_ < 0) return;
  if (selected_ < top_) top_ = selected_;
  // With 9 visible rows and row 12 selected, top_ becomes 4, so rows 4 to 12 show.
  if (selected_ >= top_ + VisibleRows()) top_ = selected_ - VisibleRows() + 1;
}

void CODConfigList::Select(int row) {
  if (rows_.empty()) return;
  // Callers may pass a row outside the list: with nothing selected, the up key asks for -2 and
  // gets row 0.
  selected_ = std::clamp(row, 0, rows() - 1);
  EnsureVisible();
  Invalidate();
  if (on_select) on_select();
}

int CODConfigList::ColumnAt(int x) const {
  int left = rect().x + 2;
  for (size_t c = 0; c < widths_.size(); ++c) {
    if (x < left + widths_[c] || c + 1 == widths_.size()) return int(c);
    left += widths_[c];
  }
  return 0;
}

void CODConfigList::Paint(Canvas& dc) {
  const Rect& r = rect();
  dc.Fill(r, Rgb(20, 20, 20));
  dc.Frame(r, HasFocus() ? Rgb(255, 180, 24) : Rgb(110, 110, 110));
  int y = r.y + 2;
  auto column_rects = [&](int top) {
    std::vector<Rect> out;
    int left = r.x + 2;
    for (size_t c = 0; c < widths_.size(); ++c) {
      int w = c + 1 == widths_.size() ? r.right() - 2 - left : widths_[c];
      out.push_back({left, top, w, RowHeight()});
      left += w;
    }
    return out;
  };
  if (!titles_.empty()) {
    auto cols = column_rects(y);
    for (size_t c = 0; c < cols.size() && c < titles_.size(); ++c) {
      dc.Fill(cols[c], Rgb(60, 60, 60));
      dc.DrawText(*bold_, titles_[c], {cols[c].x + 4, cols[c].y, cols[c].w - 6, cols[c].h}, Rgb(255, 180, 24),
                  kTextVCenter | kTextEllipsis);
    }
    y += RowHeight();
  }
  for (int i = top_; i < rows() && i < top_ + VisibleRows(); ++i, y += RowHeight()) {
    const Row& row = rows_[size_t(i)];
    auto cols = column_rects(y);
    if (i == selected_) dc.Fill({r.x + 2, y, r.w - 4, RowHeight()}, Rgb(70, 52, 12));
    for (size_t c = 0; c < cols.size() && c < row.cells.size(); ++c) {
      // Column 0 is never marked as a cell, nor is a separator row.
      const bool cell = cells_ && i == selected_ && int(c) == column_ && c > 0 && !row.separator;
      if (cell) dc.Fill(cols[c], capturing_ ? Rgb(160, 40, 20) : Rgb(130, 95, 20));
      const Font& f = row.separator ? *bold_ : *font_;
      Color color = row.separator ? Rgb(255, 180, 24) : row.cells[c].color;
      std::string text = cell && capturing_ && row.cells[c].text.empty() ? std::string("...") : row.cells[c].text;
      dc.DrawText(f, text, {cols[c].x + 4, cols[c].y, cols[c].w - 6, cols[c].h}, color, kTextVCenter | kTextEllipsis);
    }
  }
}

void CODConfigList::OnMouseDown(int x, int y) {
  parent()->SetFocus(this);
  int header = titles_.empty() ? 0 : RowHeight();
  int row = top_ + (y - rect().y - 2 - header) / RowHeight();
  // The sign needs its own test because division rounds toward zero: a click 5 pixels above the
  // first row gives -5 / 18 = 0 and would pick the top row.
  if (y - rect().y - 2 - header < 0 || row >= rows()) return;
  const double now = MonotonicSeconds();
  // last_click_row_ starts at -1, so the first click never counts as a double one.
  const bool twice = row == last_click_row_ && now - last_click_ < 0.4;
  last_click_ = now;
  last_click_row_ = row;
  if (cells_) column_ = ColumnAt(x);
  Select(row);
  if (twice && on_activate) on_activate();
}

void CODConfigList::OnWheel(int delta) {
  // With 20 rows and 9 visible, top_ stays within 0 to 11; the selected row may leave the view
  // until the next Select.
  top_ = std::clamp(top_ - delta, 0, std::max(0, rows() - VisibleRows()));
  Invalidate();
}

bool CODConfigList::OnKeyDown(int key, int mods) {
  (void)mods;
  switch (key) {
    case kKeyUp: Select(selected_ - 1); return true;
    case kKeyDown: Select(selected_ + 1); return true;
    case kKeyPageUp: Select(selected_ - VisibleRows()); return true;
    case kKeyPageDown: Select(selected_ + VisibleRows()); return true;
    case kKeyLeft:
      if (cells_ && column_ > 1) SelectColumn(column_ - 1);
      return cells_;
    case kKeyRight:
      if (cells_ && column_ < int(widths_.size()) - 1) SelectColumn(column_ + 1);
      return cells_;
    case kKeyEnter:
      if (on_activate) on_activate();
      // Without a handler the key is reported as not handled.
      return on_activate != nullptr;
    case kKeyDelete:
    case kKeyBackspace:
      if (on_clear) on_clear();
      return on_clear != nullptr;
    default: return false;
  }
}

}  // namespace kv
