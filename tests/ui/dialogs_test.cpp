/*
 * Runs modal dialogs from opening to result without a user. A test installs an OnOpen hook and
 * then calls DoModal; the hook runs once the dialog is open, reads its items and posts keys, text
 * or clicks, which the dialog's loop handles before DoModal returns. A hook stays in place until
 * it is replaced, and what it sees is copied to locals for checking afterwards. Captions, colours
 * and button images come from shared tables that a test fills before it creates the dialog.
 */
#include "base/launcher.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "platform/font.h"
#include "platform/event_loop.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/dlg_base.h"
#include "ui/input_dlg.h"
#include "ui/prompt_dlg.h"
#include "ui/readme_dlg.h"
#include "ui/text_view.h"
#include "ui/ui_hooks.h"
#include "ui_fixture.h"

namespace kv::test {
namespace {

class DialogTest : public UiTest {
 protected:
  void SetUp() override {
    // The shared fixture is prepared first and the text table filled after it. Button captions and
    // the fallback for an absent readme are looked up by these numbers.
    UiTest::SetUp();
    UseTexts("280 \"OK\"\n251 \"Cancel\"\n247 \"Done\"\n229 \"No readme here.\"\n");
  }
};

TEST_F(DialogTest, PromptTypesChooseButtonsAndCheckBox) {
  // Escape gives the Cancel result for each of these types, even type 1, where the Cancel button
  // is hidden. Both items exist in all four types and only their visibility differs, so they can
  // be read without a null check.
  struct Case {
    int type;
    bool cancel_shown, check_shown;
  } cases[] = {{1, false, false}, {0, true, false}, {2, true, false}, {-2, true, true}};
  for (const Case& c : cases) {
    bool cancel = false, check = false;
    OnOpen([&](CDialog& d) {
      cancel = d.Item(kIdCancel)->visible();
      check = d.Item(1000)->visible();
      PostKey(kKeyEscape);
    });
    CPromptDlg dlg(c.type);
    dlg.SetMessage("Hello");
    EXPECT_EQ(dlg.DoModal(), kIdCancel) << c.type;
    EXPECT_EQ(cancel, c.cancel_shown) << c.type;
    EXPECT_EQ(check, c.check_shown) << c.type;
  }
}

TEST_F(DialogTest, YesNoCaptionsComeFromTheTextTable) {
  UseTexts("280 \"OK\"\n251 \"Cancel\"\n2403 \"Ja\"\n2404 \"Nein\"\n");
  std::string yes, no;
  OnOpen([&](CDialog& d) {
    // Yes and No keep the ids of OK and Cancel; only the captions change, so callers see the same
    // two results from DoModal.
    yes = d.Item(kIdOk)->text();
    no = d.Item(kIdCancel)->text();
    PostKey(kKeyEscape);
  });
  CPromptDlg dlg(kPromptKindYesNo);
  dlg.SetMessage("Really?");
  dlg.DoModal();
  EXPECT_EQ(yes, "Ja");
  EXPECT_EQ(no, "Nein");
}

TEST_F(DialogTest, PromptButtonsAndEnterGiveTheirResults) {
  // Enter presses the focused button (OK at first); clicking Cancel cancels;
  // Enter with Cancel focused cancels too.
  OnOpen([](CDialog&) { PostKey(kKeyEnter); });
  EXPECT_EQ(CPromptDlg(0).DoModal(), kIdOk);
  OnOpen([](CDialog& d) { PostClick(d, *d.Item(kIdCancel)); });
  EXPECT_EQ(CPromptDlg(0).DoModal(), kIdCancel);
  OnOpen([](CDialog& d) {
    d.SetFocus(d.Item(kIdCancel));
    PostKey(kKeyEnter);
  });
  EXPECT_EQ(CPromptDlg(0).DoModal(), kIdCancel);
}

TEST_F(DialogTest, PromptCheckBoxStateComesBack) {
  OnOpen([](CDialog& d) {
    // The check box is clicked before OK because OK ends the dialog. Its state can still be read
    // from the dialog object after DoModal returns.
    PostClick(d, *d.Item(1000));
    PostClick(d, *d.Item(kIdOk));
  });
  CPromptDlg dlg(-1);
  dlg.SetTitle("Title");
  dlg.SetCheckboxText("Do not ask again");
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(dlg.checkbox_state(), 1);
}

// The prompt as the player sees it, painted into a launcher-sized canvas.
Canvas PaintPrompt(CPromptDlg& dlg, Rect* box, std::function<void(CDialog&)> also = nullptr) {
  // The hook holds references to this canvas and to the parameters, so it is cleared before
  // returning. The optional callback runs before the painting, and the dialog ends itself, so no
  // input is needed.
  Canvas screen(640, 480);
  OnOpen([&](CDialog& d) {
    if (also) also(d);
    d.PaintTo(screen);
    *box = d.rect();
    d.EndDialog(kIdOk);
  });
  dlg.DoModal();
  OnOpen(nullptr);
  return screen;
}

TEST_F(DialogTest, LongPromptShowsItsStartAndWholeLinesOnly) {
  std::string text = "FIRST";
  for (int i = 0; i < 60; ++i) text += " words";
  text += " LAST";
  // A distinctive text colour lets the scan below tell caption pixels from the rest. The file has
  // to be written before the table is loaded from it.
  Put("tessaly/gfx/shell/colors.lst", "PROMPT_TEXT_COLOR 1 200 3\n");
  LoadColourTable();
  CPromptDlg dlg(1);
  dlg.SetMessage(text);
  Rect box;
  Canvas screen = PaintPrompt(dlg, &box);
  const Color ink = ColorFromTable(ColourByName("PROMPT_TEXT_COLOR"));
  // These become the first and last rows that hold a pixel of exactly the text colour, with -1
  // meaning none was found. One hit per row is enough, so the break leaves only the inner loop.
  int top = -1, bottom = -1;
  for (int y = box.y; y < box.bottom(); ++y)
    for (int x = box.x; x < box.right(); ++x)
      if (screen.Pixel(x, y) == ink) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  ASSERT_GE(top, 0);
  auto font = Font::Get("Arial", 16, kWeightHeavy);
  EXPECT_LT(top - (box.y + 15), font->LineHeight()) << "the first line stands at the top of the text box";
  // Item rectangles are relative to the dialog, so box.y is added to get a row on the canvas.
  const int buttons_top = box.y + dlg.Item(kIdOk)->rect().y;
  EXPECT_LT(bottom, buttons_top - 2) << "the last line stays clear of the buttons";
  const int text_h = buttons_top - 6 - (box.y + 15);
  // The integer division drops a line that would fit only in part. With a text height of 100 and
  // lines of 18, for example, 5 lines fit and the last starts 4 * 18 = 72 rows below the first.
  int last_line_top = box.y + 15 + (text_h / font->LineHeight() - 1) * font->LineHeight();
  EXPECT_GE(bottom, last_line_top) << "as many whole lines as fit";
}

TEST_F(DialogTest, WidenedPromptButtonsStretchTheirStripCellsAndTheBoxKeepsItsColour) {
  UseTexts("280 \"OK\"\n251 \"Cancel\"\n78 \"100 26\"\n494 \"1\"\n");
  Put("tessaly/gfx/shell/colors.lst", "PROMPT_BG_COLOR 10 20 30\n");
  LoadColourTable();
  PutSkin("btns_main", 100, 26 * 3 * 23, Rgb(200, 10, 10));
  // The strip is loaded only after its texts and its image are in place.
  MainButtonStrip().Load();
  CPromptDlg dlg(-1);
  dlg.SetCheckboxText("x");
  Rect ok, check, box;
  Canvas screen = PaintPrompt(dlg, &box, [&](CDialog& d) {
    ok = d.Item(kIdOk)->rect();
    check = d.Item(1000)->rect();
  });
  EXPECT_EQ(ok.w, 130);
  // The strip is 100 pixels wide and the button 130, so this sample at column 127 shows the
  // strip's red only if the cell was stretched rather than drawn at its own width.
  Color end = screen.Pixel(box.x + ok.right() - 3, box.y + ok.y + ok.h / 2);
  EXPECT_GE(end >> 16, 200u) << "the cell reaches the widened button's right end";
  EXPECT_EQ(end & 0xFFFF, 0x3838u);
  EXPECT_EQ(screen.Pixel(box.x + check.right() - 2, box.y + check.y + 2), Rgb(10, 20, 30))
      << "the check box stands on PROMPT_BG_COLOR";
}

// A dialog of one colour at a given place.
class SolidDialog : public CDialog {
 public:
  SolidDialog(Rect r, Color c, CDialog* parent) : CDialog(0, parent), r_(r), c_(c) {}

 protected:
  bool OnInitDialog() override {
    SetRect(r_);
    return true;
  }
  void PaintClient(Canvas& mem) override { mem.Fill(c_); }

 private:
  Rect r_;
  Color c_;
};

TEST_F(DialogTest, AMessageSaidAsAWindowClosesIsNotDrawnOverIt) {
  const Color back_colour = Rgb(10, 20, 30), window_colour = Rgb(200, 0, 0);
  SolidDialog back({0, 0, Launcher().launcher_width, Launcher().launcher_height}, back_colour, nullptr);
  SolidDialog window({100, 100, 200, 120}, window_colour, &back);
  Color under_message = 0, before_end = 0;
  // This hook takes the place of a message box, so no further dialog opens. It redraws the stack
  // at the moment a message would appear, when the closing window's DoModal has not yet returned.
  SetPromptHook([&](int, const std::string&) {
    CDialog::ComposeStack();
    under_message = CDialog::Screen().Pixel(150, 150);
    return kPromptOk;
  });
  OnOpen([&](CDialog& d) {
    // The hook runs for both dialogs, nested: the back one opens the window from inside its own
    // hook and ends itself once the window has returned. The sample taken before EndDialog proves
    // that the window really was on the screen at (150, 150).
    if (&d == &back) {
      window.DoModal();
      back.EndDialog(kIdOk);
    } else {
      before_end = CDialog::Screen().Pixel(150, 150);
      // The window is done (a download that failed) and says why as it goes.
      window.EndDialog(kIdCancel);
      ShowPrompt(0, "It failed.");
    }
  });
  back.DoModal();
  EXPECT_EQ(before_end, window_colour);
  EXPECT_EQ(under_message, back_colour) << "the closed window is not left under the message";
}

TEST_F(DialogTest, PromptHookMapsResults) {
  InstallPromptHook();
  OnOpen([](CDialog&) { PostKey(kKeyEscape); });
  EXPECT_EQ(ShowPrompt(0, "Sure?"), kPromptCancel);
  OnOpen([](CDialog&) { PostKey(kKeyEnter); });
  EXPECT_EQ(ShowPrompt(1, "Done."), kPromptOk);
  // The Enter hook from above is still installed. The same key now maps to Yes instead of OK
  // because the result depends on the kind of prompt.
  EXPECT_EQ(ShowPrompt(kPromptKindYesNo, "Delete?"), kPromptYes);
  OnOpen([](CDialog&) { PostKey(kKeyEscape); });
  EXPECT_EQ(ShowPrompt(kPromptKindYesNo, "Delete?"), kPromptNo);
}

TEST_F(DialogTest, InputDialogReturnsTypedTextOnEnter) {
  OnOpen([](CDialog&) {
    // The two pieces of text arrive as separate events and are joined in the field. Enter accepts
    // this dialog although an edit field is in use.
    PostText("sec");
    PostText("ret");
    PostKey(kKeyEnter);
  });
  CInputDlg dlg;
  dlg.SetMessage("Password?");
  dlg.SetHiddenInput(true);
  std::string shown;
  dlg.SetText("");
  ASSERT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(dlg.text(), "secret");

  OnOpen([&](CDialog& d) {
    auto& in = static_cast<CInputDlg&>(d);
    PostText("abc");
    // OnText acts at once, while the posted "abc" still waits in the queue. The field holds "keep"
    // plus "xy" when it is read, hence six stars.
    in.edit()->OnText("xy");
    shown = in.edit()->DisplayText();
    PostKey(kKeyEscape);
  });
  CInputDlg hidden;
  hidden.SetHiddenInput(true);
  hidden.SetText("keep");
  EXPECT_EQ(hidden.DoModal(), kIdCancel);
  EXPECT_EQ(hidden.text(), "keep") << "cancel leaves the text unchanged";
  EXPECT_EQ(shown, "******");
}

// A pop-up with an edit field and an OK button.
class EditBox : public CDlgPopupBase {
 public:
  EditBox() : CDlgPopupBase(0, nullptr) {}
  // steps counts the calls of StepHook, and step_ones says how many of them return 1. steps_at_key
  // keeps the count at the moment Escape arrives, and stays -1 if it does not.
  int steps = 0, step_ones = 3, steps_at_key = -1;

 protected:
  bool OnInitDialog() override {
    PlacePopup(200, 100);
    SetFocus(Add<CBorderLessEdit>(9, Rect{10, 10, 100, 20}));
    Add<CODBlendBtn>(kIdOk, Rect{10, 50, 60, 20}, "OK");
    Add<CODBlendBtn>(kIdCancel, Rect{100, 50, 60, 20}, "Cancel");
    return true;
  }
  // The count goes up before the comparison, so with step_ones at 5 calls one to five return 1 and
  // the sixth returns 0.
  int StepHook() override { return ++steps <= step_ones ? 1 : 0; }
  bool PreTranslate(const InputEvent& e) override {
    // The count is noted before the base class handles the key, since that handling may close the
    // dialog.
    if (e.type == InputType::kKeyDown && e.key == kKeyEscape) steps_at_key = steps;
    return CDlgPopupBase::PreTranslate(e);
  }
};

TEST_F(DialogTest, EnterInAnEditFieldDoesNotPressOk) {
  OnOpen([](CDialog&) {
    // The x typed after Enter proves that the dialog stayed open; the Cancel result then comes
    // from Escape.
    PostKey(kKeyEnter);
    PostText("x");
    PostKey(kKeyEscape);
  });
  EditBox box;
  EXPECT_EQ(box.DoModal(), kIdCancel);
  EXPECT_EQ(static_cast<CBorderLessEdit*>(box.Item(9))->text(), "x");
}

TEST_F(DialogTest, PositiveStepHookHoldsMessagesBack) {
  OnOpen([](CDialog&) { PostKey(kKeyEscape); });
  EditBox box;
  box.step_ones = 5;
  EXPECT_EQ(box.DoModal(), kIdCancel);
  EXPECT_EQ(box.steps_at_key, 6) << "the key is handled only after the hook returned 0";
}

TEST_F(DialogTest, QuitMessageEndsEveryLoop) {
  OnOpen([](CDialog&) {
    InputEvent q;
    q.type = InputType::kQuit;
    PostInputEvent(q);
  });
  EditBox box;
  // The result -1 differs from both button results, so a caller can tell a quit from a choice.
  EXPECT_EQ(box.DoModal(), -1);
  InputEvent again;
  ASSERT_TRUE(PollInputEvent(again));
  EXPECT_EQ(again.type, InputType::kQuit) << "the quit is posted again for the loops below";
}

TEST_F(DialogTest, ReadmeShowsOneLinePerLine) {
  // The last line has no line end, and the view's text must not gain one.
  Put("tessaly/readme.txt", "first\r\nsecond\r\nthird");
  std::string text;
  OnOpen([&](CDialog& d) {
    text = static_cast<CReadmeDlg&>(d).view()->text();
    PostKey(kKeyEnter);  // Done has the focus
  });
  CReadmeDlg readme;
  EXPECT_EQ(readme.DoModal(), kIdOk);
  EXPECT_EQ(text, "first\nsecond\nthird");
}

TEST_F(DialogTest, ReadmeMissingShowsText229) {
  std::string text;
  OnOpen([&](CDialog& d) {
    text = static_cast<CReadmeDlg&>(d).view()->text();
    PostKey(kKeyEscape);
  });
  CReadmeDlg readme;
  readme.DoModal();
  EXPECT_EQ(text, "No readme here.");
}

TEST(LineEnds, TextModeReading) {
  // A pair of carriage return and newline counts as one line end, so two pairs give two newlines
  // and not four. A lone carriage return also becomes a newline, even as the last character.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"a\nb\r", "a\nb\n"}, {"\r\n\r\n", "\n\n"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(NormaliseLineEnds(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kv::test
