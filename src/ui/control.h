// Base of the owner-drawn controls: a rectangle in its dialog's client area
// that paints itself into the dialog's memory canvas and receives the input
// the dialog dispatches to it.
//
// Controls are made with CDialog::Add<T>(id, rect, ...). A control may own
// child controls (AddChild<T>): a list owns its scroll bar, a combo box its
// drop-down list. Children keep rectangles in the same dialog client
// coordinates as everything else, are painted after their owner, are hit by
// the mouse before it, and count as hidden while their owner is hidden.
//
// Events a control reports go up with Notify(code): to the owning control
// (OnChildNotify) when it has one, else to the dialog (CDialog::OnNotify).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/input_event.h"

namespace kv {

class CDialog;

// Notification codes carried by Notify / CDialog::OnNotify.
inline constexpr int kNotifySelChange = 1;    // the selection changed
inline constexpr int kNotifyDoubleClick = 2;  // a row or item was double-clicked
inline constexpr int kNotifyHeaderClick = 3;  // a column header was clicked
inline constexpr int kNotifyRightClick = 4;   // the right button was pressed on the control

// Scroll codes carried by OnScroll (sliders and scroll bars).
inline constexpr int kScrollLineUp = 0;
inline constexpr int kScrollLineDown = 1;
inline constexpr int kScrollPageUp = 2;
inline constexpr int kScrollPageDown = 3;
inline constexpr int kScrollDrag = 5;  // while the thumb is dragged
inline constexpr int kScrollEnd = 8;   // a move has ended

class Control {
 public:
  Control(CDialog* parent, int id, const Rect& rect);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int id() const { return id_; }
  CDialog* parent() const { return parent_; }
  const Rect& rect() const { return rect_; }
  void SetRect(const Rect& r);
  bool visible() const { return visible_; }
  // Visible, and so is every owning control.
  bool IsShown() const;
  void Show(bool show);
  bool enabled() const { return enabled_; }
  virtual void Enable(bool enable);
  const std::string& text() const { return text_; }
  virtual void SetText(std::string text);

  // The control that owns this one (none for the dialog's own controls).
  Control* owner() const { return owner_; }
  const std::vector<std::unique_ptr<Control>>& children() const { return children_; }
  template <class T, class... Args>
  T* AddChild(Args&&... args) {
    auto child = std::make_unique<T>(parent_, std::forward<Args>(args)...);
    T* raw = child.get();
    raw->owner_ = this;
    children_.push_back(std::move(child));
    return raw;
  }
  // True when c is this control or one of its children, at any depth.
  bool Contains(const Control* c) const;

  // Raised controls (an unfolded combo box) are painted over and hit before
  // the dialog's other controls. Only the dialog's own controls are raised.
  void Raise(bool on);
  bool raised() const { return raised_; }

  bool HasFocus() const;
  bool HasCapture() const;
  void SetCapture(bool on);
  void Invalidate();
  // The command goes to the parent as a click would send it.
  void SendCommand();
  // Reports an event (kNotify... codes) to the owning control, else to the dialog.
  void Notify(int code);

  virtual bool focusable() const { return false; }
  virtual bool is_button() const { return false; }

  virtual void Paint(Canvas& dc) { (void)dc; }
  virtual void OnMouseDown(int x, int y) { (void)x, (void)y; }
  virtual void OnMouseUp(int x, int y) { (void)x, (void)y; }
  virtual void OnMouseMove(int x, int y) { (void)x, (void)y; }
  // The second press of a double click (after its OnMouseDown).
  virtual void OnDoubleClick(int x, int y) { (void)x, (void)y; }
  virtual void OnRightDown(int x, int y) { (void)x, (void)y; }
  virtual void OnMouseEnter() {}
  virtual void OnMouseLeave() {}
  // delta > 0: a forward turn (away from the player).
  virtual void OnWheel(int delta) { (void)delta; }
  // True when the key was used. mods: KeyMod bits.
  virtual bool OnKeyDown(int key, int mods) { (void)key, (void)mods; return false; }
  virtual bool OnText(const std::string& text) { (void)text; return false; }
  virtual void OnFocus(bool gained) { (void)gained; }
  // A child reported an event with Notify.
  virtual void OnChildNotify(Control* child, int code) { (void)child, (void)code; }
  // A scroll bar owned by this control moved (kScroll... codes).
  virtual void OnScroll(Control* bar, int code, int position) { (void)bar, (void)code, (void)position; }
  // A press landed outside this control while it was the dialog's pop-up.
  virtual void OnOutsideClick() {}

 protected:
  // After SetRect moved or resized the control (owners place their children here).
  virtual void OnRectChanged() {}
  // Cursor position in the parent's client coordinates (-1,-1 outside).
  void CursorPos(int* x, int* y) const;
  bool CursorInside() const;

 private:
  CDialog* parent_;
  Control* owner_ = nullptr;
  std::vector<std::unique_ptr<Control>> children_;
  int id_;
  Rect rect_;
  bool visible_ = true;
  bool enabled_ = true;
  bool raised_ = false;
  std::string text_;
};

}  // namespace kv
