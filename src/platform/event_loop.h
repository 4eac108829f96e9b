// The launcher window's input queue. Synthetic events (posted by the
// launcher itself and by tests) come before the platform's.
#pragma once
#include <functional>

#include "platform/input_event.h"

union SDL_Event;

namespace kv {

// Next waiting event, without blocking.
bool PollInputEvent(InputEvent& event);
// Waits at most timeout_ms for an event (0: does not wait). Where the
// platform allows (InputWaitWatchesSockets), the wait also ends as soon as a
// socket awaiting a read notification or a watched descriptor is readable.
bool WaitInputEvent(InputEvent& event, int timeout_ms);
bool InputWaitWatchesSockets();
// A descriptor whose readability ends the wait (a chat connection).
void WatchForInput(int fd, bool on);
bool InputEventWaiting();
void PostInputEvent(const InputEvent& event);
void ClearPostedEvents();
// Drops waiting mouse and keyboard input (a freshly opened menu ignores clicks made before it).
void DropPendingInput();

// Events of the process's other windows (the engine's) and the platform's
// quit request go to this handler from whichever loop reads them, so the
// engine window hears of its activation while the dialogs run.
using OtherWindowHandler = std::function<void(const SDL_Event&)>;
void SetOtherWindowHandler(OtherWindowHandler handler);
// While no dialog reads input (the engine in front): reads what is queued,
// hands the other windows' events to their handler and notes the launcher
// window's focus; the launcher window's input is dropped.
void PumpOtherWindowEvents();

// Checked on every pass of either loop for requests from outside the
// event queue (a second launcher asking this one to come forward).
void SetLocalRequestPoller(std::function<void()> poller);

}  // namespace kv
