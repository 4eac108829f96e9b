/*
 * Checks the tab row, the static label, the plain-text view with its layout function, and the
 * popup menu. Controls are placed in host_, worked by clicks, wheel turns and keys, and judged by
 * their state, by the notifications in host_.notes or by pixels painted on an off-screen Canvas.
 * Expected widths are mostly computed from the font or asked of the control, while frames, gaps
 * and colours are fixed numbers. Track runs a modal loop, so the menu's input is scripted
 * beforehand: OnOpen runs a script when the popup opens, and the events it posts are handled
 * inside Track.
 */
#include "platform/event_loop.h"
#include "ui/popup_menu.h"
#include "ui/scroll_bar.h"
#include "ui/static_text.h"
#include "ui/tab_ctrl.h"
#include "ui/text_view.h"
#include "kit_fixture.h"

namespace kv::test {
namespace {

// Rows of dc inside r holding a pixel of colour c.
std::vector<int> RowsWith(const Canvas& dc, const Rect& r, Color c) {
  std::vector<int> rows;
  for (int y = r.y; y < r.bottom(); ++y)
    for (int x = r.x; x < r.right(); ++x)
      if (dc.Pixel(x, y) == c) {
        // One hit is enough for a row, so rows come out once each in ascending order, and front
        // and back give the vertical extent of the colour.
        rows.push_back(y);
        break;
      }
  return rows;
}

bool Has(const Canvas& dc, const Rect& r, Color c) { return !RowsWith(dc, r, c).empty(); }

class TabTest : public KitTest {};

TEST_F(TabTest, LastAddedTabIsChosenAndLeadsTheRow) {
  auto* tabs = host_.Add<CODTabCtrl>(20, Rect{10, 10, 400, 30});
  for (const char* t : {"&Software", "Open&GL", "&Direct3D"}) tabs->AddTab(t);
  EXPECT_EQ(tabs->selection(), 2);
  EXPECT_TRUE(host_.notes.empty()) << "adding does not report";
  // The chosen tab stands at the left with 10 extra pixels and the full height of 30. The others
  // follow in index order, 5 pixels lower and 25 high.
  int lead = tabs->selected_width(2) + 10;
  EXPECT_EQ(tabs->TabRect(2), (Rect{10, 10, lead, 30}));
  EXPECT_EQ(tabs->TabRect(0), (Rect{10 + lead, 15, tabs->normal_width(0), 25}));
  EXPECT_EQ(tabs->TabRect(1), (Rect{10 + lead + tabs->normal_width(0), 15, tabs->normal_width(1), 25}));
  EXPECT_GT(tabs->selected_width(2), tabs->normal_width(2)) << "the chosen tab is drawn large";

  tabs->SetSelectedFirst(false);
  int n0 = tabs->normal_width(0), n1 = tabs->normal_width(1);
  EXPECT_EQ(tabs->TabRect(0), (Rect{10, 15, n0, 25}));
  // In plain index order the chosen tab keeps its 10 extra pixels, but 5 of them become a gap
  // before it and 5 stay in its width.
  EXPECT_EQ(tabs->TabRect(2), (Rect{10 + n0 + n1 + 5, 10, tabs->selected_width(2) + 5, 30}));
}

TEST_F(TabTest, ClickChoosesAndReportsSelectRules) {
  auto* tabs = host_.Add<CODTabCtrl>(20, Rect{10, 10, 400, 30});
  tabs->AddTab("One");
  tabs->AddTab("Two");
  // Read only after both tabs are added: "Two" is then chosen and leads the row, which pushes
  // "One" to its right.
  Rect one = tabs->TabRect(0);
  Click(one.x + 3, one.y + 5);
  EXPECT_EQ(tabs->selection(), 0);
  // An index past the end is ignored, while -1 clears the choice. The single entry in host_.notes
  // below is the click's, so neither of these calls reports, although both pass true.
  tabs->Select(5, true);
  EXPECT_EQ(tabs->selection(), 0);
  tabs->Select(1, false);
  tabs->Select(-1, true);
  EXPECT_EQ(tabs->selection(), -1);
  EXPECT_TRUE(tabs->TabRect(0).empty()) << "nothing is laid out without a chosen tab";
  EXPECT_EQ(host_.notes, (std::vector<std::pair<int, int>>{{20, kNotifySelChange}}));
  tabs->Select(0, false);
  host_.SetFocus(tabs);
  Key(kKeyRight);
  EXPECT_EQ(tabs->selection(), 1);
}

TEST_F(TabTest, TextsKeep31CharactersAndTheRowHolds4096Tabs) {
  auto* tabs = host_.Add<CODTabCtrl>(20, Rect{0, 0, 100, 30});
  tabs->AddTab(std::string(40, 'a'));
  EXPECT_EQ(tabs->TabText(0), std::string(31, 'a'));
  int data = 1;
  // Index 0 is already taken, so this fills the row exactly to kMaxTabs and the next AddTab has to
  // return -1.
  for (int i = 1; i < CODTabCtrl::kMaxTabs; ++i) ASSERT_EQ(tabs->AddDataTab(&data, "t"), i);
  EXPECT_EQ(tabs->AddTab("full"), -1);
  EXPECT_EQ(tabs->TabData(1), &data);
  EXPECT_EQ(tabs->TabData(CODTabCtrl::kMaxTabs), nullptr);
}

TEST(TabMarks, AmpersandMarksTheNextCharacter) {
  struct Case {
    const char* in;
    const char* out;
    int mark;
  } cases[] = {{"Open&GL", "OpenGL", 4}, {"&Software", "Software", 0}, {"R&&D", "R&D", -1}, {"end&", "end&", -1}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the function must write the mark even when there is
    // none. The mark is an index into the stripped text: in "OpenGL" 4 is the G. A doubled
    // ampersand becomes a plain one, and one at the very end stays.
    int mark = 9;
    EXPECT_EQ(StripPrefixMarks(c.in, &mark), c.out);
    EXPECT_EQ(mark, c.mark) << c.in;
  }
}

TEST_F(TabTest, SeparatorsStandRightOfEveryTabButTheLast) {
  auto* tabs = host_.Add<CODTabCtrl>(20, Rect{0, 0, 400, 30});
  tabs->AddTab("A");
  tabs->AddTab("B");
  tabs->AddTab("C");
  // With the first tab chosen, the order in the row is the same as the index order, so tab 2
  // really is the rightmost.
  tabs->Select(0, false);
  Canvas dc(640, 480);
  tabs->Paint(dc);
  const Color sep = Rgb(127, 127, 127);
  for (int i = 0; i < 3; ++i) {
    Rect t = tabs->TabRect(i);
    EXPECT_EQ(dc.Pixel(t.right() - 1, t.y + t.h / 2) == sep, i != 2) << i;
  }
}

class LabelTest : public KitTest {};

TEST_F(LabelTest, LongTextWrapsAndOpaqueLabelsFill) {
  auto* label = host_.Add<CODStatic>(30, Rect{0, 0, 60, 80}, "wrapping words wrapping words");
  Canvas dc(640, 480);
  label->Paint(dc);
  std::vector<int> rows = RowsWith(dc, label->rect(), Rgb(255, 255, 255));
  ASSERT_FALSE(rows.empty());
  // A span of more than 16 rows is taken as proof of more than one line of text.
  EXPECT_GT(rows.back() - rows.front(), 16) << "several lines";
  label->SetTransparent(false, Rgb(9, 9, 9));
  label->SetText("x");
  label->Paint(dc);
  EXPECT_EQ(dc.Pixel(1, 1), Rgb(9, 9, 9));
}

TEST_F(LabelTest, OffsetMovesTheText) {
  auto* label = host_.Add<CODStatic>(30, Rect{0, 0, 200, 20}, "Offset");
  label->SetFormat(kTextLeft);
  Canvas a(640, 480), b(640, 480);
  label->Paint(a);
  label->SetOffset(30, 5);
  label->Paint(b);
  // Scans column by column, so the first pixel found is the leftmost one. Each paint gets its own
  // canvas, or the unshifted text would still be found after the move.
  auto left = [](const Canvas& dc) {
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 20; ++y)
        if (dc.Pixel(x, y)) return x;
    return -1;
  };
  EXPECT_EQ(left(b) - left(a), 30);
}

class TextViewTest : public KitTest {};

TEST_F(TextViewTest, IndentationAndColumnsLineUp) {
  auto font = Font::Get("Arial", 11);
  std::vector<TextLine> lines = LayoutPlainText(*font,
                                                "COMMAND LINE\r\n"
                                                "  -windowed        run in a window\n"
                                                "  -console         enable the console\n"
                                                "\tWWWWWWWWWWWWWWWWWWW  wide\n",
                                                400);
  // Four line ends give five lines, the last one empty; "\r\n" counts as a single end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].runs[0].x, 0);
  ASSERT_EQ(lines[1].runs.size(), 2u);
  ASSERT_EQ(lines[2].runs.size(), 2u);
  EXPECT_GT(lines[1].runs[0].x, 0) << "leading blanks indent";
  EXPECT_EQ(lines[1].runs[0].x, lines[2].runs[0].x);
  // Both second columns start at character 19 (2 + 9 + 8 and 2 + 8 + 9), although the first words
  // differ in width. Only longer stretches of blanks part the columns: the single blanks in "run
  // in a window" stay inside one run.
  EXPECT_EQ(lines[1].runs[1].x, lines[2].runs[1].x) << "the second column lines up";
  EXPECT_EQ(lines[1].runs[1].text, "run in a window");
  // A first column too wide for its stop pushes its neighbour on, never over it.
  EXPECT_GE(lines[3].runs[1].x, lines[3].runs[0].x + font->TextWidth(lines[3].runs[0].text));
  EXPECT_TRUE(lines[4].runs.empty());
}

TEST_F(TextViewTest, WrappedLinesHangAtTheIndentation) {
  auto font = Font::Get("Arial", 11);
  std::vector<TextLine> lines = LayoutPlainText(*font, "    one two three four five six seven eight", 120);
  ASSERT_GT(lines.size(), 1u);
  for (const TextLine& l : lines) {
    ASSERT_FALSE(l.runs.empty());
    // Continuation lines start at the indentation of the first line, not at the left edge.
    EXPECT_EQ(l.runs[0].x, lines[0].runs[0].x);
    for (const TextRun& r : l.runs) EXPECT_LE(r.x + font->TextWidth(r.text), 120);
  }
  std::vector<TextLine> cut = LayoutPlainText(*font, std::string(200, 'm'), 50);
  EXPECT_GT(cut.size(), 5u) << "a word longer than the view is cut";
}

TEST_F(TextViewTest, ScrollBarWheelAndKeys) {
  // The height is five lines of 14 pixels plus a frame of 3 above and below. The scroll bar's 19
  // from the right edge is likewise its width of 16 plus the frame.
  auto* view = host_.Add<CODEdit>(40, Rect{10, 10, 300, 6 + 5 * 14});
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  auto* other = host_.Add<CODEdit>(41, Rect{400, 10, 100, 100});
  view->SetText("short");
  EXPECT_FALSE(view->scroll_bar_shown());
  EXPECT_FALSE(view->scroll_bar()->visible());
  view->SetText(text);
  EXPECT_TRUE(view->scroll_bar_shown());
  EXPECT_EQ(view->scroll_bar()->rect(), (Rect{10 + 300 - 19, 13, 16, 5 * 14}));
  host_.SetFocus(other);
  Wheel(100, 40, -1);
  EXPECT_EQ(view->first_line(), 3) << "the wheel turns the view under the cursor, focused or not";
  host_.SetFocus(view);
  Key(kKeyEnd);
  // The furthest the view can scroll, with the last line at the bottom; a further Down must not
  // pass it.
  int last = view->line_count() - view->visible_lines();
  EXPECT_EQ(view->first_line(), last);
  Key(kKeyDown);
  EXPECT_EQ(view->first_line(), last);
  Key(kKeyPageUp);
  EXPECT_EQ(view->first_line(), last - view->visible_lines());
  Key(kKeyHome);
  EXPECT_EQ(view->first_line(), 0);
  view->SetText(text);
  EXPECT_EQ(view->first_line(), 0) << "new text starts at the top";
}

TEST_F(TextViewTest, PaintsTextInItsColourInsideTheFrame) {
  auto* view = host_.Add<CODEdit>(40, Rect{0, 0, 200, 60});
  view->SetFont("Arial", 20);
  view->SetText("MMMM");
  Canvas dc(640, 480);
  view->Paint(dc);
  EXPECT_EQ(dc.Pixel(0, 0), Rgb(56, 56, 56));
  EXPECT_TRUE(Has(dc, {3, 3, 194, 54}, Rgb(240, 127, 24)));
}

class MenuTest : public KitTest {};

TEST_F(MenuTest, ItemsAreMeasuredFromTheFont) {
  CODMenu menu;
  menu.AddItem(1, "Connect");
  menu.AddSeparator();
  int w, h;
  menu.MeasureItem(1, &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_GE(h, 12);
  auto font = Font::Get("Arial", 11);
  menu.MeasureItem(0, &w, &h);
  // The wider of two measures wins: 1.3 times the character count in widths of "x" plus 10, or the
  // real text plus 8. With an "x" 6 pixels wide, the 7 letters give 10 + int(54.6) = 64.
  EXPECT_EQ(w, std::max(10 + int(1.3 * 7 * font->TextWidth("x")), font->TextWidth("Connect") + 8));
}

TEST_F(MenuTest, GreyedItemStaysGreyWhenSelected) {
  CODMenu menu("Arial", 16);
  menu.AddItem(1, "Remove", true);
  menu.AddItem(2, "Refresh");
  Canvas dc(200, 40);
  Rect r{0, 0, 200, 20};
  // DrawItem takes the item's index, not its id. The three draws share one canvas, so the check
  // that the lit colour is absent has to come before item 1 is drawn in it.
  menu.DrawItem(dc, r, 0, true);
  EXPECT_TRUE(Has(dc, r, Rgb(127, 127, 127)));
  EXPECT_FALSE(Has(dc, r, Rgb(255, 180, 24)));
  // Selection still shows on a greyed item, but only as the background.
  EXPECT_EQ(dc.Pixel(1, 1), Rgb(80, 56, 24));
  menu.DrawItem(dc, r, 1, true);
  EXPECT_TRUE(Has(dc, r, Rgb(255, 180, 24)));
  menu.DrawItem(dc, r, 1, false);
  EXPECT_TRUE(Has(dc, r, Rgb(255, 255, 255)));
}

TEST_F(MenuTest, TrackReturnsThePickedItem) {
  CODMenu menu;
  menu.AddItem(11, "Connect");
  menu.AddItem(12, "Remove", true);
  menu.AddSeparator();
  menu.AddItem(13, "Refresh");
  int w, h, iw, ih;
  menu.Size(&w, &h);
  menu.MeasureItem(0, &iw, &ih);
  auto post = [](InputType t, int x, int y) {
    InputEvent e;
    e.type = t;
    e.x = x;
    e.y = y;
    PostInputEvent(e);
  };
  struct Case {
    std::function<void(CDialog&)> script;
    int result;
  } cases[] = {
      {[&](CDialog& d) {
         // Positions are worked out from the popup's own rectangle, because Track may move it away
         // from the point asked for. Rows start 1 pixel down, and the separator is counted as a
         // full row.
         int x = d.rect().x + 10, y = d.rect().y + 1 + 3 * ih + ih / 2;  // after the separator
         post(InputType::kMouseMove, x, y);
         post(InputType::kMouseDown, x, y);
         post(InputType::kMouseUp, x, y);
       },
       13},
      {[&](CDialog& d) {
         // A click here does not close the menu, so Escape is needed to end the loop; Track then
         // returns 0, as it does for a press outside.
         int x = d.rect().x + 10, y = d.rect().y + 1 + ih + ih / 2;  // the greyed item: nothing
         post(InputType::kMouseDown, x, y);
         post(InputType::kMouseUp, x, y);
         PostKey(kKeyEscape);
       },
       0},
      {[&](CDialog& d) { post(InputType::kMouseDown, d.rect().right() + 30, d.rect().y); }, 0},
      {[&](CDialog&) {
         PostKey(kKeyDown);
         PostKey(kKeyDown);
         PostKey(kKeyDown);
         PostKey(kKeyEnter);
       },
       13},
  };
  for (const Case& c : cases) {
    // The script must be set before Track, which does not return until the popup closes.
    OnOpen(c.script);
    EXPECT_EQ(menu.Track(host_, 600, 470), c.result);
  }
  Rect placed;
  OnOpen([&](CDialog& d) {
    placed = d.rect();
    d.EndDialog(0);
  });
  menu.Track(host_, 600, 470);
  // At (600, 470) only 40 by 10 pixels are left of the 640 by 480 window, so the popup is moved
  // until its lower right corner meets the window's.
  EXPECT_EQ(placed, (Rect{640 - w, 480 - h, w, h})) << "kept inside the launcher window";
}

}  // namespace
}  // namespace kv::test
