/*
 * Keeps a list of short texts or owner pointers, at most one of them selected, and paints the rows
 * that fit. The scroll bar child holds the scroll position: first_visible() derives the top row
 * from it, and painting, clicks and the wheel start from that row. Whatever changes the item
 * count, the height or the row height must call UpdateScrollBar, because RowsArea gives up 16
 * pixels on the same condition that shows the bar. Picks by mouse or key end in Select, which
 * reports them, while adding an item selects it silently.
 */
#include "ui/list_box.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "platform/text_util.h"
#include "ui/dialog.h"
#include "ui/scroll_bar.h"

namespace kv {
namespace {

const std::string kNone;

}  // namespace

CODListBox::CODListBox(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 11);
  // The bar has to exist before OnRectChanged and Clear run, since both use it.
  bar_ = AddChild<CODScrollBar>(0, Rect{}, row_height_);
  bar_->Show(false);
  OnRectChanged();
  Clear();
}

void CODListBox::OnRectChanged() {
  const Rect& r = rect();
  // 19 is the 16-pixel bar plus the 3-pixel frame to its right.
  bar_->SetRect({r.x + r.w - 19, r.y + 3, 16, std::max(0, r.h - 6)});
  UpdateScrollBar();
}

int CODListBox::Append(Item item) {
  if (count() >= kMaxItems) return -1;
  // The limit is compared with size(), which counts bytes, so text with multi-byte characters
  // reaches it sooner.
  if (item.text.size() > kMaxText) item.text = ToUtf8Prefix(item.text, kMaxText);
  items_.push_back(std::move(item));
  selected_ = count() - 1;
  bar_->SetRange(0, count());
  // Moving the bar to the new last item brings it into view, as first_visible() caps the position
  // at the last full page.
  bar_->SetPos(selected_);
  UpdateScrollBar();
  Invalidate();
  return selected_;
}

int CODListBox::AddText(std::string_view text) { return Append({false, nullptr, std::string(text)}); }

int CODListBox::AddData(void* data, std::string_view text) { return Append({true, data, std::string(text)}); }

void CODListBox::Clear() {
  items_.clear();
  selected_ = -1;
  bar_->SetRange(0, 100);
  bar_->SetPos(0);
  UpdateScrollBar();
  Invalidate();
}

const std::string& CODListBox::ItemText(int index) const {
  return index >= 0 && index < count() ? items_[size_t(index)].text : kNone;
}

void* CODListBox::ItemData(int index) const {
  return index >= 0 && index < count() ? items_[size_t(index)].data : nullptr;
}

bool CODListBox::IsDataItem(int index) const { return index >= 0 && index < count() && items_[size_t(index)].is_data; }

int CODListBox::FindText(std::string_view text) const {
  for (int i = 0; i < count(); ++i) {
    const Item& it = items_[size_t(i)];
    if (!it.is_data && EqualFolded(it.text, text)) return i;
  }
  return -1;
}

void CODListBox::Select(int index) {
  if (index == -1) {
    selected_ = -1;
    Invalidate();
    return;
  }
  if (index < 0 || index >= count()) return;
  selected_ = index;
  Invalidate();
  Notify(kNotifySelChange);
}

void CODListBox::SetRowHeight(int pixels) {
  // At least 1, since visible_rows() and OnMouseDown divide by it.
  row_height_ = std::max(1, pixels);
  bar_->SetLineHeight(row_height_);
  UpdateScrollBar();
  Invalidate();
}

void CODListBox::SetColors(Color text, Color selected_text, Color selected_back) {
  text_ = text;
  selected_text_ = selected_text;
  selected_back_ = selected_back;
  Invalidate();
}

int CODListBox::visible_rows() const {
  // Rounding can count a row that is partly cut off: a height of 105 at 15 a row gives 99 / 15 =
  // 6.6, so 7.
  return std::max(1, int(std::lround(double(rect().h - 6) / row_height_)));
}

// The bar may stand past the last full page: with 10 items, 6 visible rows and position 8, the
// view starts at min(4, 8) = 4.
int CODListBox::first_visible() const { return std::min(std::max(count() - visible_rows(), 0), bar_->pos()); }

void CODListBox::UpdateScrollBar() { bar_->Show(scroll_bar_shown()); }

Rect CODListBox::RowsArea() const {
  Rect inner = rect().Inset(3, 3, 3, 3);
  if (scroll_bar_shown()) inner.w -= 16;
  return inner;
}

bool CODListBox::focusable() const { return owner() == nullptr; }

void CODListBox::OnFocus(bool) { Invalidate(); }

void CODListBox::OnScroll(Control*, int, int) { Invalidate(); }

void CODListBox::OnMouseDown(int x, int y) {
  // With an owner the list takes no focus itself, so a click hands the focus to the owner.
  if (!focusable() && owner() && parent()) parent()->SetFocus(owner());
  Rect area = RowsArea();
  if (!area.Contains(x, y)) return;
  int row = (y - area.y) / row_height_ + first_visible();
  if (row < count()) Select(row);
}

void CODListBox::OnWheel(int delta) {
  if (delta == 0 || !scroll_bar_shown()) return;
  int last = std::max(0, count() - visible_rows());
  bar_->SetPos(std::clamp(first_visible() + (delta > 0 ? -1 : 1), 0, last));
  Invalidate();
}

bool CODListBox::MoveByKey(int key) {
  int step = 0, v = visible_rows();
  switch (key) {
    case kKeyUp: step = -1; break;
    case kKeyDown: step = 1; break;
    case kKeyPageUp: step = -v; break;
    case kKeyPageDown: step = v; break;
    default: return false;
  }
  if (count() == 0) return true;
  // With nothing selected, each of the four keys picks row 0.
  int to = std::clamp(selected_ < 0 ? 0 : selected_ + step, 0, count() - 1);
  if (to != selected_) Select(to);
  int first = first_visible();
  // A selection that leaves the view brings the view to it.
  if (to < first || to >= first + v) bar_->SetPos(to);
  Invalidate();
  return true;
}

bool CODListBox::OnKeyDown(int key, int) {
  if (key == kKeyTab) {
    if (parent()) parent()->FocusNext();
    return true;
  }
  return MoveByKey(key);
}

void CODListBox::DrawItem(Canvas& dc, const Rect& r, int index, bool selected) {
  dc.Fill(r, selected ? selected_back_ : Rgb(0, 0, 0));
  dc.DrawText(*font_, ItemText(index), r.Inset(2, 0, 0, 0), selected ? selected_text_ : text_, kTextVCenter);
}

void CODListBox::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  Color frame = (HasFocus() || (owner() && owner()->HasFocus())) ? Rgb(128, 128, 128) : Rgb(56, 56, 56);
  dc.Fill(r, Rgb(0, 0, 0));
  for (int i = 0; i < 3; ++i) dc.Frame(r.Inset(i, i, i, i), frame);
  Rect area = RowsArea();
  if (area.empty()) return;
  // Rows are drawn into their own bitmap so nothing spills over the frame.
  Canvas rows(area.w, area.h);
  if (!rows.valid()) return;
  int first = first_visible();
  for (int i = first, y = 0; i < count() && y < area.h; ++i, y += row_height_)
    DrawItem(rows, {0, y, area.w, row_height_}, i, i == selected_);
  dc.Draw(rows, rows.bounds(), area.x, area.y);
}

}  // namespace kv
