/*
 * Drives the chat text pane through its messages and through key and wheel input, then checks
 * labels, colours, scrolling, the line limit and painting. MakePane puts a focused pane of five
 * rows into the host window, and AddLines fills it with numbered one-row messages, so the expected
 * scroll positions are simply the line count minus five.
 */
#include "ui/chat_edit.h"

#include "kit_fixture.h"
#include "ui/scroll_bar.h"

namespace kv::test {
namespace {

class ChatEditTest : public KitTest {
 protected:
  // Five rows of 15 pixels inside the 3-pixel frame.
  CODChatEdit* MakePane() {
    auto* pane = host_.Add<CODChatEdit>(60, Rect{10, 10, 300, 6 + 5 * 15});
    host_.SetFocus(pane);
    return pane;
  }
  static void AddLines(CODChatEdit* pane, int n, const char* sender = nullptr) {
    for (int i = 0; i < n; ++i) pane->AddMessage(sender, "line " + std::to_string(i));
  }
};

TEST_F(ChatEditTest, LabelsColoursAndTheOwnName) {
  CODChatEdit* pane = MakePane();
  pane->SetOwnName("Vex");
  // Differs from the own name in case only and still counts as the player's own; the label keeps
  // the sender's spelling.
  pane->AddMessage("vex", "mine");
  pane->AddMessage("Ann", "hers");
  pane->AddMessage(nullptr, "Reconnected.\r\n");
  pane->SetPrivateTarget("Ann");
  pane->AddMessage("Vex", "psst");
  pane->AddMessage("Vex", "loud again");
  ASSERT_EQ(pane->count(), 5);
  const ChatColours& c = pane->colours();
  EXPECT_EQ(pane->line(0).label, "<vex>");
  EXPECT_EQ(pane->line(0).label_color, c.own_label);
  EXPECT_EQ(pane->line(1).label_color, c.other_label);
  EXPECT_EQ(pane->line(1).text_color, c.other_text);
  EXPECT_FALSE(pane->line(2).has_label);
  EXPECT_EQ(pane->line(2).text, "Reconnected.");
  EXPECT_EQ(pane->line(3).label, "<Vex -> Ann>");
  EXPECT_EQ(pane->line(3).label_color, c.private_label);
  EXPECT_EQ(pane->line(3).text_color, Rgb(255, 255, 255));
  EXPECT_EQ(pane->line(4).label, "<Vex>") << "the private mark lasts one message";
}

TEST_F(ChatEditTest, NewLinesStayInViewUnlessThePlayerScrolledUp) {
  CODChatEdit* pane = MakePane();
  AddLines(pane, 5);
  EXPECT_FALSE(pane->scroll_bar()->visible()) << "exactly as many lines as fit";
  AddLines(pane, 5);
  EXPECT_TRUE(pane->scroll_bar()->visible());
  // 10 lines less the 5 that fit.
  EXPECT_EQ(pane->first_visible(), 5);
  Key(kKeyUp);
  EXPECT_EQ(pane->first_visible(), 0);
  AddLines(pane, 2);
  EXPECT_EQ(pane->first_visible(), 0) << "scrolled up: the view stays";
  Key(kKeyDown);
  EXPECT_EQ(pane->first_visible(), 0) << "Down leaves the view as it is";
  Wheel(50, 40, -1);
  Wheel(50, 40, -1);
  Wheel(50, 40, -1);
  // 12 lines less 5 rows is 7, the last position, so the next line makes it 8.
  EXPECT_EQ(pane->first_visible(), 7) << "the wheel reaches the end";
  AddLines(pane, 1);
  EXPECT_EQ(pane->first_visible(), 8) << "at the end again: new lines stay in view";
  pane->Clear();
  EXPECT_EQ(pane->count(), 0);
  EXPECT_EQ(pane->scroll_bar()->maximum(), 100);
  EXPECT_EQ(pane->scroll_bar()->pos(), 0);
}

TEST_F(ChatEditTest, FullPaneEmptiesBeforeTheNextMessage) {
  CODChatEdit* pane = MakePane();
  // One short of the 4096 limit. The next message would fill the pane, so the old lines go first
  // and it stands alone.
  AddLines(pane, CODChatEdit::kMaxLines - 1);
  ASSERT_EQ(pane->count(), 4095);
  pane->AddMessage("Ann", "one more");
  EXPECT_EQ(pane->count(), 1);
  EXPECT_EQ(pane->line(0).text, "one more");
  // A message whose lines would not fit in what is left empties it too.
  AddLines(pane, 4090);
  // The pane holds 4091 lines by now, and 2000 wide characters need far more rows than are left.
  pane->AddMessage(nullptr, std::string(2000, 'w'));
  EXPECT_LT(pane->count(), 200);
  EXPECT_EQ(pane->line(0).text.front(), 'w');
}

TEST_F(ChatEditTest, PaintsRowsInsideTheFrame) {
  CODChatEdit* pane = MakePane();
  pane->AddMessage("Ann", std::string(30, 'M'));
  Canvas dc(320, 100);
  dc.Fill(Rgb(1, 2, 3));
  pane->Paint(dc);
  EXPECT_EQ(dc.Pixel(10, 10), Rgb(128, 128, 128)) << "frame, with the focus";
  EXPECT_EQ(dc.Pixel(9, 9), Rgb(1, 2, 3)) << "nothing outside the control";
  bool text = false;
  // The frame starts at 10 and is 3 pixels thick, so the first text row covers y 13 to 27. A
  // single pixel that is not black is enough, whatever the font.
  for (int x = 14; x < 300 && !text; ++x)
    for (int y = 14; y < 28 && !text; ++y) text = dc.Pixel(x, y) != Rgb(0, 0, 0);
  EXPECT_TRUE(text) << "the first row shows the label and text";
}

}  // namespace
}  // namespace kv::test
