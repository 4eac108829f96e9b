// The dialog framework under the dialog bases: owned controls, focus and
// mouse capture, input dispatch, the modal stack drawn in the launcher
// window, and the modal loop with its hooks.
#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/input_event.h"
#include "ui/control.h"

namespace kv {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class CDialog {
 public:
  CDialog(int template_id, CDialog* parent);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  int template_id() const { return template_id_; }
  CDialog* parent() const { return parent_; }

  // Runs the dialog: initialisation, then the modal loop until EndDialog.
  // -1 when the dialog cannot be shown or the loop ends on a quit message.
  virtual int DoModal();
  // For a wait that cannot go back to a modal loop (an exchange that blocks
  // for seconds): OpenPumped puts the dialog on the stack and paints it;
  // each Pump runs one pass of the loop without waiting (timers, input,
  // painting); ClosePumped takes it off. OpenPumped is false when the
  // dialog cannot be shown.
  bool OpenPumped();
  void Pump();
  void ClosePumped();
  void EndDialog(int result);
  bool ended() const { return ended_; }
  int result() const { return result_; }
  bool running() const { return running_; }

  // Window coordinates of the dialog's client area.
  const Rect& rect() const { return rect_; }
  void SetRect(const Rect& r);
  Rect client() const { return {0, 0, rect_.w, rect_.h}; }

  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto control = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = control.get();
    controls_.push_back(std::move(control));
    return raw;
  }
  // The control with that number: the dialog's own first, then their children.
  Control* Item(int id) const;
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  Control* focus() const { return focus_; }
  void SetFocus(Control* control);
  void FocusNext(bool backwards = false);
  Control* capture() const { return capture_; }
  void SetCapture(Control* control) { capture_ = control; }
  // Forgets a control (and its children) that can no longer take input.
  void ControlHidden(Control* control);
  // Forgets a control that is being destroyed.
  void ControlGone(Control* control);
  // Cursor position in client coordinates (-1,-1 when the cursor is not
  // over the launcher window). The position is the window's, so a dialog
  // below another one still knows where the cursor is when it comes back.
  void CursorPos(int* x, int* y) const;
  // The topmost shown control under a client point (children first).
  Control* HitTest(int x, int y) const;

  // While a pop-up control is set (an unfolded combo box), a press outside
  // it goes to its OnOutsideClick and no further.
  void SetPopup(Control* control) { popup_ = control; }
  Control* popup() const { return popup_; }

  void Invalidate() { dirty_ = true; }
  bool dirty() const { return dirty_; }
  // Composes the modal stack into the launcher window now.
  static void RedrawAll();
  // Composes it into Screen() only, for a picture built on top of it.
  static void ComposeStack();
  // Paints this dialog into the launcher-sized canvas at its rectangle.
  virtual void PaintTo(Canvas& screen);

  // Handles one input event as the modal loop would.
  virtual void Dispatch(const InputEvent& event);
  // Modifier keys (KeyMod bits) held at the event being handled.
  int event_mods() const { return event_mods_; }

  virtual void OnCommand(int id, Control* from);
  // A control reported an event (kNotify... codes of ui/control.h).
  virtual void OnNotify(int id, int code, Control* from) { (void)id, (void)code, (void)from; }
  virtual void OnScroll(Control* from, int code, int position) { (void)from, (void)code, (void)position; }
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  virtual void OnClose() { OnCancel(); }
  virtual void OnActivate(bool active) { (void)active; }

  // Open dialogs, bottom first.
  static const std::vector<CDialog*>& Stack();
  // Called with every dialog right after its initialisation (tests drive dialogs from here).
  static void SetOpenObserver(std::function<void(CDialog&)> observer);
  // The canvas the modal stack is composed in (launcher size).
  static Canvas& Screen();

  void set_no_wait(int value) { no_wait_ = value; }
  int no_wait() const { return no_wait_; }

 protected:
  // Lays out controls and places the dialog; false cancels the run (-1).
  virtual bool OnInitDialog() { return true; }
  // Before the framework's handling of keys. True when the key was used.
  virtual bool PreTranslate(const InputEvent& event);
  // Before any handling of any event (a dialog capturing raw input). True
  // when the event was used.
  virtual bool PreDispatch(const InputEvent& event) { (void)event; return false; }
  // Paints the client area into mem (client-sized): background and extras.
  virtual void PaintClient(Canvas& mem) { mem.Fill(0); }
  void PaintControls(Canvas& mem);
  // True when the dialog covers the whole launcher window.
  bool covers_screen() const;

  virtual void ModalBegin() {}
  virtual int StepHook() { return 0; }
  virtual void IdleHook() {}
  virtual void BeforeMessages() {}
  virtual void AfterMessage() {}
  virtual void AfterMessages() {}

  bool EnsureWindow();

  int no_wait_ = 0;

 private:
  void DispatchMouse(const InputEvent& event);
  void DispatchKey(const InputEvent& event);
  void UpdateHover(int x, int y);
  // Looks again at what is under the cursor (after a dialog above closed).
  void RefreshHover();
  // Off the stack; the dialogs below look at the cursor again.
  int Unstack(int code);

  int template_id_;
  CDialog* parent_;
  Rect rect_;
  std::vector<std::unique_ptr<Control>> controls_;
  Control* focus_ = nullptr;
  Control* capture_ = nullptr;
  Control* hover_ = nullptr;
  Control* popup_ = nullptr;
  int event_mods_ = 0;
  bool dirty_ = true;
  bool ended_ = false;
  bool running_ = false;
  int result_ = -1;
  Canvas mem_;
};

}  // namespace kv
