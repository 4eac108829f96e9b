/*
 * Turns a parsed option script into a paged dialog and stores the edited values on OK. Opening the
 * dialog builds one row per option in list order, each row pointing at its controls and at its
 * option inside the description's vector, so that vector must not grow, shrink or be cleared while
 * the dialog is open. Turning pages only shows and hides rows. OK copies the controls into the
 * options, then lets the derived dialog write its files, then closes. The functions at the end
 * load a script, run a dialog modally and report whether it closed with OK.
 */
#include "hosting/option_dlg.h"

#include <cstdio>
#include <cstdlib>

#include "base/launcher.h"
#include "content/file_system.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "hosting/option_values.h"
#include "ui/bitmap_button.h"
#include "ui/blend_button.h"
#include "ui/borderless_edit.h"
#include "ui/check_box.h"
#include "ui/combo_box.h"
#include "ui/static_text.h"

namespace kv {

namespace {

// The page label and arrows stand where the default 640-pixel launcher puts
// them, whatever width the command line asks for.
const Rect kPageLabelRect = RectFromEdges(460, 108, 570, 125);
// Each arrow is 17 pixels square and stays 3 pixels clear of the label: 457 to 460 on the left,
// 570 to 573 on the right.
const Rect kPrevRect = RectFromEdges(440, 108, 457, 125);
const Rect kNextRect = RectFromEdges(573, 108, 590, 125);
constexpr int kRowStep = 32;

// A NUMBER box: only the characters of a number can be typed into it.
class CNumberEdit : public CBorderLessEdit {
 public:
  using CBorderLessEdit::CBorderLessEdit;
  // Returns true even when no character is kept; the base class only sees text that has something
  // left after the filter.
  bool OnText(const std::string& text) override {
    std::string kept;
    for (char c : text)
      if (IsNumberChar(c)) kept += c;
    if (!kept.empty()) CBorderLessEdit::OnText(kept);
    return true;
  }
};

// A STRING box: quotes and '%' would be dropped when the value is stored,
// so they are not taken in the first place.
class COptionTextEdit : public CBorderLessEdit {
 public:
  using CBorderLessEdit::CBorderLessEdit;
  bool OnText(const std::string& text) override {
    std::string kept = CleanOptionText(text);
    if (!kept.empty()) CBorderLessEdit::OnText(kept);
    return true;
  }
};

CODBlendBtn* TextButton(CDialog* d, int id, const Rect& r, int text) {
  auto* b = d->Add<CODBlendBtn>(id, r, TextByNumber(text));
  b->SetFont(12, kWeightBold);
  b->SetFrame(true);
  return b;
}

CODStatic* PromptLabel(CDialog* d, int id, const Rect& r, const std::string& text) {
  auto* label = d->Add<CODStatic>(id, r, text);
  label->SetFont(14);
  label->SetColor(Rgb(255, 255, 255));
  label->SetFormat(kTextLeft | kTextVCenter);
  return label;
}

std::string GameDirFile(const char* name) {
  // With neither directory set, the "./" prefix makes the path relative to the working directory.
  if (Launcher().base_dir.empty() && Launcher().user_dir.empty()) return "./" + UserGameDirFile(name);
  return UserGameDirFile(name);
}

}  // namespace

// --- the shared base ---------------------------------------------------------

COptionsDlgBase::COptionsDlgBase(CDescription& description, CDialog* parent)
    : CDlgBase(0, parent), description_(description) {}

COptionsDlgBase::~COptionsDlgBase() { FreeControls(); }

// Counts the rows built so far, not the options of the description, so it means something only
// after BuildControls.
int COptionsDlgBase::page_count() const { return OptionPageCount(static_cast<int>(rows_.size())); }

// The order matters: ShowPage writes into page_label_ and checks its argument against the rows, so
// the label and BuildControls must both come before it.
bool COptionsDlgBase::OnInitDialog() {
  CDlgBase::OnInitDialog();
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  // Half of a strip button's width, plus 9 pixels for each unit of number 498: a value of 2 gives
  // bw / 2 + 18.
  const int ok_w = (bw + 18 * TextNumber(498, 0)) / 2;
  TextButton(this, kIdOk, {50, 140, ok_w, bh}, 247);
  TextButton(this, kIdCancel, {50, 172, ok_w + TextNumber(474, 0), bh}, 251);

  page_label_ = PromptLabel(this, kIdPageLabel, kPageLabelRect, TextByNumber(404));
  page_label_->SetFormat(kTextCenter | kTextVCenter);
  auto* prev = Add<CODBitmapButton>(kIdPrevPage, kPrevRect);
  prev->LoadBitmaps("larrowdefault", "larrowpressed", "larrowflyover");
  auto* next = Add<CODBitmapButton>(kIdNextPage, kNextRect);
  next->LoadBitmaps("rarrowdefault", "rarrowpressed", "rarrowflyover");

  BuildControls();
  page_ = 0;
  ShowPage(0);
  return true;
}

void COptionsDlgBase::BuildControls() {
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const int right = Launcher().launcher_width - 50;
  const int x = bw / 2 + 60;
  int k = 0;
  for (DescriptionOption& o : description_.Options()) {
    // Rows of different pages share the same positions, and ShowPage keeps one page visible. With
    // eight to a page, option 9 lands in row 1, 32 pixels below the first, with input id 1418 and
    // label id 1419.
    const int top = FirstRowTop() + kRowStep * (k % kOptionsPerPage);
    const int input_id = kIdFirstOption + 2 * k, label_id = input_id + 1;
    OptionControl row;
    row.type = o.type;
    row.option = &o;
    Rect input_rect{x, top, bw, bh};
    switch (o.type) {
      case kOptionBool: {
        // The check box carries the prompt itself and reaches to the right margin, which is why
        // BOOL rows get no label below.
        auto* box = Add<CODBlendCheckBox>(input_id, Rect{x, top, right - x, bh}, o.prompt);
        box->SetChecked(o.current_value != 0);
        row.input = box;
        break;
      }
      case kOptionList: {
        input_rect = {x, top, bw, 15};
        auto* combo = Add<CODComboBox>(input_id, input_rect);
        for (const OptionListItem& c : o.choices) combo->AddText(c.name);
        combo->Select(ListIndex(o));
        // The label is placed from the rectangle the combo box reports, which need not be the one
        // asked for.
        input_rect = combo->rect();
        row.input = combo;
        break;
      }
      case kOptionNumber: {
        auto* edit = Add<CNumberEdit>(input_id, input_rect);
        edit->set_limit(kOptionTextMax);
        edit->SetText(NumberBoxText(o));
        row.input = edit;
        break;
      }
      case kOptionString: {
        auto* edit = Add<COptionTextEdit>(input_id, input_rect);
        edit->set_limit(kOptionTextMax);
        edit->SetText(CleanOptionText(o.current_text));
        row.input = edit;
        break;
      }
      default:
        break;
    }
    if (row.input && o.type != kOptionBool) {
      const int lx = input_rect.right() + 15;
      // Starting 4 pixels higher and being 8 taller keeps the label's vertical centre on that of
      // the input.
      row.label = PromptLabel(this, label_id, Rect{lx, top - 4, right - lx, input_rect.h + 8}, o.prompt);
    }
    // A row is stored even when it has no control, so row k stays option k for paging and
    // TakeValues still reaches the option.
    rows_.push_back(row);
    ++k;
  }
}

void COptionsDlgBase::FreeControls() { rows_.clear(); }

bool COptionsDlgBase::ShowPage(int n) {
  if (n < 0 || n >= page_count()) return false;
  page_ = n;
  for (size_t k = 0; k < rows_.size(); ++k) {
    // Integer division gives the page: rows 0 to 7 are on page 0, row 8 starts page 1.
    const bool on = static_cast<int>(k) / kOptionsPerPage == n;
    // A combo box that leaves the page is closed first, so its list is not left open behind a
    // hidden control.
    if (auto* combo = dynamic_cast<CODComboBox*>(rows_[k].input); combo && !on) combo->Close();
    if (rows_[k].input) rows_[k].input->Show(on);
    if (rows_[k].label) rows_[k].label->Show(on);
  }
  page_label_->SetText(FormatText(403, {static_cast<long long>(n + 1), static_cast<long long>(page_count())}));
  Invalidate();
  return true;
}

// Goes through the rows of all pages, hidden ones included, so edits made before turning a page
// are kept.
void COptionsDlgBase::TakeValues() {
  for (OptionControl& row : rows_) {
    DescriptionOption& o = *row.option;
    if (!row.input) {
      TakeDefault(o);
      continue;
    }
    // The static casts rely on BuildControls having picked the control by the same type; a change
    // to one switch must be matched in the other.
    switch (row.type) {
      case kOptionBool: TakeBool(o, static_cast<CODBlendCheckBox*>(row.input)->checked()); break;
      case kOptionList: TakeList(o, static_cast<CODComboBox*>(row.input)->selection()); break;
      case kOptionNumber: TakeNumber(o, row.input->text()); break;
      case kOptionString: TakeString(o, row.input->text()); break;
      default: TakeDefault(o); break;
    }
  }
}

// The arrows need no bounds check here: on the first page the request is for page -1, which
// ShowPage refuses without changing anything.
void COptionsDlgBase::OnCommand(int id, Control* from) {
  switch (id) {
    case kIdPrevPage: ShowPage(page_ - 1); break;
    case kIdNextPage: ShowPage(page_ + 1); break;
    default: CDlgBase::OnCommand(id, from); break;
  }
}

void COptionsDlgBase::OnOK() {
  // Until this call the edits live only in the controls. Commit writes from the options, so it has
  // to come second.
  TakeValues();
  Commit();
  EndDialog(kIdOk);
}

int COptionsDlgBase::StepHook() {
  // A pending updater run closes the dialog as if OK had been pressed, so the edits are stored;
  // the owner's tick and the idle step are skipped on that pass.
  if (Launcher().run_updater) {
    OnOK();
    return -1;
  }
  if (owner_tick_) owner_tick_();
  return idle_.Step();
}

// --- advanced server options -----------------------------------------------------

CAdvancedMPDlg::CAdvancedMPDlg(CServerDescription& description, CDialog* parent)
    : COptionsDlgBase(description, parent) {
  SetHeading("head_creategame");
}

// A failed write is reported by the description itself; it neither stops the other write nor keeps
// the dialog open.
void CAdvancedMPDlg::Commit() {
  description_.WriteSettings(GameDirFile("game.cfg"));
  description_.WriteScript(GameDirFile("settings.scr"));
}

// --- user information ---------------------------------------------------------------

CSetInfoDlg::CSetInfoDlg(CInfoDescription& description, UserInfoAccess access, CDialog* parent)
    : COptionsDlgBase(description, parent), access_(std::move(access)) {
  SetHeading("head_advoptions");
}

int CSetInfoDlg::FirstRowTop() const {
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  // The sensitivity box starts at 140 and is bh high, so the option rows begin 8 pixels below it:
  // with bh at 20 it ends at 160 and row 0 is at 168.
  return bh + 148;
}

bool CSetInfoDlg::OnInitDialog() {
  if (!COptionsDlgBase::OnInitDialog()) return false;
  int bw, bh;
  ButtonStrip::ButtonSize(&bw, &bh);
  const int x = bw / 2 + 60, right = Launcher().launcher_width - 50;
  // Added outside the option rows, so it stays visible on every page and TakeValues passes it by;
  // Commit reads it directly.
  sensitivity_ = Add<CNumberEdit>(kIdSensitivity, Rect{x, 140, bw, bh});
  char text[64];
  std::snprintf(text, sizeof text, "%f", access_.sensitivity ? double(access_.sensitivity()) : 0.0);
  sensitivity_->SetText(text);
  const int lx = x + bw + 15;
  PromptLabel(this, kIdSensitivityLabel, Rect{lx, 136, right - lx, bh + 8}, TextByNumber(184));
  return true;
}

void CSetInfoDlg::Commit() {
  if (access_.set_sensitivity) {
    // An empty box gives 0, as the engine would read it; nothing else than a
    // finite number is stored.
    DescriptionOption any;
    // A default-built option has both limits at -1, meaning no limit, so the value is not held to
    // a range.
    float value = BoundNumber(any, std::atof(sensitivity_->text().c_str()));
    access_.set_sensitivity(value);
  }
  if (access_.set_variable) {
    // The result of set_variable is ignored, so a variable that could not be set does not stop
    // those after it.
    description_.ApplyToConfig([this](const std::string& name, const std::string& value, bool set_info) {
      access_.set_variable(name, value, set_info);
    });
  }
  description_.WriteScript(GameDirFile("user.scr"));
}

// --- entries ----------------------------------------------------------------------------

bool RunAdvancedServerOptions(CDlgBase& parent, Control* button, std::function<void()> owner_tick) {
  // Declared before the dialog so that it outlives it, as the dialog keeps a reference. Each call
  // starts from the file on disk.
  CServerDescription description;
  if (!description.Load("settings.scr")) {
    ShowText(0, 457);
    return false;
  }
  CAdvancedMPDlg dlg(description, &parent);
  dlg.set_owner_tick(std::move(owner_tick));
  if (button) parent.FlyOpen(&dlg, button);
  const int result = dlg.DoModal();
  if (button) parent.FlyClose();
  parent.Invalidate();
  return result == kIdOk;
}

bool LoadUserInfoScript(CInfoDescription& description, const UserInfoAccess& access) {
  // Load appends to the list, so without this a second call would list each option twice. It also
  // means a failed load leaves the description empty.
  description.Free();
  if (!description.Load("user.scr")) return false;
  // Variables the config file does not have keep the values from the script.
  if (access.get_variable) description.TakeFromConfig(access.get_variable);
  return true;
}

// Expects a description already filled by LoadUserInfoScript. It belongs to the caller and holds
// the accepted values after OK.
bool RunUserInfoDialog(CDlgBase& parent, Control* button, CInfoDescription& description, UserInfoAccess access) {
  CSetInfoDlg dlg(description, std::move(access), &parent);
  if (button) parent.FlyOpen(&dlg, button);
  const int result = dlg.DoModal();
  if (button) parent.FlyClose();
  parent.Invalidate();
  return result == kIdOk;
}

}  // namespace kv
