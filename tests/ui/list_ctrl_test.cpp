#include "platform/font.h"
#include "platform/settings_store.h"
#include "platform/timers.h"
#include "ui/list_ctrl.h"
#include "ui/scroll_bar.h"
#include "kit_fixture.h"

namespace kv::test {
namespace {

class ListCtrlTest : public KitTest {
 protected:
  // 5 whole rows of 15 pixels fit below the 16-pixel header.
  CODListCtrl* MakeList(int rows) {
    auto* list = host_.Add<CODListCtrl>(300, Rect{10, 20, 200, 16 + 5 * 15});
    // The widths add up to the list's 200 pixels, so the columns meet at x 110 and 160; the header
    // test relies on these edges.
    list->AddColumn("Name", 100);
    list->AddColumn("Ping", 50);
    list->AddColumn("Map", 50);
    for (int i = 0; i < rows; ++i) list->AddRow(nullptr, {"row" + std::to_string(i), std::to_string(i % 3), "m"});
    host_.notes.clear();
    return list;
  }
  // Centre of row i as shown now.
  static std::pair<int, int> RowPoint(const CODListCtrl& l, int i) {
    Rect a = l.RowsArea();
    // Meant for a row in view: for one above it the offset is negative and the point falls in the
    // header or higher. Ask again after scrolling.
    return {a.x + 20, a.y + (i - l.first_visible()) * l.row_height() + 7};
  }
};

TEST_F(ListCtrlTest, EmptyListIgnoresInputAndAnswersNothing) {
  CODListCtrl* l = MakeList(0);
  EXPECT_EQ(l->count(), 0);
  EXPECT_EQ(l->selected(), -1);
  EXPECT_EQ(l->Row(0), nullptr);
  EXPECT_EQ(l->RowData(-1), nullptr);
  EXPECT_EQ(l->CellText(0, 0), "");
  EXPECT_FALSE(l->scroll_bar_shown());
  host_.SetFocus(l);
  for (int key : {kKeyDown, kKeyUp, kKeyPageDown, kKeyEnd}) Key(key);
  Wheel(50, 60, -1);
  Click(50, 60);
  EXPECT_EQ(l->selected(), -1);
  EXPECT_TRUE(host_.notes.empty());
  Canvas dc(640, 480);
  l->Paint(dc);  // draws a header over an empty body without trouble
}

TEST_F(ListCtrlTest, OneRowStaysChosenWhateverMovesIt) {
  CODListCtrl* l = MakeList(1);
  EXPECT_EQ(l->selected(), 0);
  host_.SetFocus(l);
  for (int key : {kKeyDown, kKeyUp, kKeyPageDown, kKeyPageUp, kKeyEnd, kKeyHome}) Key(key);
  Wheel(50, 60, -1);
  Wheel(50, 60, 1);
  EXPECT_EQ(l->selected(), 0);
  EXPECT_EQ(l->first_visible(), 0);
  EXPECT_FALSE(l->scroll_bar_shown());
  EXPECT_TRUE(host_.notes.empty()) << "nothing moved, nothing reported";
}

TEST_F(ListCtrlTest, AddingSelectsTheNewRowAndScrollsItIntoView) {
  CODListCtrl* l = MakeList(5);
  EXPECT_EQ(l->visible_rows(), 5);
  EXPECT_EQ(l->selected(), 4);
  EXPECT_FALSE(l->scroll_bar_shown()) << "exactly as many rows as fit: no bar";
  EXPECT_FALSE(l->scroll_bar()->visible());
  int six = 6;
  l->AddRow(&six, {"row5"});
  EXPECT_TRUE(l->scroll_bar()->IsShown());
  EXPECT_EQ(l->selected(), 5);
  EXPECT_EQ(l->first_visible(), 1);
  EXPECT_EQ(l->RowsArea().w, 200 - 16);
  EXPECT_EQ(l->RowData(5), &six);
  EXPECT_EQ(l->RowFlags(5), kRowSelected | kRowFocused);
  EXPECT_EQ(l->RowFlags(4), 0u);

  // With selecting on add off, the insert at 0 must still push the selected index from 5 to 6;
  // left alone, it would name the former row 4.
  l->SuspendSelectOnAdd(true);
  l->InsertRow(0, nullptr, {"first"});
  EXPECT_EQ(l->selected(), 6) << "the selection moves with its row";
  EXPECT_EQ(l->CellText(0, 0), "first");
}

TEST_F(ListCtrlTest, RemovingKeepsTheSelectionOnItsRow) {
  CODListCtrl* l = MakeList(8);
  l->Select(5);
  l->RemoveRow(2);
  EXPECT_EQ(l->selected(), 4);
  EXPECT_EQ(l->CellText(4, 0), "row5");
  l->RemoveRow(4);
  EXPECT_EQ(l->selected(), -1) << "the selected row went";
  EXPECT_FALSE(l->RemoveRow(99));
  l->RemoveAllRows();
  EXPECT_EQ(l->count(), 0);
  EXPECT_EQ(l->scroll_bar()->minimum(), 0);
  EXPECT_EQ(l->scroll_bar()->maximum(), 100);
  EXPECT_EQ(l->scroll_bar()->pos(), 0);
}

TEST_F(ListCtrlTest, AMovedRowTakesItsFlagsAndTheSelectionFollows) {
  CODListCtrl* l = MakeList(8);
  l->Select(2);
  l->MoveRow(2, 6);  // the selected row itself
  EXPECT_EQ(l->selected(), 6);
  EXPECT_EQ(l->CellText(6, 0), "row2");
  EXPECT_TRUE(l->RowFlags(6) & kRowSelected);
  EXPECT_EQ(l->CellText(2, 0), "row3");
  l->MoveRow(7, 0);  // another row, from below the selection to above it
  EXPECT_EQ(l->selected(), 7);
  EXPECT_EQ(l->CellText(7, 0), "row2");
  l->MoveRow(0, 99);  // nowhere: nothing moves
  EXPECT_EQ(l->CellText(0, 0), "row7");
}

TEST_F(ListCtrlTest, SettingAllRowsForgetsTheSelectionAndThePlace) {
  CODListCtrl* l = MakeList(8);
  l->Select(7);
  ASSERT_GT(l->first_visible(), 0);
  int a = 0, b = 0, c = 0;
  l->SetRows({&a, &b, &c});
  EXPECT_EQ(l->count(), 3);
  EXPECT_EQ(l->RowData(0), &a);
  EXPECT_EQ(l->RowData(2), &c);
  EXPECT_EQ(l->CellText(0, 0), "");  // nothing of the old rows is left
  EXPECT_EQ(l->selected(), -1);
  EXPECT_TRUE(l->SelectedRows().empty());
  EXPECT_EQ(l->first_visible(), 0);
  EXPECT_FALSE(l->scroll_bar_shown());
  std::vector<void*> many(20, &a);
  l->SetRows(many);
  EXPECT_EQ(l->count(), 20);
  EXPECT_TRUE(l->scroll_bar_shown());
  EXPECT_EQ(l->scroll_bar()->maximum(), 20);
}

TEST_F(ListCtrlTest, FilledAgainTheListKeepsThePlayersRowAndPlace) {
  CODListCtrl* l = MakeList(0);
  l->set_multi_select(true);
  int d[20] = {};
  std::vector<void*> rows;
  for (int& x : d) rows.push_back(&x);
  l->SetRowsKeepingPlace(rows);
  EXPECT_EQ(l->selected(), -1) << "nothing chosen, nothing selected";
  l->Select(12);  // scrolled so that row 12 shows
  const int top = l->first_visible();
  ASSERT_GT(top, 0);
  void* top_data = l->RowData(top);
  // Filled again in another order with one server fewer before the chosen one.
  std::vector<void*> again(rows.rbegin(), rows.rend());
  again.erase(again.begin() + 1);
  l->SetRowsKeepingPlace(again);
  ASSERT_GE(l->selected(), 0);
  EXPECT_EQ(l->RowData(l->selected()), &d[12]);
  EXPECT_EQ(l->SelectedRows().size(), 1u);
  EXPECT_EQ(l->RowData(l->first_visible()), top_data) << "the row on top stays on top";
  // The chosen server filtered out: nothing selected, the top index kept.
  const int first = l->first_visible();
  std::vector<void*> without;
  for (void* p : again)
    if (p != &d[12] && p != top_data) without.push_back(p);
  l->SetRowsKeepingPlace(without);
  EXPECT_EQ(l->selected(), -1);
  EXPECT_TRUE(l->SelectedRows().empty());
  EXPECT_EQ(l->first_visible(), first);
}

TEST_F(ListCtrlTest, ClicksSelectCtrlClickClearsDoubleAndRightClickNotify) {
  CODListCtrl* l = MakeList(3);
  auto [x, y] = RowPoint(*l, 1);
  Click(x, y);
  EXPECT_EQ(l->selected(), 1);
  EXPECT_TRUE(l->HasFocus());
  Click(x, y);  // the same row again: no change to report
  // Ctrl on the selected row clears it even without multiple selection, and that counts as a
  // change.
  Click(x, y, kModCtrl);
  EXPECT_EQ(l->selected(), -1);
  Mouse(InputType::kMouseDown, x, y, 0, 1);
  Mouse(InputType::kMouseUp, x, y);
  // The first press of the pair selects the row and reports it; this one, with click count 2, adds
  // the double click alone.
  Mouse(InputType::kMouseDown, x, y, 0, 2);
  Mouse(InputType::kMouseUp, x, y);
  auto [rx, ry] = RowPoint(*l, 2);
  // The selection changes before the right click is reported, so a handler finds selected()
  // already on the row.
  Mouse(InputType::kMouseDown, rx, ry, 0, 1, 3);
  EXPECT_EQ(l->selected(), 2) << "the right button selects the row it is pressed on";
  Click(x, 20 + 16 + 4 * 15 + 5);  // below the last row: nothing
  EXPECT_EQ(l->selected(), 2);
  EXPECT_EQ(Codes(), (std::vector<int>{kNotifySelChange, kNotifySelChange, kNotifySelChange, kNotifyDoubleClick,
                                       kNotifySelChange, kNotifyRightClick}));
  for (auto [id, code] : host_.notes) EXPECT_EQ(id, 300);
}

// The system counts presses within a few pixels as a double click; rows are
// closer than that, so a press on the next row must not act.
TEST_F(ListCtrlTest, DoubleClickOnlyWhenBothPressesHitTheRow) {
  CODListCtrl* l = MakeList(3);
  auto [x, y1] = RowPoint(*l, 1);
  auto [x2, y2] = RowPoint(*l, 2);
  Mouse(InputType::kMouseDown, x, y1, 0, 1);
  Mouse(InputType::kMouseUp, x, y1);
  Mouse(InputType::kMouseDown, x2, y2, 0, 2);
  Mouse(InputType::kMouseUp, x2, y2);
  EXPECT_EQ(l->selected(), 2);
  EXPECT_EQ(Codes(), (std::vector<int>{kNotifySelChange, kNotifySelChange}));
  Mouse(InputType::kMouseDown, x2, y2, 0, 2);
  EXPECT_EQ(Codes().back(), kNotifyDoubleClick);
}

TEST_F(ListCtrlTest, MultiSelectWithCtrlAndShift) {
  CODListCtrl* l = MakeList(6);
  l->set_multi_select(true);
  // Worked out at the time of the call, since scrolling moves the points; six rows in a view of
  // five start with row 1 on top.
  auto at = [&](int i) { return RowPoint(*l, i); };
  Click(at(1).first, at(1).second);
  Click(at(3).first, at(3).second, kModShift);
  EXPECT_EQ(l->SelectedRows(), (std::vector<int>{1, 2, 3}));
  Click(at(2).first, at(2).second, kModCtrl);
  EXPECT_EQ(l->SelectedRows(), (std::vector<int>{1, 3}));
  Click(at(5).first, at(5).second, kModCtrl);
  EXPECT_EQ(l->SelectedRows(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(l->selected(), 5);
  // Row 0 is above the view, and its point would be 15 - 7 = 8 pixels above the rows, in the
  // header.
  l->EnsureVisible(0);
  Click(at(0).first, at(0).second);
  EXPECT_EQ(l->SelectedRows(), std::vector<int>{0});
}

TEST_F(ListCtrlTest, KeysMoveByRowAndPageWithinTheList) {
  CODListCtrl* l = MakeList(12);
  host_.SetFocus(l);
  l->Select(0);
  // Unlike in the list box, PageDown scrolls no further than needed: from 1 it goes to 6, and the
  // view starts at 6 - 5 + 1 = 2.
  struct Step {
    int key, selected, first;
  } steps[] = {
      {kKeyUp, 0, 0},       {kKeyDown, 1, 0},  {kKeyPageDown, 6, 2}, {kKeyPageDown, 11, 7},
      {kKeyDown, 11, 7},    {kKeyPageUp, 6, 6}, {kKeyHome, 0, 0},    {kKeyEnd, 11, 7},
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(l->selected(), s.selected) << s.key;
    EXPECT_EQ(l->first_visible(), s.first) << s.key;
  }
  // The moves are to 1, 6, 11, 6, 0 and 11. Up at the top and Down at the end are silent, and so
  // is the Select(0) call before the keys.
  EXPECT_EQ(host_.notes.size(), 6u) << "only real moves are reported";
}

TEST_F(ListCtrlTest, WheelUnderTheCursorMovesTheSelection) {
  CODListCtrl* l = MakeList(4);
  auto* other = host_.Add<CODListCtrl>(301, Rect{300, 20, 200, 100});
  other->AddRow(nullptr, {"x"});
  other->AddRow(nullptr, {"y"});
  host_.SetFocus(other);  // the focus is elsewhere: the wheel still goes where the cursor is
  l->Select(2);
  Wheel(50, 60, 1);
  EXPECT_EQ(l->selected(), 1);
  Wheel(50, 60, -1);
  Wheel(50, 60, -1);
  EXPECT_EQ(l->selected(), 3);
  EXPECT_EQ(other->selected(), 1);
  l->EnableWheel(false);
  Wheel(50, 60, 1);
  EXPECT_EQ(l->selected(), 3);
  Wheel(250, 300, 1);  // over nothing: the focused list turns
  EXPECT_EQ(other->selected(), 0);
}

TEST_F(ListCtrlTest, HeaderClickPicksAColumnAwayFromItsEdges) {
  CODListCtrl* l = MakeList(2);
  // A few pixels at both ends of a column belong to no column: near the edge at x 110, 107 is too
  // close and gives -1, while 105 gives column 0.
  struct Case {
    int x, column;
  } cases[] = {{10 + 3, -1}, {10 + 5, 0}, {10 + 95, 0}, {10 + 97, -1}, {10 + 120, 1}, {10 + 180, 2}, {10 + 199, -1}};
  for (const Case& c : cases) EXPECT_EQ(l->HeaderColumnAt(c.x, 25), c.column) << c.x;
  EXPECT_EQ(l->HeaderColumnAt(10 + 20, 40), -1) << "below the header";
  Click(10 + 120, 25);
  EXPECT_EQ(l->clicked_column(), 1);
  EXPECT_EQ(Codes(), std::vector<int>{kNotifyHeaderClick});
  EXPECT_EQ(l->selected(), 1) << "a header click leaves the selection alone";
}

TEST_F(ListCtrlTest, SortsByEachColumnBothWaysAndTheSelectionFollows) {
  CODListCtrl* l = MakeList(0);
  const char* rows[][3] = {{"b", "30", "z"}, {"c", "10", "x"}, {"a", "20", "y"}};
  for (auto& r : rows) l->AddRow(nullptr, {r[0], r[1], r[2]});
  l->Select(0);  // "b"
  // Reads the key anew on each call, so one comparer serves all the cases. The size gives the
  // column, -3 meaning cells[2], and the sign the direction; a key of 0 would index outside the
  // cells.
  auto compare = [l](const ListRow& a, const ListRow& b) {
    int key = l->sort_key();
    size_t col = size_t(std::abs(key) - 1);
    int c = a.cells[col].compare(b.cells[col]);
    return key > 0 ? c : -c;
  };
  auto names = [l] {
    std::string s;
    for (int i = 0; i < l->count(); ++i) s += l->CellText(i, 0);
    return s;
  };
  struct Case {
    int clicked;  // 1-based column
    int key;
    const char* order;
  } cases[] = {{1, -1, "cba"}, {1, 1, "abc"}, {2, 2, "cab"}, {2, -2, "bac"}, {3, 3, "cab"}, {3, -3, "bac"}};
  // An emptied history counts as column 1 ascending, so the first pick of column 1 already turns
  // it to -1.
  l->SetSortHistory({});
  for (const Case& c : cases) {
    l->MakeSortColumnPrimary(c.clicked);
    EXPECT_EQ(l->sort_key(), c.key);
    l->Sort(compare);
    EXPECT_EQ(names(), c.order) << c.key;
    EXPECT_EQ(l->CellText(l->selected(), 0), "b");
  }
  EXPECT_EQ(l->sort_history(), (std::vector<int>{-3, -2, 1}));
  l->MakeSortColumnPrimary(1);
  EXPECT_EQ(l->sort_history(), (std::vector<int>{1, -3, -2}));
  // Only the first n rows take part: by map, all three would give "cab".
  l->MakeSortColumnPrimary(3);
  l->Sort(compare, 2);
  EXPECT_EQ(names(), "abc");
}

TEST_F(ListCtrlTest, SortHistoryIsReadAndWrittenInTheSettings) {
  // Pieces that are empty, zero, too large or not a number are dropped, and the last piece needs
  // no semicolon. At most 14 keys are kept, so of the 16 here the last two go.
  struct Case {
    const char* text;
    std::vector<int> keys;
  } cases[] = {
      {"1;", {1}},
      {"8;-7;", {8, -7}},
      {"", {}},
      {"x;0;3;;-2", {3, -2}},
      {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"99999999999999;5;", {5}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSortHistory(c.text), c.keys) << c.text;
  EXPECT_EQ(FormatSortHistory({7, -6}), "7;-6;");

  WriteSettingText("Settings", "Test Sort Order", "-3;2;");
  {
    // A host of its own, so that the list is destroyed at the end of this block and what it saved
    // can be read below.
    Host h;
    auto* l = h.Add<CODListCtrl>(1, Rect{0, 0, 100, 100});
    l->LoadSortHistory("Test Sort Order");
    EXPECT_EQ(l->sort_key(), -3);
    l->MakeSortColumnPrimary(2);
  }
  EXPECT_EQ(ReadSettingText("Settings", "Test Sort Order", ""), "2;-3;") << "saved when the list is destroyed";
  CODListCtrl* fresh = MakeList(0);
  fresh->LoadSortHistory("Missing Sort Order");
  EXPECT_EQ(fresh->sort_history(), std::vector<int>{1});
}

TEST_F(ListCtrlTest, HeaderShowsTheSortArrowOfTheFirstKey) {
  PutSkin("up", 8, 8, Rgb(0, 255, 0));
  PutSkin("down", 8, 8, Rgb(0, 0, 255));
  CODListCtrl* l = MakeList(0);
  l->SetSortHistory({-3});
  Canvas dc(640, 480);
  l->Paint(dc);
  // Column 3 starts at 10 + 150; its arrow stands 2 pixels in.
  int x = 10 + 150 + 2 + 3;
  auto count = [&](Color c) {
    int n = 0;
    for (int y = 20; y < 36; ++y) n += dc.Pixel(x, y) == c;
    return n;
  };
  EXPECT_GT(count(Rgb(0, 0, 255)), 0) << "down arrow on column 3";
  EXPECT_EQ(count(Rgb(0, 255, 0)), 0);
  int lowest_down = 0;
  for (int y = 20; y < 36; ++y)
    if (dc.Pixel(x, y) == Rgb(0, 0, 255)) lowest_down = y;
  l->SetSortHistory({3});
  // Clears the earlier picture, whose pixels the scan could otherwise still find.
  dc.Fill(0);
  l->Paint(dc);
  int lowest_up = 0;
  for (int y = 20; y < 36; ++y)
    if (dc.Pixel(x, y) == Rgb(0, 255, 0)) lowest_up = y;
  EXPECT_EQ(lowest_down - lowest_up, 4) << "the down arrow stands 4 pixels lower";
  for (int y = 20; y < 36; ++y) EXPECT_NE(dc.Pixel(10 + 2 + 3, y), Rgb(0, 255, 0)) << "no arrow on column 1";
  l->ShowSortMark(false);
  dc.Fill(0);
  l->Paint(dc);
  EXPECT_EQ(count(Rgb(0, 255, 0)), 0) << "a list without sorting shows no arrow";
}

// A picture column of 16 pixels: its header picture stays in sight with
// the sort arrow beside it at the column's right edge.
TEST_F(ListCtrlTest, NarrowColumnShowsItsHeaderPictureBesideTheSortArrow) {
  PutSkin("up", 8, 8, Rgb(0, 255, 0));
  PutSkin("down", 8, 8, Rgb(0, 0, 255));
  PutSkin("mark", 16, 16, Rgb(255, 0, 0));
  auto* l = host_.Add<CODListCtrl>(301, Rect{10, 20, 200, 16 + 5 * 15});
  l->AddColumn("", 16);
  l->AddColumn("Name", 100);
  l->SetColumnPicture(0, LoadSkinBitmap("mark"));
  Canvas dc(640, 480);
  auto in_header = [&](int x, Color c) {
    for (int y = 20; y < 36; ++y)
      if (dc.Pixel(x, y) == c) return true;
    return false;
  };
  for (int key : {2, 1, -1}) {
    l->SetSortHistory({key});
    dc.Fill(0);
    l->Paint(dc);
    EXPECT_TRUE(in_header(10 + 4, Rgb(255, 0, 0))) << key << ": the picture shows";
    EXPECT_FALSE(in_header(10 + 14, Rgb(255, 0, 0))) << key << ": shrunk to leave the arrow its room";
    EXPECT_EQ(in_header(10 + 15, key > 0 ? Rgb(0, 255, 0) : Rgb(0, 0, 255)), key == 1 || key == -1) << key;
  }
}

TEST_F(ListCtrlTest, OwnerDrawsTheVisibleRowsOnly) {
  struct Owned : CODListCtrl {
    using CODListCtrl::CODListCtrl;
    std::vector<int> drawn;
    void DrawRow(Canvas&, const Rect&, int index, const ListRow&) override { drawn.push_back(index); }
  };
  auto* l = host_.Add<Owned>(302, Rect{0, 0, 200, 16 + 5 * 15});
  l->AddColumn("A", 100);
  for (int i = 0; i < 100; ++i) l->AddRow();
  // The view is at the end after adding. Row 50 is above it and comes in at the top, so 50 to 54
  // are drawn.
  l->Select(50);
  Canvas dc(640, 480);
  l->Paint(dc);
  EXPECT_EQ(l->drawn, (std::vector<int>{50, 51, 52, 53, 54}));
}

TEST_F(ListCtrlTest, DraggingTheThumbScrollsTheRows) {
  CODListCtrl* l = MakeList(50);
  l->Select(0);
  CODScrollBar::Parts p = l->scroll_bar()->Geometry();
  int x = p.thumb.x + 8, y = p.thumb.y + 2;
  Mouse(InputType::kMouseMove, x, y);
  Mouse(InputType::kMouseDown, x, y);
  EXPECT_TRUE(l->HasFocus()) << "pressing the bar focuses its list";
  Mouse(InputType::kMouseMove, x, p.track.bottom());
  Mouse(InputType::kMouseUp, x, p.track.bottom());
  // The thumb at its lowest stands for 50 - 5 = 45, the last start that still fills the view.
  EXPECT_EQ(l->first_visible(), 45);
  EXPECT_EQ(l->selected(), 0) << "scrolling leaves the selection alone";
}

TEST(Font, ShortenedTextEndsInDotsAndFits) {
  auto font = Font::Get("Arial", 11);
  std::string title = "A very long column title";
  int w = font->TextWidth("A very lo");
  std::string shown = font->Shorten(title, w);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_LE(font->TextWidth(shown), w);
  EXPECT_EQ(font->Shorten("Ping", 200), "Ping");
}

}  // namespace
}  // namespace kv::test
