// Whether the launcher is the active application: true while any window of
// the process holds the keyboard focus. The platform reports focus per
// window, so handing it from one of our windows to another (menu to engine
// and back) arrives as a loss and a gain, not always in the same batch of
// events; a loss therefore only counts once no window of ours has regained
// the focus for a short settling time.
#pragma once
#include <cstdint>
#include <functional>

namespace kv {

// Every focus event of every window goes here, from whichever loop reads it.
void NoteWindowFocus(uint32_t window_id, bool focused);
// A window that is destroyed no longer holds the focus.
void ForgetWindowFocus(uint32_t window_id);
// The launcher is about to show a window on its own (the menu left behind
// when full-screen play pauses). The platform may give it the focus for
// that alone; such a focus, arriving within a second, is no activation
// until the player presses a key or a button in the window.
void IgnoreFocusFromShowing(uint32_t window_id);
// A key or button pressed in a window: the player is there.
void NoteWindowInput(uint32_t window_id);
// The window of ours that holds the focus, 0 for none.
uint32_t FocusedWindowId();

// Applies what the focus changes noted so far mean; called after each batch
// of events. The handler hears of every change of the active state.
void UpdateAppActivation(double now_seconds);
void UpdateAppActivation();
bool AppActive();
void SetActivationHandler(std::function<void(bool active)> handler);
// How long a loss waits for a window of ours to take the focus back.
void SetFocusSettleSeconds(double seconds);
inline constexpr double kDefaultFocusSettleSeconds = 0.2;
// Back to a fresh process: active, no window focused, no handler.
void ResetAppFocus();

}  // namespace kv
