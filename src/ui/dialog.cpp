#include "ui/dialog.h"

#include <algorithm>

#include "content/messages.h"
#include "platform/async_socket.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/timers.h"
#include "platform/window.h"
#include "ui/document_target.h"
#include "ui/ui_hooks.h"
#include "base/launcher.h"

namespace kv {
namespace {

std::vector<CDialog*>& MutableStack() {
  static std::vector<CDialog*> stack;
  return stack;
}

std::function<void(CDialog&)>& Observer() {
  static std::function<void(CDialog&)> observer;
  return observer;
}

// Longest wait for input in one pass, so timers and redraws keep their pace.
constexpr int kMaxWaitMs = 100;
// While datagram replies are awaited the loop looks at its sockets this often.
constexpr int kSocketWaitMs = 2;

// Where the cursor is over the launcher window (-1,-1: elsewhere). It belongs
// to the window, not to one dialog: a dialog that comes back to the top after
// another closed sees where the cursor went meanwhile.
int g_cursor_x = -1, g_cursor_y = -1;

void PreOrder(Control* c, std::vector<Control*>& out) {
  out.push_back(c);
  for (const auto& child : c->children()) PreOrder(child.get(), out);
}

// Searches depth first below c and never tests c itself, which is why Item checks the dialog's own
// controls before calling this.
Control* FindId(Control* c, int id) {
  for (const auto& child : c->children()) {
    if (child->id() == id) return child.get();
    if (Control* found = FindId(child.get(), id)) return found;
  }
  return nullptr;
}

// Walks the children backwards, so the one painted last is hit first. The owner's rectangle is
// tested only after them, so a child lying outside it, such as an unfolded list, can still be hit.
// Disabled controls are hit too; the callers check for that.
Control* HitIn(Control* c, int x, int y) {
  if (!c->visible()) return nullptr;
  const auto& children = c->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (Control* hit = HitIn(it->get(), x, y)) return hit;
  return c->rect().Contains(x, y) ? c : nullptr;
}

void PaintTree(Control* c, Canvas& mem) {
  if (!c->visible()) return;
  c->Paint(mem);
  for (const auto& child : c->children()) PaintTree(child.get(), mem);
}

}  // namespace

CDialog::CDialog(int template_id, CDialog* parent) : template_id_(template_id), parent_(parent) {
  rect_ = {0, 0, Launcher().launcher_width, Launcher().launcher_height};
}

CDialog::~CDialog() {
  std::erase(MutableStack(), this);
  // Each control's destructor calls back into ControlGone, so the controls are destroyed here,
  // while the dialog's pointers can still be read and cleared.
  controls_.clear();
}

const std::vector<CDialog*>& CDialog::Stack() { return MutableStack(); }
void CDialog::SetOpenObserver(std::function<void(CDialog&)> observer) { Observer() = std::move(observer); }

Canvas& CDialog::Screen() {
  static Canvas screen;
  int w = Launcher().launcher_width, h = Launcher().launcher_height;
  if (screen.width() != w || screen.height() != h) screen = Canvas(w, h);
  return screen;
}

void CDialog::SetRect(const Rect& r) {
  rect_ = r;
  Invalidate();
}

bool CDialog::covers_screen() const {
  return rect_.x <= 0 && rect_.y <= 0 && rect_.right() >= Launcher().launcher_width &&
         rect_.bottom() >= Launcher().launcher_height;
}

Control* CDialog::Item(int id) const {
  for (const auto& c : controls_)
    if (c->id() == id) return c.get();
  for (const auto& c : controls_)
    if (Control* found = FindId(c.get(), id)) return found;
  return nullptr;
}

Control* CDialog::HitTest(int x, int y) const {
  // Raised controls get the first pass here and the second in PaintControls, so what is painted on
  // top is also what the mouse finds first.
  for (int pass = 0; pass < 2; ++pass) {
    bool raised = pass == 0;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      if ((*it)->raised() != raised) continue;
      if (Control* hit = HitIn(it->get(), x, y)) return hit;
    }
  }
  return nullptr;
}

void CDialog::SetFocus(Control* control) {
  if (control == focus_) return;
  Control* old = focus_;
  // The pointer changes before the callbacks run, so HasFocus already gives the new answer inside
  // OnFocus.
  focus_ = control;
  if (old) old->OnFocus(false);
  if (control) control->OnFocus(true);
  Invalidate();
}

void CDialog::FocusNext(bool backwards) {
  std::vector<Control*> all, order;
  for (const auto& c : controls_) PreOrder(c.get(), all);
  for (Control* c : all)
    if (c->IsShown() && c->enabled() && c->focusable()) order.push_back(c);
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  size_t i = it == order.end() ? 0 : size_t(it - order.begin());
  // Steps with wrap-around: of three controls, going backwards from index 0 gives (0 + 3 - 1) % 3
  // = 2, and forwards from 2 gives 0. Without a current focus in the order, the first control is
  // taken in either direction.
  if (it != order.end()) i = backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  SetFocus(order[i]);
}

void CDialog::ControlHidden(Control* control) {
  // The control is still whole here, so it is told about the loss through OnFocus(false).
  if (control->Contains(focus_)) SetFocus(nullptr);
  if (control->Contains(capture_)) capture_ = nullptr;
  if (control->Contains(hover_)) hover_ = nullptr;
  if (control->Contains(popup_)) popup_ = nullptr;
}

void CDialog::ControlGone(Control* control) {
  // Called from the Control destructor, when the derived part is already gone, so the pointer is
  // cleared without an OnFocus call.
  if (control->Contains(focus_)) focus_ = nullptr;
  if (control->Contains(capture_)) capture_ = nullptr;
  if (control->Contains(hover_)) hover_ = nullptr;
  if (control->Contains(popup_)) popup_ = nullptr;
}

void CDialog::CursorPos(int* x, int* y) const {
  bool outside = g_cursor_x < 0 || g_cursor_y < 0;
  *x = outside ? -1 : g_cursor_x - rect_.x;
  *y = outside ? -1 : g_cursor_y - rect_.y;
}

// Only records the outcome. The caller's code keeps running, and DoModal leaves its loop at the
// next check of ended_.
void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
}

void CDialog::OnCommand(int id, Control* from) {
  (void)from;
  if (id == kIdOk) OnOK();
  else if (id == kIdCancel) OnCancel();
}

void CDialog::PaintControls(Canvas& mem) {
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : controls_)
      if (c->raised() == (pass == 1)) PaintTree(c.get(), mem);
}

void CDialog::PaintTo(Canvas& screen) {
  if (rect_.empty()) return;
  // A dialog over the whole screen paints straight into it: nothing under
  // it shows, and a picture of its own would be a second canvas of the
  // launcher's size held for as long as the dialog is open.
  if (rect_ == screen.bounds()) {
    mem_ = Canvas();
    PaintClient(screen);
    PaintControls(screen);
    dirty_ = false;
    return;
  }
  if (mem_.width() != rect_.w || mem_.height() != rect_.h) mem_ = Canvas(rect_.w, rect_.h);
  if (!mem_.valid()) return;
  PaintClient(mem_);
  PaintControls(mem_);
  screen.Draw(mem_, client(), rect_.x, rect_.y);
  dirty_ = false;
}

void CDialog::RedrawAll() {
  if (MutableStack().empty()) return;
  ComposeStack();
  MainWindow().Present(Screen());
}

void CDialog::ComposeStack() {
  auto& stack = MutableStack();
  if (stack.empty()) return;
  Canvas& screen = Screen();
  // A dialog that has ended is still on the stack until its loop returns; a
  // message said in between (the reason a download failed, say) must not
  // stand over what is left of it.
  auto shown = [](const CDialog* d) { return !d->ended_; };
  size_t first = 0;
  for (size_t i = stack.size(); i-- > 0;)
    if (shown(stack[i]) && stack[i]->covers_screen()) {
      first = i;
      break;
    }
  // Dialogs under a full-screen one are not seen: their changes wait for
  // the repaint they get when it closes, instead of repainting it each pass.
  for (size_t i = 0; i < first; ++i) stack[i]->dirty_ = false;
  for (size_t i = first; i < stack.size(); ++i)
    if (shown(stack[i])) stack[i]->PaintTo(screen);
}

void CDialog::UpdateHover(int x, int y) {
  Control* hit = HitTest(x, y);
  if (hit == hover_) return;
  Control* old = hover_;
  hover_ = hit;
  if (old) old->OnMouseLeave();
  if (hit) hit->OnMouseEnter();
}

void CDialog::RefreshHover() {
  int x, y;
  CursorPos(&x, &y);
  UpdateHover(x, y);
}

// The cursor and hover are brought up to date before routing, because the wheel, pop-up and target
// choices below all depend on hover_. Coordinates are turned from window to client ones: an event
// at x 500 in a dialog at x 200 becomes 300.
void CDialog::DispatchMouse(const InputEvent& e) {
  bool outside = e.x < 0 || e.y < 0;
  g_cursor_x = outside ? -1 : e.x;
  g_cursor_y = outside ? -1 : e.y;
  int x = outside ? -1 : e.x - rect_.x, y = outside ? -1 : e.y - rect_.y;
  UpdateHover(x, y);
  if (e.type == InputType::kWheel) {
    // The wheel turns what is under the cursor; the focused control only
    // when the cursor is over nothing that takes it.
    Control* c = capture_ ? capture_ : hover_;
    if (!c || !c->enabled()) c = focus_;
    if (c) c->OnWheel(e.delta);
    return;
  }
  // With a pop-up open and no capture, a press elsewhere goes to OnOutsideClick alone, so the
  // control beneath does not react to the same press. A capture holder is exempt and gets its
  // press as usual.
  if (e.type == InputType::kMouseDown && popup_ && !capture_ && !popup_->Contains(hover_)) {
    Control* p = popup_;
    p->OnOutsideClick();
    return;
  }
  Control* target = capture_;
  if (!target && hover_ && hover_->enabled()) target = hover_;
  if (!target) return;
  switch (e.type) {
    case InputType::kMouseMove: target->OnMouseMove(x, y); break;
    case InputType::kMouseDown:
      if (e.button == 3) {
        if (target->focusable()) SetFocus(target);
        target->OnRightDown(x, y);
        break;
      }
      if (e.button != 1) break;
      if (target->focusable()) SetFocus(target);
      target->OnMouseDown(x, y);
      // OnMouseDown may have ended the dialog or hidden the target, so both are checked again
      // before the double click is delivered.
      if (e.clicks == 2 && !ended_ && target->IsShown()) target->OnDoubleClick(x, y);
      break;
    case InputType::kMouseUp:
      if (e.button == 1) target->OnMouseUp(x, y);
      break;
    default: break;
  }
}

bool CDialog::PreTranslate(const InputEvent& e) {
  if (e.type != InputType::kKeyDown || e.key != kKeyEnter) return false;
  // Enter clicks the focused button and nothing else: it never reaches the
  // dialog's default handling, so no default button is pressed behind the
  // player's back.
  if (focus_ && focus_->is_button()) {
    if (focus_->enabled()) OnCommand(focus_->id(), focus_);
    return true;
  }
  // The result is ignored because Enter counts as used either way; otherwise DispatchKey would
  // hand the same key to the control twice.
  if (focus_) focus_->OnKeyDown(e.key, e.mods);
  return true;
}

void CDialog::DispatchKey(const InputEvent& e) {
  if (PreTranslate(e)) return;
  if (e.type == InputType::kText) {
    if (focus_) focus_->OnText(e.text);
    return;
  }
  if (e.type != InputType::kKeyDown) return;
  // The focused control gets the key first. Escape, Tab and Space have their dialog meaning only
  // when it returns false.
  if (focus_ && focus_->OnKeyDown(e.key, e.mods)) return;
  if (e.key == kKeyEscape) OnCommand(kIdCancel, nullptr);
  else if (e.key == kKeyTab) FocusNext((e.mods & kModShift) != 0);
  else if (e.key == kKeySpace && focus_ && focus_->is_button() && focus_->enabled()) OnCommand(focus_->id(), focus_);
}

void CDialog::Dispatch(const InputEvent& e) {
  // An event used here stops before event_mods_ is updated, so event_mods() then still reports the
  // previous event's modifiers.
  if (PreDispatch(e)) return;
  event_mods_ = e.mods;
  switch (e.type) {
    case InputType::kMouseMove:
    case InputType::kMouseDown:
    case InputType::kMouseUp:
    case InputType::kWheel: DispatchMouse(e); break;
    case InputType::kKeyDown:
    case InputType::kKeyUp:
    case InputType::kText: DispatchKey(e); break;
    case InputType::kExpose: Invalidate(); break;
    case InputType::kClose: OnClose(); break;
    case InputType::kActivate: OnActivate(true); break;
    case InputType::kDeactivate: OnActivate(false); break;
    default: break;
  }
}

bool CDialog::EnsureWindow() {
  if (MainWindow().exists()) return true;
  const LauncherValues& l = Launcher();
  return MainWindow().Create(l.launcher_width, l.launcher_height, "Outpost Legion", false, false, l.window_width,
                             l.window_height);
}

int CDialog::Unstack(int code) {
  running_ = false;
  std::erase(MutableStack(), this);
  SetCapture(nullptr);
  for (CDialog* d : MutableStack()) {
    d->RefreshHover();
    d->Invalidate();
  }
  return code;
}

bool CDialog::OpenPumped() {
  if (!EnsureWindow()) return false;
  ended_ = false;
  result_ = -1;
  MutableStack().push_back(this);
  running_ = true;
  if (!OnInitDialog()) {
    Unstack(-1);
    return false;
  }
  Invalidate();
  RedrawAll();
  if (Observer()) Observer()(*this);
  return true;
}

void CDialog::Pump() {
  if (!running_) return;
  Timers().FireDue(MonotonicSeconds());
  InputEvent event;
  while (!ended_ && PollInputEvent(event)) {
    if (event.type == InputType::kQuit) {
      // For the loop that runs once the wait is over.
      PostInputEvent(event);
      EndDialog(kIdCancel);
      break;
    }
    Dispatch(event);
  }
  IdleHook();
  if (std::any_of(MutableStack().begin(), MutableStack().end(), [](CDialog* d) { return d->dirty(); })) RedrawAll();
}

void CDialog::ClosePumped() {
  if (running_) Unstack(result_);
}

int CDialog::DoModal() {
  if (!EnsureWindow()) return -1;
  ended_ = false;
  result_ = -1;
  MutableStack().push_back(this);
  running_ = true;
  auto finish = [this](int code) { return Unstack(code); };
  if (!OnInitDialog()) return finish(-1);
  Invalidate();
  RedrawAll();
  if (Observer()) Observer()(*this);
  ModalBegin();
  bool shown = MainWindow().visible();
  while (!ended_) {
    int step = StepHook();
    if (ended_) break;
    if (step < 0) break;
    if (step > 0) continue;
    Timers().FireDue(MonotonicSeconds());
    if (!InputEventWaiting()) {
      // Shown when first idle if still hidden; a window minimised meanwhile
      // (full-screen play paused behind it) is left minimised.
      if (!shown) {
        shown = true;
        if (!MainWindow().visible() && !MainWindow().minimized()) {
          MainWindow().Show();
          Invalidate();
        }
      }
      IdleHook();
      SayFailedSaves();
    }
    PumpSocketEvents(0);
    PollDocumentOpeners();
    RunLoopService();
    BeforeMessages();
    int wait = 0;
    if (!no_wait_) {
      int next = Timers().MillisUntilNext(MonotonicSeconds());
      wait = next < 0 ? kMaxWaitMs : std::min(next, kMaxWaitMs);
      if (AnySocketAwaitingRead() && !InputWaitWatchesSockets()) wait = std::min(wait, kSocketWaitMs);
    }
    InputEvent event;
    bool got = WaitInputEvent(event, wait);
    while (got && !ended_) {
      if (event.type == InputType::kQuit) {
        PostInputEvent(event);
        return finish(-1);
      }
      Dispatch(event);
      AfterMessage();
      got = !ended_ && PollInputEvent(event);
    }
    if (ended_) break;
    Timers().FireDue(MonotonicSeconds());
    if (std::any_of(MutableStack().begin(), MutableStack().end(), [](CDialog* d) { return d->dirty(); })) RedrawAll();
    AfterMessages();
  }
  const int code = finish(result_);
  // An OK that saved is the usual last act of a dialog: its failure is
  // said as the dialog closes, not later over another one.
  SayFailedSaves();
  return code;
}

}  // namespace kv
