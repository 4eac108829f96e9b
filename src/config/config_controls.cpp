/*
 * Extends the kit's list and combo controls with key cells, stored mode numbers, custom-drawn
 * entries and a picker that tells browsing from choosing. The binding list keeps a table of key
 * cells in step with the base class's rows, so one row number indexes both, and a single chosen
 * column completes the position. Input handlers settle the selection first and then call the
 * owner's callbacks, which carry no row or column and leave the owner to read them back. The
 * picker filters its base class's selection messages with two flags, so that moving through the
 * names reports nothing.
 */
#include "config/config_controls.h"

#include <algorithm>

#include "config/profile.h"
#include "platform/text_util.h"
#include "ui/dialog.h"
#include "ui/list_box.h"

namespace kv {

namespace {

constexpr int kBarWidth = 16;
constexpr int kActionWidth = 170;
constexpr Color kLabelColor = Rgb(210, 210, 210);
constexpr Color kSeparatorBand = Rgb(48, 48, 48);
constexpr Color kSeparatorText = Rgb(255, 180, 24);
constexpr Color kCellFill = Rgb(140, 96, 20);
constexpr Color kCaptureFill = Rgb(150, 36, 16);

// Handed out by reference when a row, column or entry is out of range, so they need static
// lifetime.
const CODKeyBindingCtrl::Cell kNoCell;
const std::string kNoName;

}  // namespace

// --- key-binding list --------------------------------------------------------------

CODKeyBindingCtrl::CODKeyBindingCtrl(CDialog* parent, int id, const Rect& rect, const std::string& action,
                                     const std::string& key, const std::string& alternate)
    : CODListCtrl(parent, id, rect) {
  // The width left after the scroll bar and the action column is halved, and an odd pixel goes to
  // the alternate column: 501 wide leaves 315, split into 157 and 158. A control narrower than 186
  // gets two columns of width 0 instead of negative ones.
  const int rest = std::max(0, rect.w - kBarWidth - kActionWidth);
  AddColumn(action, kActionWidth);
  AddColumn(key, rest / 2);
  AddColumn(alternate, rest - rest / 2);
  SetRowHeight(17);
  SetFont(12);
  // The rows keep the order of the action list.
  ShowSortMark(false);
  SetColors(kLabelColor, Rgb(255, 255, 255), Rgb(80, 56, 24), Rgb(0, 0, 0));
  bold_ = Font::Get("Arial", 12, kWeightBold);
}

// Rows and bindings share their numbering, so they must be emptied together; otherwise new rows
// would be drawn with the colours and separator flags of old bindings.
void CODKeyBindingCtrl::ClearBindings() {
  RemoveAllRows();
  bindings_.clear();
}

void CODKeyBindingCtrl::AddBinding(const std::string& label, Cell key, Cell alternate, bool separator) {
  Binding b;
  b.keys[0] = std::move(key);
  b.keys[1] = std::move(alternate);
  b.separator = separator;
  bindings_.push_back(b);
  SuspendSelectOnAdd(true);
  // The texts are read back from the stored binding because the parameters were moved from above
  // and can no longer be relied on.
  AddRow(nullptr, {label, bindings_.back().keys[0].text, bindings_.back().keys[1].text});
  SuspendSelectOnAdd(false);
}

// Accepts -1, so callers can pass selected() without checking that a row is selected.
bool CODKeyBindingCtrl::separator(int row) const {
  return row >= 0 && size_t(row) < bindings_.size() && bindings_[size_t(row)].separator;
}

// Column 0 is the action label and has no cell; columns 1 and 2 map to keys[0] and keys[1].
// Anything else yields the shared empty cell, so the result can always be read.
const CODKeyBindingCtrl::Cell& CODKeyBindingCtrl::KeyCell(int row, int column) const {
  if (row < 0 || size_t(row) >= bindings_.size() || column < 1 || column > 2) return kNoCell;
  return bindings_[size_t(row)].keys[column - 1];
}

void CODKeyBindingCtrl::SelectCell(int column) {
  cell_ = std::clamp(column, 0, 2);
  Invalidate();
}

void CODKeyBindingCtrl::SetCaptureMark(bool on) {
  capture_mark_ = on;
  Invalidate();
}

// Adds up column widths from the control's left edge until the sum passes x. With columns of 170,
// 157 and 158, a point 200 pixels in is past 170 but short of 327, so it is column 1. Points
// beyond the last column, such as those over the scroll bar, count as the last column.
int CODKeyBindingCtrl::ColumnAt(int x) const {
  int left = rect().x;
  for (int c = 0; c < column_count(); ++c) {
    left += column(c).width;
    if (x < left) return c;
  }
  return column_count() - 1;
}

// Fills in both outputs even when it returns false: OnMouseDown still needs the row to tell a
// press on an action label from a press below the rows.
bool CODKeyBindingCtrl::KeyCellAt(int x, int y, int* row, int* column) const {
  *row = RowAt(x, y);
  *column = *row >= 0 ? ColumnAt(x) : 0;
  return *row >= 0 && *column > 0;
}

Rect CODKeyBindingCtrl::CellOnScreen(int row, int column) const {
  const Rect area = RowsArea();
  if (row < first_visible() || row >= first_visible() + visible_rows() || column < 0 || column >= column_count())
    return {};
  // Only the distance from the first visible row counts: with row 5 on top and rows 17 high, row 7
  // starts 34 pixels below the top of the area.
  Rect line{area.x, area.y + (row - first_visible()) * row_height(), area.w, row_height()};
  return CellRect(line, column);
}

void CODKeyBindingCtrl::OnMouseDown(int x, int y) {
  CODListCtrl::OnMouseDown(x, y);
  int row, column;
  if (!KeyCellAt(x, y, &row, &column)) {
    // A press on the action label drops the chosen cell, while a press that hits no row leaves it
    // as it was.
    if (row >= 0) SelectCell(0);
    return;
  }
  SelectCell(column);
  if (separator(row) && on_deny) on_deny();
}

void CODKeyBindingCtrl::OnDoubleClick(int x, int y) {
  int row, column;
  // The order matters: KeyCellAt sets row and column, and they are read only after it has
  // succeeded.
  if (!PressedTwiceOnOneRow(x, y) || !KeyCellAt(x, y, &row, &column)) return;
  if (separator(row)) {
    if (on_deny) on_deny();
    return;
  }
  if (on_activate) on_activate();
}

void CODKeyBindingCtrl::OnRightDown(int x, int y) {
  int row, column;
  if (!KeyCellAt(x, y, &row, &column)) return;
  // Row and cell are both set before any callback runs, because on_pick has no arguments and its
  // handler can only ask the control what is selected.
  Select(row, true);
  SelectCell(column);
  if (separator(row)) {
    if (on_deny) on_deny();
    return;
  }
  if (on_pick) on_pick();
}

bool CODKeyBindingCtrl::OnKeyDown(int key, int mods) {
  switch (key) {
    case kKeyLeft:
      // Left stops at the key cell, so the arrows never return to 0; from 0, Right goes to the key
      // cell and Left does nothing.
      if (cell_ > 1) SelectCell(cell_ - 1);
      return true;
    case kKeyRight:
      SelectCell(std::min(cell_ + 1, 2));
      return true;
    case kKeyEnter:
      if (selected() < 0) return true;
      // Makes sure that the handler finds cell 1 or 2 chosen, even if the row was reached with the
      // arrow keys alone.
      if (cell_ == 0) SelectCell(1);
      if (separator(selected())) {
        if (on_deny) on_deny();
      } else if (on_activate) {
        on_activate();
      }
      return true;
    case kKeySpace:
      // Space on a separator is swallowed without a word, unlike Enter, which calls on_deny.
      if (selected() < 0 || separator(selected())) return true;
      if (cell_ == 0) SelectCell(1);
      if (on_pick) on_pick();
      return true;
    case kKeyDelete:
    case kKeyBackspace:
      if (selected() >= 0 && cell_ > 0 && on_clear) on_clear();
      return true;
    default: return CODListCtrl::OnKeyDown(key, mods);
  }
}

// Paints from back to front: row fill, chosen cell, texts, and the frame last so that no cell fill
// covers it. Separators take a path of their own and show only their label, even if key texts were
// stored with them.
void CODKeyBindingCtrl::DrawRow(Canvas& dc, const Rect& r, int index, const ListRow& row) {
  const bool selected = row.flags & kRowSelected;
  const bool sep = separator(index);
  if (sep) {
    dc.Fill(r, kSeparatorBand);
    const std::string label = row.cells.empty() ? std::string() : row.cells[0];
    dc.DrawText(*bold_, label, r.Inset(4, 0, 0, 0), kSeparatorText, kTextVCenter | kTextEllipsis);
    if (selected) dc.Frame(r, HasFocus() ? Rgb(128, 90, 12) : Rgb(70, 50, 10));
    return;
  }
  if (selected) dc.Fill(r, selected_fill());
  for (int c = 0; c < column_count() && size_t(c) < row.cells.size(); ++c) {
    Rect cell = CellRect(r, c);
    if (cell.empty()) continue;
    const bool chosen = selected && c > 0 && c == cell_;
    if (chosen) dc.Fill(cell.Inset(1, 1, 1, 1), capture_mark_ ? kCaptureFill : kCellFill);
    std::string text = row.cells[size_t(c)];
    // The label follows the selection colours, but a key cell keeps the colour given to
    // AddBinding, whether its row is selected or not.
    Color color = c == 0 ? (selected ? selected_text_color() : text_color()) : KeyCell(index, c).color;
    if (chosen && capture_mark_) {
      text = "...";
      color = Rgb(255, 255, 255);
    }
    DrawCellText(dc, cell.Inset(2, 0, 0, 0), text, color);
  }
  if (selected) dc.Frame(r, HasFocus() ? Rgb(160, 112, 24) : Rgb(90, 64, 20));
}

// --- display modes ------------------------------------------------------------------

CODVideoList::CODVideoList(CDialog* parent, int id, const Rect& rect, const std::string& title)
    : CODListCtrl(parent, id, rect) {
  AddColumn(title, 150);
  AddColumn("", std::max(0, rect.w - 150));
  SetRowHeight(16);
  SetFont(12);
  // The rows keep the mode table's order.
  ShowSortMark(false);
}

// Stores the index plus one, so that mode 0 becomes 1 and stays distinct from a null pointer,
// which ModeOf reads as no mode.
int CODVideoList::AddMode(int width, int height, int data) {
  std::string label = std::to_string(width) + " x " + std::to_string(height);
  // The row's data is the mode's place in the table, not a pointer.
  return AddRow(reinterpret_cast<void*>(static_cast<intptr_t>(data) + 1), {label, ""});
}

int CODVideoList::ModeOf(int row) const {
  const intptr_t v = reinterpret_cast<intptr_t>(RowData(row));
  return v > 0 ? int(v - 1) : -1;
}

// --- driver chooser -------------------------------------------------------------------

int CODDriverComboBox::AddDriver(const std::string& name, const std::string& label) {
  // The base class holds the name and the label is kept beside it for drawing. If the base refuses
  // the entry, neither vector grows, so the indexes of all three stay aligned.
  int i = AddText(name);
  if (i < 0) return -1;
  names_.push_back(name);
  labels_.push_back(label);
  return i;
}

void CODDriverComboBox::ClearDrivers() {
  Clear();
  names_.clear();
  labels_.clear();
}

const std::string& CODDriverComboBox::DriverName(int index) const {
  return index >= 0 && size_t(index) < names_.size() ? names_[size_t(index)] : kNoName;
}

int CODDriverComboBox::FindDriver(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (EqualNoCase(names_[i], name)) return int(i);
  return -1;
}

// The background is filled before the index is checked, so a chooser with nothing selected is
// still painted black. The closed box, drawn as top_row, never shows the highlight.
void CODDriverComboBox::DrawItem(Canvas& dc, const Rect& r, int index, bool selected, bool top_row) {
  dc.Fill(r, selected && !top_row ? Rgb(84, 45, 0) : Rgb(0, 0, 0));
  if (index < 0 || size_t(index) >= labels_.size()) return;
  const Font& f = top_row ? top_font() : row_font();
  Color c = selected && !top_row ? Rgb(255, 150, 24) : Rgb(255, 127, 24);
  dc.DrawText(f, labels_[size_t(index)], r.Inset(2, 0, 0, 0), c, kTextVCenter | kTextEllipsis);
}

// --- logo colour chooser ---------------------------------------------------------------

void CODColorComboBox::DrawItem(Canvas& dc, const Rect& r, int index, bool selected, bool top_row) {
  dc.Fill(r, selected && !top_row ? Rgb(84, 45, 0) : Rgb(0, 0, 0));
  if (index < 0) return;
  // The sample takes pixels 2 to 19, which is why the text starts at 26. It is 3 pixels short of
  // the row at top and bottom, 10 high in a row of 16, and at least 1 high in a very low row.
  const Rect sample{r.x + 2, r.y + 3, 18, std::max(1, r.h - 6)};
  dc.Fill(sample, LogoColourByName(ItemText(index)));
  dc.Frame(sample, Rgb(128, 128, 128));
  const Font& f = top_row ? top_font() : row_font();
  Color c = selected && !top_row ? Rgb(255, 150, 24) : Rgb(255, 127, 24);
  dc.DrawText(f, ItemText(index), r.Inset(26, 0, 0, 0), c, kTextVCenter | kTextEllipsis);
}

// --- key picker ----------------------------------------------------------------------------

void CKeyPicker::Preselect(int index) {
  // While this is set OnChildNotify drops the list's messages, so a selection made by code cannot
  // be taken for a click.
  quiet_ = true;
  Select(index);
  quiet_ = false;
}

bool CKeyPicker::OnKeyDown(int key, int mods) {
  switch (key) {
    case kKeyEnter:
      // With no entry selected there is nothing to pick, so Enter closes the picker instead.
      if (on_pick && selection() >= 0) on_pick(ItemText(selection()));
      else if (on_close) on_close();
      return true;
    case kKeyEscape:
      if (on_close) on_close();
      return true;
    case kKeyDelete:
    case kKeyBackspace:
      if (on_clear) on_clear();
      return true;
    default: {
      // Moving through the list only looks; Enter or a click picks.
      quiet_ = true;
      bool used = CODKeySearchComboBox::OnKeyDown(key, mods);
      quiet_ = false;
      return used;
    }
  }
}

bool CKeyPicker::OnText(const std::string& text) {
  // Typing can move the selection to a matching name, which must not count as a pick either.
  quiet_ = true;
  bool used = CODKeySearchComboBox::OnText(text);
  quiet_ = false;
  return used;
}

void CKeyPicker::OnChildNotify(Control* child, int code) {
  if (quiet_) return;
  // Only notes that the selection changed outside a quiet stretch; the pick itself waits for
  // ListClicked, when the base class has dealt with the click.
  if (child == list() && code == kNotifySelChange) clicked_ = true;
  CODKeySearchComboBox::OnChildNotify(child, code);
}

void CKeyPicker::ListClicked() {
  CODKeySearchComboBox::ListClicked();
  if (!clicked_) return;
  // Cleared before the callback, so one selection change is reported once even if the handler
  // leads back here.
  clicked_ = false;
  if (on_pick && selection() >= 0) on_pick(ItemText(selection()));
}

void CKeyPicker::OnOutsideClick() {
  CODKeySearchComboBox::OnOutsideClick();
  if (on_close) on_close();
}

void CKeyPicker::OnFocus(bool gained) {
  CODKeySearchComboBox::OnFocus(gained);
  // The focus went elsewhere (not into the picker's own list).
  if (!gained && visible() && parent() && !Contains(parent()->focus()) && on_close) on_close();
}

}  // namespace kv
