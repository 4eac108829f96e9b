/*
 * Holds a list of menu items, measures and draws them, and runs them as a small modal dialog.
 * Track sizes and places the popup, and returns the picked id or 0. The popup keeps just a
 * reference to the menu and the hot index; painting and hit testing both take their rectangles
 * from ItemRect, so they agree. An item with empty text is a separator and cannot be picked.
 */
#include "ui/popup_menu.h"

#include <algorithm>

#include "base/launcher.h"
#include "platform/canvas.h"
#include "ui/dialog.h"
#include "ui/ui_hooks.h"

namespace kv {
namespace {

constexpr Color kFrame = Rgb(80, 80, 80);
constexpr Color kGreyed = Rgb(127, 127, 127);

// The menu on screen: a small dialog of its own on top of the others.
class MenuPopup : public CDialog {
 public:
  MenuPopup(const CODMenu& menu, CDialog* parent) : CDialog(0, parent), menu_(menu) {}

  // Adds up the heights of the items above, starting at 1 to leave room for the frame. With
  // 12-pixel items, item 2 starts at y 25.
  Rect ItemRect(int index) const {
    int y = 1, w, h;
    menu_.Size(&w, &h);
    for (int i = 0; i < index; ++i) {
      int iw, ih;
      menu_.MeasureItem(i, &iw, &ih);
      y += ih;
    }
    int iw, ih;
    menu_.MeasureItem(index, &iw, &ih);
    return {1, y, w - 2, ih};
  }

  int ItemAt(int x, int y) const {
    for (int i = 0; i < int(menu_.items().size()); ++i)
      if (ItemRect(i).Contains(x, y)) return i;
    return -1;
  }

  bool Pickable(int i) const {
    if (i < 0 || i >= int(menu_.items().size())) return false;
    const CODMenu::Item& it = menu_.items()[size_t(i)];
    return !it.text.empty() && !it.greyed;
  }

 protected:
  void PaintClient(Canvas& mem) override {
    mem.Fill(Rgb(0, 0, 0));
    mem.Frame(client(), kFrame);
    for (int i = 0; i < int(menu_.items().size()); ++i) menu_.DrawItem(mem, ItemRect(i), i, i == hot_);
  }

  int StepHook() override {
    RunBackgroundStep();
    return 0;
  }

  void OnCancel() override { EndDialog(0); }

  // Events that Handle takes do not reach CDialog.
  void Dispatch(const InputEvent& e) override {
    if (!Handle(e)) CDialog::Dispatch(e);
  }

  bool Handle(const InputEvent& e) {
    switch (e.type) {
      case InputType::kMouseMove:
      case InputType::kMouseDown:
      case InputType::kMouseUp: {
        // A negative event position counts as outside, which clears the highlight; others are made
        // relative to the popup's corner.
        bool outside = e.x < 0 || e.y < 0;
        int x = outside ? -1 : e.x - rect().x, y = outside ? -1 : e.y - rect().y;
        bool inside = client().Contains(x, y);
        // A press outside closes the menu with 0, as Escape does.
        if (e.type == InputType::kMouseDown && !inside) {
          EndDialog(0);
          return true;
        }
        int at = inside ? ItemAt(x, y) : -1;
        // Greyed items and separators can become hot by mouse; Pickable is what stops them from
        // being chosen.
        if (at != hot_) {
          hot_ = at;
          Invalidate();
        }
        // The release picks, so a press and drag onto an item works as a click does.
        if (e.type == InputType::kMouseUp && inside && Pickable(at)) EndDialog(menu_.items()[size_t(at)].id);
        return true;
      }
      case InputType::kWheel: return true;
      case InputType::kKeyDown:
        if (e.key == kKeyEscape) {
          EndDialog(0);
        } else if (e.key == kKeyEnter) {
          if (Pickable(hot_)) EndDialog(menu_.items()[size_t(hot_)].id);
        } else if (e.key == kKeyUp || e.key == kKeyDown) {
          int n = int(menu_.items().size());
          for (int step = 1; step <= n; ++step) {
            // Adding 2 * n keeps the sum positive before the remainder. With 4 items, Down from 3
            // gives 0; with nothing hot, Down starts at 0 and Up at 3. Separators are stepped
            // over, and n steps at most end the search even if nothing else is there.
            int i = ((hot_ < 0 ? (e.key == kKeyDown ? -1 : n) : hot_) + (e.key == kKeyDown ? step : -step) + 2 * n) % n;
            if (!menu_.items()[size_t(i)].text.empty()) {
              hot_ = i;
              break;
            }
          }
          Invalidate();
        }
        return true;
      case InputType::kKeyUp:
      case InputType::kText: return true;
      default: return false;
    }
  }

  void OnActivate(bool active) override {
    if (!active) EndDialog(0);
  }

 private:
  // Not a copy, so the menu must outlive the popup; Track ensures this with a local popup.
  const CODMenu& menu_;
  int hot_ = -1;
};

}  // namespace

CODMenu::CODMenu(std::string_view face, int size, int weight) { font_ = Font::Get(face, size, weight); }

void CODMenu::AddItem(int id, std::string text, bool greyed) { items_.push_back({id, std::move(text), greyed}); }

void CODMenu::SetGreyed(int id, bool greyed) {
  // Changes all items sharing the id, but leaves separators alone.
  for (Item& it : items_)
    if (it.id == id && !it.text.empty()) it.greyed = greyed;
}

void CODMenu::SetColors(Color text, Color background, Color selected_text, Color selected_background) {
  text_ = text;
  background_ = background;
  selected_text_ = selected_text;
  selected_background_ = selected_background;
}

void CODMenu::MeasureItem(int index, int* width, int* height) const {
  *width = 20;
  // Twelve pixels, or the font's line where that is taller, so no glyph is cut.
  *height = std::max(12, font_->LineHeight());
  // Separators and bad indexes keep the default size set above.
  if (index < 0 || index >= int(items_.size())) return;
  const Item& it = items_[size_t(index)];
  if (it.text.empty()) return;
  // With an "x" 6 pixels wide, ten characters give 10 + 78 = 88, unless the measured text plus 8
  // is wider.
  int average = std::max(1, font_->TextWidth("x"));
  *width = 10 + int(1.3 * double(it.text.size()) * average);
  // A text wider than the rule above is not cut either.
  *width = std::max(*width, font_->TextWidth(it.text) + 8);
}

void CODMenu::DrawItem(Canvas& dc, const Rect& r, int index, bool selected) const {
  if (index < 0 || index >= int(items_.size())) return;
  const Item& it = items_[size_t(index)];
  dc.Fill(r, selected && !it.text.empty() ? selected_background_ : background_);
  if (it.text.empty()) {
    dc.HLine(r.x + 4, r.right() - 5, r.y + r.h / 2, kFrame);
    return;
  }
  // Grey wins over the selected colour, though the selected background is still filled.
  Color c = it.greyed ? kGreyed : selected ? selected_text_ : text_;
  dc.DrawText(*font_, it.text, r.Inset(4, 0, 4, 0), c, kTextVCenter);
}

// The widest item and the sum of heights, plus 2 for the one-pixel frame on both sides. Three
// 12-pixel items are 38 high.
void CODMenu::Size(int* width, int* height) const {
  int w = 0, h = 0;
  for (int i = 0; i < int(items_.size()); ++i) {
    int iw, ih;
    MeasureItem(i, &iw, &ih);
    w = std::max(w, iw);
    h += ih;
  }
  *width = w + 2;
  *height = h + 2;
}

int CODMenu::Track(CDialog& over, int x, int y) {
  if (items_.empty()) return 0;
  MenuPopup popup(*this, &over);
  int w, h;
  Size(&w, &h);
  const LauncherValues& l = Launcher();
  // x and y count from the dialog's corner. A 100-pixel menu wanted at 760 in a launcher 800 wide
  // moves to 700. The inner max keeps the clamp's range valid when the menu is larger than the
  // launcher.
  int left = std::clamp(over.rect().x + x, 0, std::max(0, l.launcher_width - w));
  int top = std::clamp(over.rect().y + y, 0, std::max(0, l.launcher_height - h));
  popup.SetRect({left, top, w, h});
  int result = popup.DoModal();
  // Only positive results count as a pick, so items need ids above 0 to be told from a cancelled
  // menu.
  return result > 0 ? result : 0;
}

}  // namespace kv
