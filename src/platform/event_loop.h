// The launcher window's input queue. Synthetic events (posted by the
// launcher itself and by tests) come before the platform's.
#pragma once
#include "platform/input_event.h"

namespace kv {

// Next waiting event, without blocking.
bool PollInputEvent(InputEvent& event);
// Waits at most timeout_ms for an event (0: does not wait).
bool WaitInputEvent(InputEvent& event, int timeout_ms);
bool InputEventWaiting();
void PostInputEvent(const InputEvent& event);
void ClearPostedEvents();
// Drops waiting mouse and keyboard input (a freshly opened menu ignores clicks made before it).
void DropPendingInput();

}  // namespace kv
