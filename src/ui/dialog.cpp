#include "ui/dialog.h"

#include <algorithm>

#include "platform/async_socket.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/timers.h"
#include "platform/window.h"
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

}  // namespace

CDialog::CDialog(int template_id, CDialog* parent) : template_id_(template_id), parent_(parent) {
  rect_ = {0, 0, Launcher().launcher_width, Launcher().launcher_height};
}

CDialog::~CDialog() {
  std::erase(MutableStack(), this);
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
  return nullptr;
}

void CDialog::SetFocus(Control* control) {
  if (control == focus_) return;
  Control* old = focus_;
  focus_ = control;
  if (old) old->OnFocus(false);
  if (control) control->OnFocus(true);
  Invalidate();
}

void CDialog::FocusNext(bool backwards) {
  std::vector<Control*> order;
  for (const auto& c : controls_)
    if (c->visible() && c->enabled() && c->focusable()) order.push_back(c.get());
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  size_t i = it == order.end() ? 0 : size_t(it - order.begin());
  if (it != order.end()) i = backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  SetFocus(order[i]);
}

void CDialog::ControlHidden(Control* control) {
  if (focus_ == control) SetFocus(nullptr);
  if (capture_ == control) capture_ = nullptr;
  if (hover_ == control) hover_ = nullptr;
}

void CDialog::CursorPos(int* x, int* y) const {
  *x = mouse_x_;
  *y = mouse_y_;
}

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
  for (const auto& c : controls_)
    if (c->visible()) c->Paint(mem);
}

void CDialog::PaintTo(Canvas& screen) {
  if (rect_.empty()) return;
  if (mem_.width() != rect_.w || mem_.height() != rect_.h) mem_ = Canvas(rect_.w, rect_.h);
  if (!mem_.valid()) return;
  PaintClient(mem_);
  PaintControls(mem_);
  screen.Draw(mem_, client(), rect_.x, rect_.y);
  dirty_ = false;
}

void CDialog::RedrawAll() {
  auto& stack = MutableStack();
  if (stack.empty()) return;
  Canvas& screen = Screen();
  size_t first = 0;
  for (size_t i = stack.size(); i-- > 0;)
    if (stack[i]->covers_screen()) {
      first = i;
      break;
    }
  for (size_t i = first; i < stack.size(); ++i) stack[i]->PaintTo(screen);
  MainWindow().Present(screen);
}

void CDialog::UpdateHover(int x, int y) {
  Control* hit = nullptr;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if ((*it)->visible() && (*it)->rect().Contains(x, y)) {
      hit = it->get();
      break;
    }
  if (hit == hover_) return;
  Control* old = hover_;
  hover_ = hit;
  if (old) old->OnMouseLeave();
  if (hit) hit->OnMouseEnter();
}

void CDialog::DispatchMouse(const InputEvent& e) {
  int x = e.x < 0 ? -1 : e.x - rect_.x, y = e.y < 0 ? -1 : e.y - rect_.y;
  mouse_x_ = x;
  mouse_y_ = y;
  UpdateHover(x, y);
  Control* target = capture_;
  if (!target && hover_ && hover_->enabled()) target = hover_;
  if (e.type == InputType::kWheel) {
    if (Control* c = focus_ ? focus_ : hover_) c->OnWheel(e.delta);
    return;
  }
  if (!target) return;
  switch (e.type) {
    case InputType::kMouseMove: target->OnMouseMove(x, y); break;
    case InputType::kMouseDown:
      if (e.button != 1) break;
      if (target->focusable()) SetFocus(target);
      target->OnMouseDown(x, y);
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
  if (focus_ && focus_->OnKeyDown(e.key, e.mods)) return;
  if (e.key == kKeyEscape) OnCommand(kIdCancel, nullptr);
  else if (e.key == kKeyTab) FocusNext((e.mods & kModShift) != 0);
  else if (e.key == kKeySpace && focus_ && focus_->is_button() && focus_->enabled()) OnCommand(focus_->id(), focus_);
}

void CDialog::Dispatch(const InputEvent& e) {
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
  return MainWindow().Create(l.launcher_width, l.launcher_height, "Outpost Legion", false, false);
}

int CDialog::DoModal() {
  if (!EnsureWindow()) return -1;
  ended_ = false;
  result_ = -1;
  MutableStack().push_back(this);
  running_ = true;
  auto finish = [this](int code) {
    running_ = false;
    std::erase(MutableStack(), this);
    SetCapture(nullptr);
    for (CDialog* d : MutableStack()) d->Invalidate();
    return code;
  };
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
      if (!shown) {
        MainWindow().Show();
        shown = true;
        Invalidate();
      }
      IdleHook();
    }
    PumpSocketEvents(0);
    BeforeMessages();
    int wait = 0;
    if (!no_wait_) {
      int next = Timers().MillisUntilNext(MonotonicSeconds());
      wait = next < 0 ? kMaxWaitMs : std::min(next, kMaxWaitMs);
      if (AnySocketAwaitingRead()) wait = std::min(wait, kSocketWaitMs);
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
  return finish(result_);
}

}  // namespace kv
