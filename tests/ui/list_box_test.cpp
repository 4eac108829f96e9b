/*
 * Drives a list box and two kinds of combo box through a test host and checks the selection, the
 * first row in view, the open state and the notifications. The fixtures fill their controls and
 * then empty host_.notes, so a test sees the reports of its own actions. Adding a row selects it,
 * so a freshly filled control has its last row chosen, and tests that need another start call
 * Select first. Clicks use host coordinates worked out from the control's rectangle, its frame and
 * the 15-pixel rows.
 */
#include "ui/borderless_edit.h"
#include "ui/combo_box.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"
#include "kit_fixture.h"

namespace kv::test {
namespace {

class ListBoxTest : public KitTest {
 protected:
  // 5 rows of 15 pixels inside the 3-pixel frame.
  CODListBox* MakeList(int items) {
    auto* list = host_.Add<CODListBox>(50, Rect{10, 10, 120, 6 + 5 * 15});
    for (int i = 0; i < items; ++i) list->AddText("item" + std::to_string(i));
    host_.notes.clear();
    return list;
  }
};

TEST_F(ListBoxTest, AddingSelectsAndShowsTheBarOnlyWhenRowsOverflow) {
  CODListBox* l = MakeList(0);
  EXPECT_EQ(l->selection(), -1);
  EXPECT_EQ(l->ItemText(0), "");
  EXPECT_EQ(l->ItemData(-1), nullptr);
  for (int i = 0; i < 5; ++i) l->AddText("item" + std::to_string(i));
  EXPECT_EQ(l->selection(), 4);
  EXPECT_FALSE(l->scroll_bar()->visible()) << "exactly as many rows as fit";
  int data = 7;
  EXPECT_EQ(l->AddData(&data, "six"), 5);
  EXPECT_TRUE(l->scroll_bar()->visible());
  // With five rows in view, the least scroll that shows row 5 is 5 - 5 + 1 = 1.
  EXPECT_EQ(l->first_visible(), 1) << "the new, selected row is in view";
  EXPECT_EQ(l->ItemData(5), &data);
  EXPECT_TRUE(l->IsDataItem(5));
  EXPECT_EQ(l->scroll_bar()->Geometry().up.x, 10 + 120 - 19);
  l->AddText(std::string(40, 'x'));
  EXPECT_EQ(l->ItemText(6), std::string(31, 'x')) << "texts keep 31 characters";
  l->Clear();
  EXPECT_EQ(l->count(), 0);
  EXPECT_EQ(l->selection(), -1);
  EXPECT_EQ(l->scroll_bar()->maximum(), 100);
  EXPECT_EQ(l->scroll_bar()->pos(), 0);
  EXPECT_TRUE(host_.notes.empty()) << "adding does not report";
}

TEST_F(ListBoxTest, FullListRefusesMoreItems) {
  CODListBox* l = MakeList(0);
  for (int i = 0; i < CODListBox::kMaxItems; ++i) ASSERT_EQ(l->AddText("x"), i);
  EXPECT_EQ(l->AddText("one too many"), -1);
  EXPECT_EQ(l->count(), CODListBox::kMaxItems);
}

TEST_F(ListBoxTest, FindTextIgnoresCaseAndDataItems) {
  CODListBox* l = MakeList(0);
  l->AddText("Outpost");
  // Same letters as the next item, but a data item at index 1: the search has to pass over it and
  // answer 2.
  l->AddData(nullptr, "crossfire");
  l->AddText("Crossfire");
  EXPECT_EQ(l->FindText("OUTPOST"), 0);
  EXPECT_EQ(l->FindText("crossFIRE"), 2);
  EXPECT_EQ(l->FindText("none"), -1);
}

TEST_F(ListBoxTest, SelectReportsValidIndexesOnly) {
  CODListBox* l = MakeList(3);
  l->Select(1);
  l->Select(7);
  l->Select(-2);
  EXPECT_EQ(l->selection(), 1);
  l->Select(-1);
  EXPECT_EQ(l->selection(), -1);
  // Select(1) alone is reported: 7 and -2 are ignored, and clearing with -1 is silent.
  EXPECT_EQ(host_.notes, (std::vector<std::pair<int, int>>{{50, kNotifySelChange}}));
}

TEST_F(ListBoxTest, ClicksKeysAndWheel) {
  CODListBox* l = MakeList(12);
  l->Select(0);
  // The click counts from row 0 at the top, so the view is put there: y = 10 + 3 + 30 + 5 = 48
  // falls in row 2, which covers 43 to 57.
  l->scroll_bar()->SetPos(0);
  Click(40, 10 + 3 + 2 * 15 + 5);
  EXPECT_EQ(l->selection(), 2);
  EXPECT_TRUE(l->HasFocus());
  // The steps build on each other, starting from row 2. PageDown from 0 moves the choice five rows
  // and brings row 5 to the top; from 6 it reaches 11, the last row, while the view stops at 12 -
  // 5 = 7.
  struct Step {
    int key, selection, first;
  } steps[] = {
      {kKeyUp, 1, 0},   {kKeyUp, 0, 0},        {kKeyUp, 0, 0},       {kKeyPageDown, 5, 5},
      {kKeyDown, 6, 5}, {kKeyPageDown, 11, 7}, {kKeyDown, 11, 7},    {kKeyPageUp, 6, 6},
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(l->selection(), s.selection) << s.key;
    EXPECT_EQ(l->first_visible(), s.first) << s.key;
  }
  // The view starts at 6 after the last PageUp, so one notch down gives 7 and two up give 5.
  Wheel(40, 40, -1);
  EXPECT_EQ(l->first_visible(), 7);
  Wheel(40, 40, 1);
  Wheel(40, 40, 1);
  EXPECT_EQ(l->first_visible(), 5);
  EXPECT_EQ(l->selection(), 6) << "the wheel scrolls the view, not the choice";
}

TEST_F(ListBoxTest, DrawsRowsInsideTheFrame) {
  CODListBox* l = MakeList(2);
  Canvas dc(640, 480);
  l->Paint(dc);
  EXPECT_EQ(dc.Pixel(10, 10), Rgb(56, 56, 56)) << "frame without the focus";
  // Adding left row 1 selected. It covers y 28 to 42, so 35 is inside it, while y 20 in the next
  // check is in row 0.
  EXPECT_EQ(dc.Pixel(120, 10 + 3 + 15 + 7), Rgb(84, 45, 0)) << "the selected row's background";
  EXPECT_EQ(dc.Pixel(120, 10 + 3 + 7), Rgb(0, 0, 0));
  host_.SetFocus(l);
  l->Paint(dc);
  EXPECT_EQ(dc.Pixel(12, 12), Rgb(128, 128, 128));
}

class ComboBoxTest : public KitTest {
 protected:
  CODComboBox* MakeBox(int items) {
    auto* box = host_.Add<CODComboBox>(60, Rect{100, 100, 150, 80});
    for (int i = 0; i < items; ++i) box->AddText("choice" + std::to_string(i));
    // Lies below the closed box but inside the area of the unfolded one, and is added after it, so
    // the hit tests show whether opening brings the box to the front.
    below_ = host_.Add<CODListBox>(61, Rect{100, 125, 150, 50});
    host_.notes.clear();
    return box;
  }
  CODListBox* below_ = nullptr;
};

TEST_F(ComboBoxTest, ClosedIsOneRowAndClicksOpenAndClose) {
  CODComboBox* box = MakeBox(6);
  EXPECT_EQ(box->rect(), (Rect{100, 100, 150, 21}));
  EXPECT_FALSE(box->list()->IsShown());
  Click(150, 110);
  EXPECT_TRUE(box->is_open());
  EXPECT_EQ(box->rect().h, 21 + 60);
  EXPECT_TRUE(box->list()->IsShown());
  EXPECT_TRUE(box->raised());
  EXPECT_EQ(host_.HitTest(150, 140), box->list()) << "the unfolded list covers the control below";
  Click(150, 110);
  EXPECT_FALSE(box->is_open()) << "a second click on the top row folds it";
  EXPECT_EQ(host_.HitTest(150, 140), below_);
}

TEST_F(ComboBoxTest, PickingARowSelectsReportsAndCloses) {
  CODComboBox* box = MakeBox(6);
  box->Select(0);
  host_.notes.clear();
  Click(150, 110);
  // Rows start inside the list's frame, 18 + 3 pixels below the top.
  Click(150, 100 + 18 + 3 + 1 * 15 + 7);
  EXPECT_FALSE(box->is_open());
  EXPECT_EQ(box->selection(), 1);
  EXPECT_EQ(box->CurrentText(), "choice1");
  // The report carries the box's id, 60, and comes once: the inner list's change does not reach
  // the host as a second note.
  EXPECT_EQ(host_.notes, (std::vector<std::pair<int, int>>{{60, kNotifySelChange}}));
  EXPECT_TRUE(box->HasFocus());
}

TEST_F(ComboBoxTest, ClickOutsideClosesWithoutReachingTheControlThere) {
  CODComboBox* box = MakeBox(3);
  auto* other = host_.Add<CODListBox>(62, Rect{400, 300, 100, 50});
  other->AddText("x");
  // Adding chose row 0, so it is cleared first; otherwise a press that got through would leave no
  // trace.
  other->Select(-1);
  Click(150, 110);
  ASSERT_TRUE(box->is_open());
  Click(420, 310);
  EXPECT_FALSE(box->is_open());
  EXPECT_EQ(other->selection(), -1) << "the closing press is used up";
  Click(420, 310);
  EXPECT_EQ(other->selection(), 0);
}

TEST_F(ComboBoxTest, ScrollBarOfTheOpenListScrollsWithoutClosing) {
  CODComboBox* box = MakeBox(12);
  Click(150, 110);
  CODScrollBar* bar = box->list()->scroll_bar();
  ASSERT_TRUE(bar->IsShown());
  Rect down = bar->Geometry().down;
  // The bar belongs to the open list, so pressing its arrow must not count as a click outside.
  Click(down.x + 5, down.y + 5);
  EXPECT_TRUE(box->is_open());
}

TEST_F(ComboBoxTest, KeysMoveTheChoiceOpenOrClosedAndEnterEscapeClose) {
  CODComboBox* box = MakeBox(4);
  box->Select(0);
  host_.SetFocus(box);
  host_.notes.clear();
  Key(kKeyDown);
  Key(kKeyDown);
  EXPECT_EQ(box->selection(), 2);
  EXPECT_FALSE(box->is_open());
  Key(kKeyPageDown);
  EXPECT_EQ(box->selection(), 3);
  Key(kKeyDown);
  EXPECT_EQ(box->selection(), 3) << "the last row stays";
  EXPECT_EQ(host_.notes.size(), 3u);
  box->Open();
  Key(kKeyUp);
  EXPECT_EQ(box->selection(), 2);
  Key(kKeyEnter);
  EXPECT_FALSE(box->is_open());
  box->Open();
  Key(kKeyEscape);
  EXPECT_FALSE(box->is_open());
  EXPECT_FALSE(host_.ended()) << "Escape folds the list and goes no further";
  box->Open();
  Key(kKeyTab);
  EXPECT_FALSE(box->is_open()) << "leaving the box folds it";
}

TEST_F(ComboBoxTest, AlwaysOpenKeepsItsListAndEditableTakesTyping) {
  auto* box = host_.Add<CODComboBox>(70, Rect{10, 10, 150, 90});
  box->SetAlwaysOpen(true);
  box->AddText("alpha");
  box->AddText("beta");
  EXPECT_EQ(box->rect().h, 90);
  EXPECT_TRUE(box->list()->IsShown());
  Click(500, 400);
  EXPECT_TRUE(box->is_open());

  auto* edit = host_.Add<CODComboBox>(71, Rect{300, 10, 150, 21});
  edit->SetEditable(true);
  edit->AddText("alpha");
  edit->AddText("beta");
  host_.notes.clear();
  Click(330, 18);
  ASSERT_TRUE(edit->editing());
  EXPECT_EQ(host_.focus()->id(), CODComboBox::kEditId);
  EXPECT_EQ(host_.focus()->text(), "beta");
  InputEvent t;
  t.type = InputType::kText;
  t.text = "x";
  host_.Dispatch(t);  // the whole text is marked: typing replaces it
  Key(kKeyEnter);
  EXPECT_FALSE(edit->editing());
  EXPECT_EQ(edit->CurrentText(), "x");
  EXPECT_EQ(edit->selection(), 1) << "a text of its own leaves the list alone";
  EXPECT_TRUE(edit->HasFocus());
  Click(330, 18);
  EXPECT_EQ(host_.focus()->text(), "x");
  // End takes the mark off and puts the caret behind the x, so the typed text is added to it:
  // xalPHA. Home and Delete remove the x, and Enter then matches the item without regard to case
  // and takes its spelling.
  Key(kKeyEnd);
  t.text = "alPHA";
  host_.Dispatch(t);
  Key(kKeyHome);
  Key(kKeyDelete);
  Key(kKeyEnter);
  EXPECT_EQ(edit->CurrentText(), "alpha");
  EXPECT_EQ(edit->selection(), 0) << "typing an item's text picks it";
  Click(300 + 150 - 8, 18);
  EXPECT_TRUE(edit->is_open()) << "the arrow unfolds an editable box";
}

TEST_F(ComboBoxTest, KeySearchPicksTheNextItemByItsFirstCharacter) {
  auto* box = host_.Add<CODKeySearchComboBox>(80, Rect{10, 10, 150, 21});
  for (const char* k : {"ALT", "BACKSPACE", "b", "CTRL", "bracket"}) box->AddText(k);
  box->Select(0);
  host_.SetFocus(box);
  std::vector<int> picked;
  // The search starts after the current row and wraps: from 0 the three b items come as 1, 2, 4
  // and then 1 again. With no match, as for z, the selection stays.
  for (const char* typed : {"b", "B", "b", "b", "c", "z"}) {
    InputEvent t;
    t.type = InputType::kText;
    t.text = typed;
    host_.Dispatch(t);
    picked.push_back(box->selection());
  }
  EXPECT_EQ(picked, (std::vector<int>{1, 2, 4, 1, 3, 3}));
}

TEST_F(ComboBoxTest, KeySearchBringsTheMatchIntoTheUnfoldedList) {
  auto* box = host_.Add<CODKeySearchComboBox>(81, Rect{10, 10, 150, 21});
  // Item 25 alone starts with K and is far below the first rows, so picking it has to scroll the
  // list.
  for (int i = 0; i < 30; ++i) box->AddText(i == 25 ? "KP_ENTER" : "F" + std::to_string(i));
  box->Select(0);
  host_.SetFocus(box);
  box->Open();
  ASSERT_EQ(box->list()->first_visible(), 0);
  InputEvent t;
  t.type = InputType::kText;
  t.text = "k";
  host_.Dispatch(t);
  EXPECT_EQ(box->selection(), 25);
  const int first = box->list()->first_visible();
  EXPECT_TRUE(first <= 25 && 25 < first + box->list()->visible_rows()) << first;
}

}  // namespace
}  // namespace kv::test
