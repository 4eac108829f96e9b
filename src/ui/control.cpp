/*
 * Keeps a control's rectangle, visibility, enabled state and text, and passes changes on to its
 * dialog. Apart from SetText, the setters return early when nothing changes; otherwise they mark
 * the dialog dirty and leave the painting to a later redraw. Hiding, disabling or destroying a
 * control also makes the dialog drop its pointers into that control's subtree.
 */
#include "ui/control.h"

#include "platform/timers.h"
#include "ui/dialog.h"

namespace kv {

Control::Control(CDialog* parent, int id, const Rect& rect) : parent_(parent), id_(id), rect_(rect) {}

Control::~Control() {
  Timers().KillAll(this);
  // ControlGone follows owner_ links upwards from the dialog's focus, capture, hover and pop-up,
  // so the children must still be alive here.
  if (parent_) parent_->ControlGone(this);
  // Children go first, while their owner still exists.
  children_.clear();
}

void Control::SetRect(const Rect& r) {
  if (r == rect_) return;
  rect_ = r;
  OnRectChanged();
  Invalidate();
}

bool Control::IsShown() const {
  for (const Control* c = this; c; c = c->owner_)
    if (!c->visible_) return false;
  return true;
}

void Control::Show(bool show) {
  if (visible_ == show) return;
  visible_ = show;
  if (!show && parent_) parent_->ControlHidden(this);
  Invalidate();
}

void Control::Enable(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  if (!enable && parent_) parent_->ControlHidden(this);
  Invalidate();
}

void Control::SetText(std::string text) {
  text_ = std::move(text);
  Invalidate();
}

bool Control::Contains(const Control* c) const {
  for (; c; c = c->owner_)
    if (c == this) return true;
  return false;
}

void Control::Raise(bool on) {
  if (raised_ == on) return;
  raised_ = on;
  Invalidate();
}

bool Control::HasFocus() const { return parent_ && parent_->focus() == this; }
bool Control::HasCapture() const { return parent_ && parent_->capture() == this; }
void Control::SetCapture(bool on) {
  if (!parent_) return;
  // Turning capture off releases it only when this control holds it, so a late release cannot take
  // it from another control.
  if (on) parent_->SetCapture(this);
  else if (parent_->capture() == this) parent_->SetCapture(nullptr);
}
void Control::Invalidate() {
  if (parent_) parent_->Invalidate();
}
void Control::SendCommand() {
  if (parent_) parent_->OnCommand(id_, this);
}

void Control::Notify(int code) {
  if (owner_) owner_->OnChildNotify(this, code);
  else if (parent_) parent_->OnNotify(id_, code, this);
}

void Control::CursorPos(int* x, int* y) const {
  *x = -1;
  *y = -1;
  if (parent_) parent_->CursorPos(x, y);
}

bool Control::CursorInside() const {
  int x, y;
  CursorPos(&x, &y);
  return rect_.Contains(x, y);
}

}  // namespace kv
