/*
 * Lays out, draws and switches a row of text tabs. Append measures each label once in both the
 * normal and the larger selected font, and TabRect builds rectangles from those widths. Painting
 * and hit testing share TabRect, so a click lands on the tab that is seen there. Mouse and arrow
 * keys change the selection through Select, which also notifies. selected_first_ chooses between
 * moving the selected tab to the left end and leaving it in its place.
 */
#include "ui/tab_ctrl.h"

#include <algorithm>

#include "content/skin.h"
#include "ui/dialog.h"

namespace kv {
namespace {

// TabText returns a reference, so its answer for a bad index has to outlive the call.
const std::string kNone;

}  // namespace

// Removes the '&' marks and finds the character to underline: "A&&B &C" becomes "A&B C" with
// underline 4. A doubled mark yields a plain '&', the first single one wins, and one at the very
// end stays as text. With no mark the underline is -1.
std::string StripPrefixMarks(std::string_view text, int* underline) {
  std::string out;
  int mark = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && mark < 0) mark = int(out.size());
    }
    out += text[i];
  }
  if (underline) *underline = mark;
  return out;
}

CODTabCtrl::CODTabCtrl(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect) {
  font_ = Font::Get("Arial", 11);
  selected_font_ = Font::Get("Arial", 20);
}

int CODTabCtrl::Append(Tab tab) {
  if (count() >= kMaxTabs) return -1;
  if (tab.text.size() > kMaxText) tab.text.resize(kMaxText);
  // Measured without the marks, since that is how the label is drawn, and after the cut to
  // kMaxText. The 10 pixels are padding.
  std::string shown = StripPrefixMarks(tab.text, nullptr);
  tab.normal_width = font_->TextWidth(shown) + 10;
  tab.selected_width = selected_font_->TextWidth(shown) + 10;
  tabs_.push_back(std::move(tab));
  // The newest tab becomes the selected one, without a notification.
  Select(count() - 1, false);
  return count() - 1;
}

int CODTabCtrl::AddTab(std::string_view text) { return Append({false, nullptr, std::string(text)}); }
int CODTabCtrl::AddDataTab(void* data, std::string_view text) { return Append({true, data, std::string(text)}); }

void CODTabCtrl::Select(int index, bool notify) {
  // -1 clears the selection silently whatever notify says; other indexes outside the row are
  // ignored.
  if (index == -1) {
    selected_ = -1;
    Invalidate();
    return;
  }
  if (index < 0 || index >= count()) return;
  selected_ = index;
  Invalidate();
  if (notify) Notify(kNotifySelChange);
}

const std::string& CODTabCtrl::TabText(int index) const {
  return index >= 0 && index < count() ? tabs_[size_t(index)].text : kNone;
}
void* CODTabCtrl::TabData(int index) const { return index >= 0 && index < count() ? tabs_[size_t(index)].data : nullptr; }
int CODTabCtrl::normal_width(int index) const {
  return index >= 0 && index < count() ? tabs_[size_t(index)].normal_width : 0;
}
int CODTabCtrl::selected_width(int index) const {
  return index >= 0 && index < count() ? tabs_[size_t(index)].selected_width : 0;
}

void CODTabCtrl::SetColors(Color text, Color selected_text, Color separator) {
  text_ = text;
  selected_text_ = selected_text;
  separator_ = separator;
  Invalidate();
}

// With three tabs 40 wide normally and 70 selected, and tab 1 selected, the selected-first layout
// puts tab 1 at 0 to 80, tab 0 at 80 and tab 2 at 120. In the other layout tab 0 is at 0, tab 1 at
// 45 to 120 and tab 2 at 120. Unselected tabs start 5 pixels lower.
Rect CODTabCtrl::TabRect(int index) const {
  if (index < 0 || index >= count()) return {};
  const Rect& r = rect();
  const Tab& t = tabs_[size_t(index)];
  if (selected_first_) {
    // Without a selection this layout has no leading tab: every rectangle is empty, so nothing is
    // drawn or hit.
    if (selected_ < 0) return {};
    int lead = tabs_[size_t(selected_)].selected_width + 10;
    if (index == selected_) return {r.x, r.y, lead, r.h};
    int x = lead;
    for (int i = 0; i < index; ++i)
      if (i != selected_) x += tabs_[size_t(i)].normal_width;
    return {r.x + x, r.y + 5, t.normal_width, r.h - 5};
  }
  int x = 0;
  for (int i = 0; i < index; ++i)
    x += i == selected_ ? tabs_[size_t(i)].selected_width + 10 : tabs_[size_t(i)].normal_width;
  if (index == selected_) return {r.x + x + 5, r.y, t.selected_width + 10 - 5, r.h};
  return {r.x + x, r.y + 5, t.normal_width, r.h - 5};
}

int CODTabCtrl::TabAt(int x, int y) const {
  if (!rect().Contains(x, y)) return -1;
  for (int i = 0; i < count(); ++i)
    if (TabRect(i).Contains(x, y)) return i;
  return -1;
}

void CODTabCtrl::DrawTabText(Canvas& dc, const Font& font, const std::string& text, const Rect& r, Color c,
                             bool centred) const {
  int mark = -1;
  std::string shown = StripPrefixMarks(text, &mark);
  dc.DrawText(font, shown, r, c, (centred ? kTextCenter : kTextLeft) | kTextVCenter);
  if (mark < 0) return;
  int w = font.TextWidth(shown);
  int left = centred ? r.x + (r.w - w) / 2 : r.x;
  if (w > r.w) left = r.x;
  // The widths of the text before the marked character and up to its end give the two ends of the
  // underline.
  int x0 = left + font.TextWidth(std::string_view(shown).substr(0, size_t(mark)));
  int x1 = left + font.TextWidth(std::string_view(shown).substr(0, size_t(mark) + 1));
  int base = r.y + (r.h - font.LineHeight()) / 2 + font.LineHeight() - 2;
  if (x1 > x0 && base < r.bottom()) dc.Fill({x0, base, x1 - x0, 1}, c);
}

void CODTabCtrl::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  // The dialog's picture is already under the row; tabs are drawn over it.
  int rightmost = -1, right = -1;
  // The rightmost tab is searched for because it need not have the highest index: in the
  // selected-first layout a selected last tab stands at the left.
  for (int i = 0; i < count(); ++i) {
    Rect t = TabRect(i);
    if (!t.empty() && t.right() > right) right = t.right(), rightmost = i;
  }
  for (int i = 0; i < count(); ++i) {
    Rect t = TabRect(i).Intersect(r);
    if (t.empty()) continue;
    const Tab& tab = tabs_[size_t(i)];
    if (i == selected_) {
      DrawTabText(dc, *selected_font_, tab.text, t, selected_text_, false);
      if (HasFocus()) dc.Fill({t.x, t.bottom() - 1, std::min(t.w, tab.selected_width), 1}, text_);
    } else {
      DrawTabText(dc, *font_, tab.text, t.Offset(2, 0), text_, true);
    }
    // The rightmost tab has no line after it, except a selected tab in the selected-first layout,
    // which keeps its line even when it stands alone.
    bool separator = i != rightmost || (selected_first_ && i == selected_);
    if (!separator) continue;
    // In the in-place layout this is 2 pixels below the row's top for all tabs, so the lines have
    // equal height although unselected tabs start lower.
    int top = selected_first_ ? t.y + 1 : t.bottom() - r.h + 2;
    dc.VLine(t.right() - 1, top, t.bottom() - 1, separator_);
  }
}

void CODTabCtrl::OnMouseDown(int x, int y) {
  int i = TabAt(x, y);
  // Pressing the tab that is already selected notifies again, unlike the arrow keys.
  if (i >= 0) Select(i, true);
}

bool CODTabCtrl::OnKeyDown(int key, int) {
  if (key == kKeyTab) {
    if (parent()) parent()->FocusNext();
    return true;
  }
  if ((key == kKeyLeft || key == kKeyRight) && count() > 0) {
    // With nothing selected, -1 plus or minus 1 is clamped to 0, so either arrow picks the first
    // tab. At the ends of the row the key is used up without a notification.
    int to = std::clamp(selected_ + (key == kKeyLeft ? -1 : 1), 0, count() - 1);
    if (to != selected_) Select(to, true);
    return true;
  }
  return false;
}

}  // namespace kv
