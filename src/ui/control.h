// Base of the owner-drawn controls: a rectangle in its dialog's client area
// that paints itself into the dialog's memory canvas and receives the input
// the dialog dispatches to it.
#pragma once
#include <string>

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/input_event.h"

namespace kv {

class CDialog;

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
  void Show(bool show);
  bool enabled() const { return enabled_; }
  virtual void Enable(bool enable);
  const std::string& text() const { return text_; }
  virtual void SetText(std::string text);

  bool HasFocus() const;
  bool HasCapture() const;
  void SetCapture(bool on);
  void Invalidate();
  // The command goes to the parent as a click would send it.
  void SendCommand();

  virtual bool focusable() const { return false; }
  virtual bool is_button() const { return false; }

  virtual void Paint(Canvas& dc) { (void)dc; }
  virtual void OnMouseDown(int x, int y) { (void)x, (void)y; }
  virtual void OnMouseUp(int x, int y) { (void)x, (void)y; }
  virtual void OnMouseMove(int x, int y) { (void)x, (void)y; }
  virtual void OnMouseEnter() {}
  virtual void OnMouseLeave() {}
  virtual void OnWheel(int delta) { (void)delta; }
  // True when the key was used.
  virtual bool OnKeyDown(int key, int mods) { (void)key, (void)mods; return false; }
  virtual bool OnText(const std::string& text) { (void)text; return false; }
  virtual void OnFocus(bool gained) { (void)gained; }

 protected:
  // Cursor position in the parent's client coordinates (-1,-1 outside).
  void CursorPos(int* x, int* y) const;
  bool CursorInside() const;

 private:
  CDialog* parent_;
  int id_;
  Rect rect_;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
};

}  // namespace kv
