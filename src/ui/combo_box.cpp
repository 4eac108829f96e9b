/*
 * Joins a list and an edit line into one drop-down: the box draws the top row, the child list
 * holds the items and the selection, and the child edit line covers the text while the player
 * types. Folding, unfolding and resizing go through Place, which sets all three rectangles.
 * Choices come back from the list through OnChildNotify, typed text through EndEdit, and both are
 * reported as a selection change. Row drawing runs from the list back into the box's DrawItem, so
 * a subclass can replace it.
 */
#include "ui/combo_box.h"

#include <algorithm>

#include "base/utf8.h"
#include "platform/text_util.h"
#include "ui/borderless_edit.h"
#include "ui/dialog.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"

namespace kv {
namespace {

constexpr int kFrame = 3;
constexpr int kRow = 15;

// The drop-down: rows drawn by the combo box, presses reported to it.
class ComboList : public CODListBox {
 public:
  ComboList(CDialog* parent, int id, const Rect& rect, CODComboBox* box)
      : CODListBox(parent, id, rect), box_(box) {}
  void OnMouseDown(int x, int y) override {
    CODListBox::OnMouseDown(x, y);
    box_->ListClicked();
  }
  // Names the base method outright: a virtual call would go to the DrawItem below, into the box
  // and back here without end.
  void DrawRow(Canvas& dc, const Rect& r, int index, bool selected) { CODListBox::DrawItem(dc, r, index, selected); }

 protected:
  void DrawItem(Canvas& dc, const Rect& r, int index, bool selected) override;

 private:
  CODComboBox* box_;
};

// Typing in the top row of an editable box; Enter, Escape or leaving ends it.
class ComboEdit : public CBorderLessEdit {
 public:
  ComboEdit(CDialog* parent, int id, const Rect& rect, CODComboBox* box) : CBorderLessEdit(parent, id, rect), box_(box) {}
  bool OnKeyDown(int key, int mods) override {
    if (key == kKeyEnter || key == kKeyEscape || key == kKeyTab) {
      // Returning true keeps these keys from the dialog, where Escape would cancel and Tab would
      // move the focus. Escape keeps the typed text just as Enter does.
      box_->EndEdit();
      return true;
    }
    return CBorderLessEdit::OnKeyDown(key, mods);
  }
  void OnFocus(bool gained) override {
    CBorderLessEdit::OnFocus(gained);
    if (!gained) box_->EndEdit();
  }

 private:
  CODComboBox* box_;
};

}  // namespace

// The box's own row drawing serves its list; ComboList calls through it.
class ComboDraw {
 public:
  static void Item(CODComboBox* box, Canvas& dc, const Rect& r, int index, bool selected) {
    box->DrawItem(dc, r, index, selected, false);
  }
};

namespace {
void ComboList::DrawItem(Canvas& dc, const Rect& r, int index, bool selected) {
  ComboDraw::Item(box_, dc, r, index, selected);
}
}  // namespace

CODComboBox::CODComboBox(CDialog* parent, int id, const Rect& rect) : Control(parent, id, rect), base_(rect) {
  top_font_ = Font::Get("Arial", 12);
  row_font_ = Font::Get("Arial", 11);
  arrow_ = LoadSkinBitmap("sm_dnarw", kSkinIconBound);
  arrow_hover_ = LoadSkinBitmap("sm_dnarf", kSkinIconBound);
  list_ = AddChild<ComboList>(kListId, Rect{}, this);
  list_->SetRowHeight(kRow);
  edit_ = AddChild<ComboEdit>(kEditId, Rect{}, this);
  edit_->Show(false);
  Place();
}

CODComboBox::~CODComboBox() {
  // The dialog holds a plain pointer to its pop-up, which must not outlive the box.
  if (parent() && parent()->popup() == this) parent()->SetPopup(nullptr);
}

void CODComboBox::OnRectChanged() {
  if (placing_) return;
  base_ = rect();
  Place();
}

// With the default list height of 60, an open box is 21 + 60 = 81 pixels high; its list starts 18
// down, over the closed row's lower frame, and is 63 high. base_ stays as given, so folding can
// return to it. placing_ keeps OnRectChanged from taking the box's own SetRect for a new base and
// calling back in.
void CODComboBox::Place() {
  placing_ = true;
  int h = always_open_ ? base_.h : open_ ? kClosedHeight + list_height_ : kClosedHeight;
  Rect r{base_.x, base_.y, base_.w, std::max(kClosedHeight, h)};
  SetRect(r);
  list_->SetRect({r.x, r.y + kClosedHeight - kFrame, r.w, r.h - (kClosedHeight - kFrame)});
  list_->Show(open_ || always_open_);
  Rect top = TopRow();
  edit_->SetRect({top.x, top.y, top.w - kRow, top.h});
  placing_ = false;
  Invalidate();
}

Rect CODComboBox::TopRow() const { return {rect().x + kFrame, rect().y + kFrame, rect().w - 2 * kFrame, kRow}; }

Rect CODComboBox::ArrowRect() const {
  Rect top = TopRow();
  return {top.right() - kRow, top.y, kRow, kRow};
}

int CODComboBox::AddText(std::string_view text) { return list_->AddText(text); }
int CODComboBox::AddData(void* data, std::string_view text) { return list_->AddData(data, text); }
void CODComboBox::Clear() {
  list_->Clear();
  edited_ = false;
  edit_text_.clear();
  Invalidate();
}
int CODComboBox::count() const { return list_->count(); }
const std::string& CODComboBox::ItemText(int index) const { return list_->ItemText(index); }
void* CODComboBox::ItemData(int index) const { return list_->ItemData(index); }
int CODComboBox::FindText(std::string_view text) const { return list_->FindText(text); }
void CODComboBox::Select(int index) { list_->Select(index); }
int CODComboBox::selection() const { return list_->selection(); }

void CODComboBox::SetListHeight(int pixels) {
  list_height_ = std::max(kRow + 2 * kFrame, pixels);
  Place();
}

// Setting open_ as well makes Open return early, and Close refuses while always_open_ holds, so
// neither one raises or folds the box.
void CODComboBox::SetAlwaysOpen(bool on) {
  always_open_ = on;
  open_ = on;
  Place();
}

std::string CODComboBox::CurrentText() const {
  if (editing_) return edit_->text();
  if (edited_) return edit_text_;
  return ItemText(selection());
}

void CODComboBox::Open() {
  if (open_ || !IsShown() || !enabled()) return;
  open_ = true;
  edited_ = edited_ && editable_;
  Place();
  Raise(true);
  if (parent()) parent()->SetPopup(this);
  // The unfolded list starts where the choice is.
  if (selection() >= 0) list_->scroll_bar()->SetPos(selection());
}

void CODComboBox::Close() {
  if (always_open_ || !open_) return;
  open_ = false;
  if (parent() && parent()->popup() == this) parent()->SetPopup(nullptr);
  Raise(false);
  Place();
}

void CODComboBox::ListClicked() {
  if (parent()) parent()->SetFocus(this);
  Close();
}

void CODComboBox::StartEdit() {
  // Read before editing_ is set, since CurrentText would then answer from the edit line, which
  // still holds its old text.
  std::string current = CurrentText();
  editing_ = true;
  edit_->SetText(current);
  edit_->SelectAll();
  edit_->Show(true);
  if (parent()) parent()->SetFocus(edit_);
  Invalidate();
}

// Runs once per edit: editing_ is cleared first because hiding the edit line can take its focus,
// and losing focus calls here again. Text that FindText finds selects that item; other text stays
// in edit_text_ and is reported from here, as the list's selection has not moved.
void CODComboBox::EndEdit() {
  if (!editing_) return;
  editing_ = false;
  edit_text_ = edit_->text();
  edit_->Show(false);
  int match = FindText(edit_text_);
  edited_ = match < 0;
  if (parent() && parent()->focus() == nullptr) parent()->SetFocus(this);
  if (match >= 0) Select(match);
  else Notify(kNotifySelChange);
  Invalidate();
}

void CODComboBox::OnChildNotify(Control* child, int code) {
  if (child == list_ && code == kNotifySelChange) {
    edited_ = false;
    Notify(kNotifySelChange);
  }
}

void CODComboBox::OnMouseDown(int x, int y) {
  bool on_text = TopRow().Contains(x, y) && !ArrowRect().Contains(x, y);
  if (editable_ && on_text && (!open_ || always_open_)) {
    StartEdit();
    return;
  }
  if (always_open_) return;
  if (open_) Close();
  else Open();
}

void CODComboBox::OnMouseMove(int, int) { Invalidate(); }

void CODComboBox::OnWheel(int delta) {
  if (open_) list_->OnWheel(delta);
}

bool CODComboBox::OnKeyDown(int key, int) {
  switch (key) {
    case kKeyTab:
      if (parent()) parent()->FocusNext();
      return true;
    case kKeyEnter:
      Close();
      return true;
    case kKeyEscape:
      // An unused Escape goes on to the dialog, which takes it as cancel, so the first press on an
      // unfolded box only folds it.
      if (!open_ || always_open_) return false;
      Close();
      return true;
    default: return list_->MoveByKey(key);
  }
}

void CODComboBox::OnFocus(bool gained) {
  if (!gained) Close();
  Invalidate();
}

void CODComboBox::DrawItem(Canvas& dc, const Rect& r, int index, bool selected, bool top_row) {
  if (!top_row) {
    static_cast<ComboList*>(list_)->DrawRow(dc, r, index, selected);
    return;
  }
  dc.Fill(r, Rgb(0, 0, 0));
  std::string text = index >= 0 ? ItemText(index) : std::string();
  if (edited_) text = edit_text_;
  if (text.size() > 255) text = ToUtf8Prefix(text, 255);
  dc.DrawText(*top_font_, text, r.Inset(2, 0, 0, 0), Rgb(255, 127, 24), kTextVCenter);
}

void CODComboBox::Paint(Canvas& dc) {
  const Rect& r = rect();
  if (r.empty()) return;
  Color frame = HasFocus() || edit_->HasFocus() ? Rgb(128, 128, 128) : Rgb(56, 56, 56);
  Rect box = open_ || always_open_ ? r : Rect{r.x, r.y, r.w, kClosedHeight};
  dc.Fill(box, Rgb(0, 0, 0));
  for (int i = 0; i < kFrame; ++i) dc.Frame(box.Inset(i, i, i, i), frame);
  Rect top = TopRow();
  Rect text = top;
  text.w -= kRow;
  if (!editing_ && !text.empty()) {
    // The row gets a canvas of its own, 139 by 15 for a box 160 wide, so a replaced DrawItem works
    // from 0,0 and cannot paint over the frame or the arrow.
    Canvas row(text.w, text.h);
    if (row.valid()) {
      DrawItem(row, row.bounds(), selection(), false, true);
      dc.Draw(row, row.bounds(), text.x, text.y);
    }
  }
  int cx, cy;
  CursorPos(&cx, &cy);
  Rect arrow = ArrowRect();
  const SkinBitmap& pic = arrow.Contains(cx, cy) && arrow_hover_ ? arrow_hover_ : arrow_;
  if (pic) dc.Draw(*pic, {0, 0, arrow.w, arrow.h}, arrow.x, arrow.y);
}

bool CODKeySearchComboBox::OnText(const std::string& text) {
  if (text.empty() || count() == 0) return false;
  char want = AsciiLower(text[0]);
  // With the items Alt, Backspace and Apps and Alt selected, a second "a" starts from 0, passes 1
  // and picks 2. A different character starts from -1, so step 1 looks at item 0. On a repeat, the
  // last step comes back to the selected item itself, which is then not selected again.
  int n = count(), from = want == last_ ? selection() : -1;
  last_ = want;
  for (int step = 1; step <= n; ++step) {
    int i = ((from < 0 ? -1 : from) + step) % n;
    const std::string& t = ItemText(i);
    if (!t.empty() && AsciiLower(t[0]) == want) {
      if (i != from) Select(i);
      // An unfolded list shows the match.
      CODListBox* rows = list();
      if (i < rows->first_visible() || i >= rows->first_visible() + rows->visible_rows())
        rows->scroll_bar()->SetPos(i);
      return true;
    }
  }
  return true;
}

}  // namespace kv
