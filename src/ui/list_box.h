// CODListBox: a single-column list of short texts (at most 31 characters
// each) in a 3-pixel frame, with a skinned scroll bar that shows when the
// rows do not fit. It holds at most 4096 items; an add beyond that is refused.
//
//   auto* list = Add<CODListBox>(kIdMaps, Rect{20, 100, 150, 96});
//   list->AddText("outpost");            // selects the new item
//   list->AddData(&mode, "640 x 480");   // owner data, with a text to show
//   ... OnNotify(kIdMaps, kNotifySelChange, ...) when the player picks one;
//   list->selection(), list->ItemText(i), list->ItemData(i)
//
// Derive and replace DrawItem to draw rows differently.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODScrollBar;

class CODListBox : public Control {
 public:
  static constexpr int kMaxItems = 4096;
  static constexpr size_t kMaxText = 31;

  CODListBox(CDialog* parent, int id, const Rect& rect);

  // Both return the new item's index, or -1 when the list is full.
  int AddText(std::string_view text);
  int AddData(void* data, std::string_view text = {});
  void Clear();
  int count() const { return int(items_.size()); }
  // "" and nullptr outside 0..count-1.
  const std::string& ItemText(int index) const;
  void* ItemData(int index) const;
  bool IsDataItem(int index) const;
  // Case-insensitive search over the text items; -1 when none matches.
  int FindText(std::string_view text) const;
  // A valid index becomes the selection and is reported (kNotifySelChange);
  // -1 clears it; anything else does nothing.
  void Select(int index);
  int selection() const { return selected_; }

  void SetRowHeight(int pixels);
  int row_height() const { return row_height_; }
  void SetColors(Color text, Color selected_text, Color selected_back);
  // Rows that fit: round((height - 6) / row height).
  int visible_rows() const;
  int first_visible() const;
  bool scroll_bar_shown() const { return count() > visible_rows(); }
  CODScrollBar* scroll_bar() const { return bar_; }
  const Font& font() const { return *font_; }

  void Paint(Canvas& dc) override;
  bool focusable() const override;
  void OnMouseDown(int x, int y) override;
  void OnWheel(int delta) override;
  bool OnKeyDown(int key, int mods) override;
  void OnFocus(bool gained) override;
  void OnScroll(Control* bar, int code, int position) override;

  // The key handling of Up, Down, Page Up and Page Down (combo boxes use it while closed).
  bool MoveByKey(int key);

 protected:
  // Draws item `index` into dc at r (the row, inside the frame).
  virtual void DrawItem(Canvas& dc, const Rect& r, int index, bool selected);
  // The rows' area inside the frame, in dialog client coordinates.
  Rect RowsArea() const;
  void OnRectChanged() override;
  Color text_color() const { return text_; }
  Color selected_text_color() const { return selected_text_; }
  Color selected_back() const { return selected_back_; }

 private:
  struct Item {
    bool is_data = false;
    void* data = nullptr;
    std::string text;
  };
  int Append(Item item);
  void UpdateScrollBar();

  std::vector<Item> items_;
  int selected_ = -1;
  int row_height_ = 15;
  Color text_ = Rgb(255, 127, 24), selected_text_ = Rgb(255, 150, 24), selected_back_ = Rgb(84, 45, 0);
  std::shared_ptr<Font> font_;
  CODScrollBar* bar_ = nullptr;
};

}  // namespace kv
