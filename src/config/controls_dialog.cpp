#include "config/config_dialogs.h"
#include "config/config_list.h"
#include "config/dialog_util.h"
#include "config/joystick.h"
#include "config/key_bindings.h"
#include "config/profile.h"
#include "content/messages.h"
#include "ui/prompt_dlg.h"
#include "ui/ui_hooks.h"

namespace kv {

namespace {

using namespace cfg;

class CKeyboardDlg : public CDlgBase {
 public:
  explicit CKeyboardDlg(CDialog* parent) : CDlgBase(0, parent) {
    SetHeading("head_controls");
    set_transition_window(true);
  }

 protected:
  enum { kList = 10, kDefaults, kAdvanced, kHelp };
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
    list_ = Add<CODConfigList>(kList, Rect{40, 120, 400, 300});
    list_->SetColumns({TextByNumber(86), TextByNumber(87), TextByNumber(88)}, {170, 115, 0});
    list_->set_cell_selection(true);
    list_->on_activate = [this] { StartCapture(); };
    list_->on_clear = [this] { ClearCell(); };
    list_->on_select = [this] {
      const int r = list_->selected();
      if (r >= 0 && size_t(r) < editor_.rows().size() && editor_.rows()[size_t(r)].separator() &&
          list_->selected_column() > 0)
        PlayInterfaceSound(5);
    };
    const int bw = ButtonWidth(), bh = ButtonHeight();
    Button(this, kDefaults, {455, 120, bw, bh}, TextByNumber(267));
    Button(this, kAdvanced, {455, 156, bw, bh}, TextByNumber(265));
    Button(this, kIdOk, {455, 350, bw, bh}, TextByNumber(280));
    Button(this, kIdCancel, {455, 386, bw, bh}, TextByNumber(266));
    Help(this, kHelp, {455, 200, 170, 120}, TextByNumber(74));
    editor_.Load(actions_, p->config);
    Refill();
    list_->Select(0);
    SetFocus(list_);
    return true;
  }

  void OnCommand(int id, Control* from) override {
    if (capturing_) return;
    switch (id) {
      case kDefaults:
        editor_.UseDefaults(actions_, Profile()->config);
        Refill();
        break;
      case kAdvanced: RunGameOptionsDlg(*this, from); break;
      case kIdOk:
        editor_.Apply(Profile()->config);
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
    if (editor_.modified() && ShowPrompt(0, TextByNumber(237)) != kPromptOk) return;
    EndDialog(kIdCancel);
  }

  // While a key is being captured every event goes to the capture.
  bool PreDispatch(const InputEvent& e) override {
    if (!capturing_) return false;
    switch (e.type) {
      case InputType::kKeyDown: {
        if (e.key == kKeyEscape) {
          EndCapture({});
          return true;
        }
        EndCapture(CaptureKeyName(e.sym, (e.mods & kModAlt) != 0));
        return true;
      }
      case InputType::kMouseDown: EndCapture(MouseButtonName(e.button)); return true;
      case InputType::kWheel: EndCapture(WheelName(e.delta)); return true;
      case InputType::kKeyUp:
      case InputType::kText:
      case InputType::kMouseUp:
      case InputType::kMouseMove: return true;
      default: return false;
    }
  }
  void IdleHook() override {
    if (!capturing_) return;
    std::string button = joystick_.Poll();
    if (!button.empty()) EndCapture(button);
  }

 private:
  int SelectedColumn() const { return list_->selected_column() == 2 ? 1 : 0; }
  void Refill() {
    const int keep = list_->selected(), column = list_->selected_column();
    list_->Clear();
    for (const BindingRow& row : editor_.rows())
      list_->AddRow({{row.label}, {row.key[0], row.color[0]}, {row.key[1], row.color[1]}}, row.separator());
    list_->SelectColumn(column);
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
    if (list_->selected_column() == 0) list_->SelectColumn(1);
    PlayInterfaceSound(0);
    capturing_ = true;
    if (joystick_.present()) joystick_.Poll();
    list_->set_capture_mark(true);
  }
  void EndCapture(const std::string& key) {
    capturing_ = false;
    list_->set_capture_mark(false);
    PlayInterfaceSound(1);
    if (!key.empty()) {
      editor_.Assign(list_->selected(), SelectedColumn(), key);
      Refill();
    }
    Invalidate();
  }
  void ClearCell() {
    if (list_->selected_column() == 0) return;
    PlayInterfaceSound(5);
    if (editor_.Clear(list_->selected(), SelectedColumn())) Refill();
  }

  CODConfigList* list_ = nullptr;
  std::vector<ActionRow> actions_;
  KeyBindingEditor editor_;
  CJoystick joystick_;
  bool capturing_ = false;
};

}  // namespace

int RunKeyboardDlg(CDlgBase& parent, Control* button) {
  CKeyboardDlg dlg(&parent);
  return RunFrom(parent, button, dlg);
}

}  // namespace kv
