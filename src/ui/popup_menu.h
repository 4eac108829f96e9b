// CODMenu: the kit's owner-drawn pop-up menu (the server list's context
// menu and the like). Items are measured from the menu's font and drawn in
// white on black, the item under the cursor lit; greyed items stay grey
// and cannot be picked.
//
//   CODMenu menu;                         // Arial 11
//   menu.AddItem(kIdConnect, "Connect");
//   menu.AddItem(kIdRemove, "Remove", /*greyed=*/!favourite);
//   menu.AddSeparator();
//   menu.AddItem(kIdRefresh, "Refresh");
//   int x, y;  dialog.CursorPos(&x, &y);
//   switch (menu.Track(dialog, x, y)) { ... }   // 0: nothing was picked
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "platform/geometry.h"

namespace kv {

class Canvas;
class CDialog;

class CODMenu {
 public:
  struct Item {
    int id = 0;
    std::string text;  // empty: a separator
    bool greyed = false;
  };

  explicit CODMenu(std::string_view face = "Arial", int size = 11, int weight = kWeightNormal);

  void AddItem(int id, std::string text, bool greyed = false);
  void AddSeparator() { items_.push_back({}); }
  void SetGreyed(int id, bool greyed);
  const std::vector<Item>& items() const { return items_; }
  void SetColors(Color text, Color background, Color selected_text, Color selected_background);

  // Width and height of item i: text items 10 + 1.3 x length x the font's
  // average character width, separators 20; 12 pixels high.
  void MeasureItem(int index, int* width, int* height) const;
  // Draws item i into dc at r; selected: the item under the cursor or keys.
  void DrawItem(Canvas& dc, const Rect& r, int index, bool selected) const;
  // The menu's size with its 1-pixel frame.
  void Size(int* width, int* height) const;

  // Opens the menu with its top-left corner at (x, y) of `over`'s client
  // area (moved to stay inside the launcher window) and runs it until an
  // item is picked (its id is returned) or the player presses outside it or
  // Escape (0). The engine keeps running behind it.
  int Track(CDialog& over, int x, int y);

 private:
  std::shared_ptr<Font> font_;
  std::vector<Item> items_;
  Color text_ = Rgb(255, 255, 255), background_ = Rgb(0, 0, 0), selected_text_ = Rgb(255, 180, 24),
        selected_background_ = Rgb(80, 56, 24);
};

}  // namespace kv
