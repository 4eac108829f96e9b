#include "platform/app_focus.h"

#include <utility>

#include "platform/clock.h"

namespace kv {
namespace {

// A focus the platform hands to a window the launcher itself has just shown.
constexpr double kShownFocusSeconds = 1.0;

struct FocusState {
  uint32_t focused = 0;        // our window with the focus
  uint32_t unconfirmed = 0;    // focused only because we showed it; not the player's doing
  uint32_t shown = 0;          // just shown by the launcher
  double shown_until = 0;
  bool active = true;          // what the handler was last told
  bool loss_pending = false;   // lost, not yet given to another window of ours
  double loss_since = -1;
  double settle = kDefaultFocusSettleSeconds;
  std::function<void(bool)> handler;
};

FocusState& S() {
  static FocusState s;
  return s;
}

void Tell(bool active) {
  FocusState& s = S();
  s.active = active;
  if (s.handler) {
    auto handler = s.handler;  // the handler may replace itself
    handler(active);
  }
}

}  // namespace

void NoteWindowFocus(uint32_t window_id, bool focused) {
  FocusState& s = S();
  if (focused) {
    s.focused = window_id;
    s.loss_pending = false;
    s.unconfirmed = 0;
    if (window_id == s.shown && MonotonicSeconds() <= s.shown_until) s.unconfirmed = window_id;
    s.shown = 0;
    return;
  }
  if (s.unconfirmed == window_id) s.unconfirmed = 0;
  if (s.shown == window_id) s.shown = 0;
  if (s.focused == window_id || s.focused == 0) {
    s.focused = 0;
    if (!s.loss_pending) {
      s.loss_pending = true;
      s.loss_since = -1;  // timed from the first update that sees it
    }
  }
}

void NoteWindowInput(uint32_t window_id) {
  FocusState& s = S();
  if (s.unconfirmed == window_id) s.unconfirmed = 0;
}

void IgnoreFocusFromShowing(uint32_t window_id) {
  FocusState& s = S();
  s.shown = window_id;
  s.shown_until = MonotonicSeconds() + kShownFocusSeconds;
}

void ForgetWindowFocus(uint32_t window_id) {
  if (window_id != 0 && S().focused == window_id) NoteWindowFocus(window_id, false);
}

uint32_t FocusedWindowId() { return S().focused; }

void UpdateAppActivation(double now) {
  FocusState& s = S();
  if (s.focused != 0) {
    s.loss_pending = false;
    if (!s.active && s.unconfirmed != s.focused) Tell(true);
    return;
  }
  if (!s.loss_pending || !s.active) return;
  if (s.loss_since < 0) s.loss_since = now;
  if (now - s.loss_since >= s.settle) {
    s.loss_pending = false;
    Tell(false);
  }
}

void UpdateAppActivation() { UpdateAppActivation(MonotonicSeconds()); }

bool AppActive() { return S().active; }

void SetActivationHandler(std::function<void(bool)> handler) { S().handler = std::move(handler); }

void SetFocusSettleSeconds(double seconds) { S().settle = seconds < 0 ? 0 : seconds; }

void ResetAppFocus() { S() = FocusState{}; }

}  // namespace kv
