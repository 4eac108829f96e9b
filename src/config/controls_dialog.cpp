/*
 * Runs the modal dialog that edits key bindings. The rows live in a KeyBindingEditor fed from a
 * scratch copy of the config record, the list control only shows them, and Refill copies the rows
 * into the list after a change. A new key arrives either through capture, where StartCapture
 * diverts input until EndCapture assigns the result, or through the drop-down picker and
 * PickerChose. OK applies the rows to the scratch copy, moves its keys into the profile and saves;
 * Cancel drops the copy.
 */
#include <SDL_keycode.h>

#include <algorithm>
#include <cctype>

#include "config/config_dialogs.h"
#include "config/config_controls.h"
#include "config/dialog_util.h"
#include "config/joystick.h"
#include "config/key_bindings.h"
#include "config/profile.h"
#include "platform/text_util.h"
#include "content/messages.h"
#include "ui/prompt_dlg.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

using namespace cfg;

// Numbers in the text table. The "cannot be bound" text is formatted with the key, the "found"
// text with the stick's name and button count, and the "moved" text with the key, the old row's
// label and the new row's label, in that order.
constexpr int kTextKeyCannotBeBound = 2000;
constexpr int kTextJoystickFound = 2406;
constexpr int kTextJoystickNotFound = 2407;
constexpr int kTextJoystickOff = 2408;
constexpr int kTextJoystickSwitchedOff = 2409;
constexpr int kTextKeyMoved = 2410;

class CKeyboardDlg : public CDlgBase {
 public:
  explicit CKeyboardDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_controls");
    set_transition_window(true);
  }

 protected:
  enum { kList = 10, kDefaults, kAdvanced, kHelp, kPicker, kJoystickStatus, kMoved };
  // The order matters: the key table has to be loaded before the picker is filled from it, and the
  // scratch copy made before the editor loads from it. Without a profile this stops before any
  // control is made, so list_ and picker_ stay null.
  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    PlayerProfile* p = Profile();
    if (p) joystick_.Init(p->config.joystick != 0);
    LoadKeyTable();
    actions_ = LoadActionRows();
    if (!p) {
      ShowText(0, 72);
      return false;
    }
    list_ = Add<CODKeyBindingCtrl>(kList, Rect{40, 120, 400, 310}, TextByNumber(86), TextByNumber(87),
                                   TextByNumber(88));
    list_->on_activate = [this] { StartCapture(); };
    list_->on_clear = [this] { ClearCell(); };
    list_->on_pick = [this] { ShowPicker(); };
    list_->on_deny = [] { PlayInterfaceSound(5); };

    // The key picker unfolds over the chosen cell; it holds every named key.
    picker_ = Add<CKeyPicker>(kPicker, Rect{0, 0, 120, 21});
    // Slots with an empty name or a name starting with "<UNK" are left out, since there is no real
    // key to offer for them.
    for (const KeyEntry& k : KeyTable())
      if (!k.name.empty() && !StartsWithNoCase(k.name, "<UNK")) picker_->AddText(k.name);
    picker_->Preselect(0);
    picker_->on_pick = [this](const std::string& key) { PickerChose(key); };
    picker_->on_clear = [this] {
      HidePicker();
      ClearCell();
    };
    picker_->on_close = [this] { HidePicker(); };
    picker_->Show(false);

    const int bw = ButtonWidth(), bh = ButtonHeight();
    Button(this, kDefaults, {455, 120, bw, bh}, TextByNumber(267));
    Button(this, kAdvanced, {455, 156, bw, bh}, TextByNumber(265));
    Button(this, kIdOk, {455, 368, bw, bh}, TextByNumber(280));
    Button(this, kIdCancel, {455, 404, bw, bh}, TextByNumber(266));
    Help(this, kHelp, {455, 196, 170, 124}, TextByNumber(74));
    Help(this, kJoystickStatus, {455, 324, 170, 40}, std::string())->SetFont(10);
    ShowJoystickStatus();
    // Says so when a key is taken from another action.
    Help(this, kMoved, {40, 434, 400, 18}, std::string())->SetFont(10);
    // The dialog works on a copy: only OK puts its bindings in the record.
    scratch_ = p->config;
    editor_.Load(actions_, scratch_);
    Refill();
    list_->Select(0);
    SetFocus(list_);
    return true;
  }

  void OnCommand(int id, Control* from) override {
    // Buttons do nothing during capture, so the dialog cannot close or rebuild its rows while a
    // key is awaited.
    if (capturing_) return;
    switch (id) {
      case kDefaults:
        editor_.UseDefaults(actions_, scratch_);
        Refill();
        break;
      case kAdvanced:
        RunGameOptionsDlg(*this, from);
        // The joystick option may have changed there.
        joystick_.Init(Profile()->config.joystick != 0);
        ShowJoystickStatus();
        break;
      case kIdOk:
        // Apply writes the rows into the scratch record first; only then do its keys hold the
        // edits that are copied to the profile and saved.
        editor_.Apply(scratch_);
        // Only the keys: Advanced options may have changed the rest meanwhile.
        Profile()->config.keys = scratch_.keys;
        SaveProfileConfig();
        EndDialog(kIdOk);
        break;
      case kIdCancel: OnCancel(); break;
      default: CDlgBase::OnCommand(id, from);
    }
    Invalidate();
  }
  void OnCancel() override {
    if (capturing_) return;
    // The question is asked only when the editor reports changes; any answer but OK keeps the
    // dialog open.
    if (editor_.modified() && ShowPrompt(0, TextByNumber(237)) != kPromptOk) return;
    EndDialog(kIdCancel);
  }

  // While a key is being captured every event goes to the capture.
  bool PreDispatch(const InputEvent& e) override {
    // Returning true consumes the event, so the controls underneath do not see it. Outside capture
    // everything passes through.
    if (!capturing_) return false;
    switch (e.type) {
      case InputType::kKeyDown: {
        // Escape ends capture with an empty name, which EndCapture takes as "change nothing";
        // Escape itself can therefore not be bound here.
        if (e.key == kKeyEscape) {
          EndCapture({});
          return true;
        }
        // A modifier alone waits: Alt pressed after capture began still
        // makes Alt+arrow the thumb buttons; released alone, it is bound.
        if (IsModifier(e.sym)) {
          // Only the first modifier is remembered. With Shift pressed, then Ctrl, letting go of
          // Ctrl does nothing and letting go of Shift binds Shift.
          if (!held_modifier_) held_modifier_ = e.sym;
          return true;
        }
        // Alt counts if the event carries it or if it is the modifier being held, so Alt followed
        // by the left arrow yields "MOUSE4".
        const bool alt = (e.mods & kModAlt) != 0 || IsAlt(held_modifier_);
        held_modifier_ = 0;
        EndCapture(CaptureKeyName(e.sym, alt));
        return true;
      }
      case InputType::kMouseDown:
        // Mouse buttons have no modifier forms: the button itself is bound.
        held_modifier_ = 0;
        EndCapture(MouseButtonName(e.button));
        return true;
      case InputType::kWheel:
        held_modifier_ = 0;
        EndCapture(WheelName(e.delta));
        return true;
      case InputType::kKeyUp:
        // Only the release of the held modifier binds something. Other releases are swallowed,
        // including that of a key already down when capture began.
        if (held_modifier_ && e.sym == held_modifier_) {
          const int sym = held_modifier_;
          held_modifier_ = 0;
          EndCapture(CaptureKeyName(sym, false));
        }
        return true;
      case InputType::kText:
      case InputType::kMouseUp:
      case InputType::kMouseMove: return true;
      default: return false;
    }
  }
  // Joystick buttons do not come through PreDispatch, so capture polls for them here whenever the
  // dialog is idle.
  void IdleHook() override {
    if (!capturing_) return;
    std::string button = joystick_.Poll();
    if (!button.empty()) EndCapture(button);
  }

 private:
  // Cell 0 is the label, cells 1 and 2 the two keys. The label also maps to column 0, so callers
  // move off it or refuse it before using the result.
  int SelectedColumn() const { return list_->selected_cell() == 2 ? 1 : 0; }
  // Adds one list row per editor row, separators included, so a list index is also an index into
  // editor_.rows(). The selected row is put back because the list is emptied first.
  void Refill() {
    const int keep = list_->selected();
    list_->ClearBindings();
    for (const BindingRow& row : editor_.rows())
      list_->AddBinding(row.label, {row.key[0], row.color[0]}, {row.key[1], row.color[1]}, row.separator());
    if (keep >= 0) list_->Select(keep);
  }
  bool EditableCell() const {
    const int r = list_->selected();
    return r >= 0 && size_t(r) < editor_.rows().size() && !editor_.rows()[size_t(r)].separator();
  }
  void StartCapture() {
    if (!EditableCell()) {
      PlayInterfaceSound(5);
      return;
    }
    if (list_->selected_cell() == 0) list_->SelectCell(1);
    PlayInterfaceSound(0);
    capturing_ = true;
    // The result is dropped on purpose: a change already pending, such as a button pressed before
    // capture, would otherwise be taken as the new key.
    if (joystick_.present()) joystick_.Poll();
    list_->SetCaptureMark(true);
  }
  void EndCapture(const std::string& key) {
    capturing_ = false;
    held_modifier_ = 0;
    list_->SetCaptureMark(false);
    PlayInterfaceSound(1);
    // Must be looked up before Assign, which moves the key out of its old row and leaves nothing
    // to find.
    const std::string from = key.empty() ? std::string() : RowHolding(key, list_->selected());
    if (!key.empty() && KeySlotByName(key) < 0) {
      // Without a slot the binding could never be saved: say so, not drop it at OK.
      ShowPrompt(0, FormatText(kTextKeyCannotBeBound, {key}));
    } else if (!key.empty()) {
      editor_.Assign(list_->selected(), SelectedColumn(), key);
      Refill();
      SayMoved(key, from);
    }
    Invalidate();
  }
  static bool IsAlt(int sym) { return sym == SDLK_LALT || sym == SDLK_RALT; }
  static bool IsModifier(int sym) {
    return IsAlt(sym) || sym == SDLK_LSHIFT || sym == SDLK_RSHIFT || sym == SDLK_LCTRL || sym == SDLK_RCTRL;
  }
  // The label of another row that holds `key`, or "".
  std::string RowHolding(const std::string& key, int except) const {
    // Rows hold upper-case names, so the key is raised before comparing: "mouse1" finds "MOUSE1".
    // The row being edited is excepted, so moving a key between its own two columns is not
    // announced as taken from another action.
    std::string k = key;
    for (char& c : k) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < editor_.rows().size(); ++i) {
      const BindingRow& row = editor_.rows()[i];
      if (int(i) != except && !row.separator() && (row.key[0] == k || row.key[1] == k)) return row.label;
    }
    return {};
  }
  void SayMoved(const std::string& key, const std::string& from) {
    Control* line = Item(kMoved);
    const int r = list_->selected();
    if (!line) return;
    if (from.empty() || r < 0 || size_t(r) >= editor_.rows().size()) {
      // An assignment that took nothing from another row wipes the message left by an earlier one.
      line->SetText(std::string());
      return;
    }
    line->SetText(FormatText(kTextKeyMoved, {key, from, editor_.rows()[size_t(r)].label}));
  }
  void ClearCell() {
    // The label cell is refused here rather than moved to the first key, so clearing needs a key
    // cell to be chosen explicitly.
    if (list_->selected_cell() == 0 || !EditableCell()) return;
    PlayInterfaceSound(5);
    if (editor_.Clear(list_->selected(), SelectedColumn())) Refill();
  }
  void ShowPicker() {
    if (!EditableCell()) return;
    if (list_->selected_cell() == 0) list_->SelectCell(1);
    Rect cell = list_->CellOnScreen(list_->selected(), list_->selected_cell());
    if (cell.empty()) return;
    // The unfolded list stays inside the dialog.
    const int list_h = 8 * 15 + 6, bottom = 470;
    // The list is 8 * 15 + 6 = 126 high, so the picker's top is at most 344 less the closed
    // height. A cell near the bottom gets its picker moved up instead of cut off.
    const int y = std::min(cell.y - 3, bottom - CODComboBox::kClosedHeight - list_h);
    picker_->SetRect({cell.x, y, std::max(cell.w, 110), CODComboBox::kClosedHeight});
    picker_->SetListHeight(list_h);
    const std::string& current = list_->KeyCell(list_->selected(), list_->selected_cell()).text;
    const int at = current.empty() ? -1 : picker_->FindText(current);
    // Starts at the key the cell holds now, or at the first entry when the cell is empty or its
    // key is not in the picker.
    picker_->Preselect(at >= 0 ? at : 0);
    picker_->Show(true);
    SetFocus(picker_);
    picker_->Open();
  }
  void HidePicker() {
    // Does nothing when already hidden, so a second call does not pull the focus back to the list.
    if (!picker_->visible()) return;
    picker_->Close();
    picker_->Show(false);
    SetFocus(list_);
    Invalidate();
  }
  void PickerChose(const std::string& key) {
    HidePicker();
    if (!EditableCell()) return;
    const std::string from = RowHolding(key, list_->selected());
    // The last argument marks a picker choice: a key pushed out of the row this way keeps its
    // binding, unlike one replaced by capture.
    editor_.Assign(list_->selected(), SelectedColumn(), key, true);
    Refill();
    SayMoved(key, from);
  }

  CODKeyBindingCtrl* list_ = nullptr;
  CKeyPicker* picker_ = nullptr;
  std::vector<ActionRow> actions_;
  KeyBindingEditor editor_;
  ConfigRecord scratch_;
  CJoystick joystick_;
  // Shows what the last joystick_.Init found, so it has to be called again after each Init.
  void ShowJoystickStatus() {
    std::string text;
    switch (joystick_.state()) {
      case JoystickState::kFound:
        text = FormatText(kTextJoystickFound, {joystick_.name(), (long long)joystick_.buttons()});
        break;
      case JoystickState::kNotFound: text = TextByNumber(kTextJoystickNotFound); break;
      case JoystickState::kOff: text = TextByNumber(kTextJoystickOff); break;
      case JoystickState::kSwitchedOff: text = TextByNumber(kTextJoystickSwitchedOff); break;
    }
    if (Control* line = Item(kJoystickStatus)) line->SetText(text);
  }
  bool capturing_ = false;
  int held_modifier_ = 0;  // a modifier pressed alone during capture
};

}  // namespace

int RunKeyboardDlg(CDlgBase& parent, Control* button) {
  CKeyboardDlg dlg(&parent);
  return RunFrom(parent, button, dlg);
}

}  // namespace kv
