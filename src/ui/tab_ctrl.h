// CODTabCtrl: a row of text tabs in which the chosen tab is drawn large.
// In the selected-first layout (the default) the chosen tab stands at the
// left and the others follow it in their order; in the ordered layout every
// tab keeps its place. An ampersand in a text underlines the next character
// ("Open&GL"); "&&" is an ampersand. At most 4096 tabs of 31 characters.
//
//   auto* tabs = Add<CODTabCtrl>(kIdRenderer, Rect{100, 90, 400, 30});
//   tabs->AddTab("&Software");  tabs->AddTab("Open&GL");   // the last added is chosen
//   tabs->Select(0, false);
//   ... OnNotify(kIdRenderer, kNotifySelChange, ...) when the player picks one
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "ui/control.h"

namespace kv {

class CODTabCtrl : public Control {
 public:
  static constexpr int kMaxTabs = 4096;
  static constexpr size_t kMaxText = 31;

  CODTabCtrl(CDialog* parent, int id, const Rect& rect);

  // Both append a tab and choose it without telling the dialog; they return
  // its index, or -1 when the row is full.
  int AddTab(std::string_view text);
  int AddDataTab(void* data, std::string_view text);
  // A valid index is chosen (and reported when notify is set); -1 clears
  // the choice; anything else does nothing.
  void Select(int index, bool notify);
  int selection() const { return selected_; }
  int count() const { return int(tabs_.size()); }
  const std::string& TabText(int index) const;
  void* TabData(int index) const;
  void SetSelectedFirst(bool on) { selected_first_ = on; Invalidate(); }
  bool selected_first() const { return selected_first_; }
  void SetColors(Color text, Color selected_text, Color separator);

  // Where tab i stands now, in dialog client coordinates (empty when not laid out).
  Rect TabRect(int index) const;
  // The tab under a point, or -1.
  int TabAt(int x, int y) const;
  int normal_width(int index) const;
  int selected_width(int index) const;

  void Paint(Canvas& dc) override;
  bool focusable() const override { return true; }
  void OnMouseDown(int x, int y) override;
  bool OnKeyDown(int key, int mods) override;
  void OnFocus(bool) override { Invalidate(); }

 private:
  struct Tab {
    bool is_data = false;
    void* data = nullptr;
    std::string text;
    int normal_width = 0, selected_width = 0;
  };
  int Append(Tab tab);
  void DrawTabText(Canvas& dc, const Font& font, const std::string& text, const Rect& r, Color c, bool centred) const;

  std::vector<Tab> tabs_;
  int selected_ = -1;
  bool selected_first_ = true;
  Color text_ = Rgb(255, 180, 24), selected_text_ = Rgb(255, 255, 255), separator_ = Rgb(127, 127, 127);
  std::shared_ptr<Font> font_, selected_font_;
};

// Text with its '&' marks taken out; *underline gets the index of the
// marked character in the result (-1 when none).
std::string StripPrefixMarks(std::string_view text, int* underline);

}  // namespace kv
