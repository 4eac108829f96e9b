// What the control kit needs from the rest of the launcher, as hooks that
// the owning subsystems install (headless code and tests keep the defaults).
#pragma once
#include <functional>

namespace kv {

// Interface sounds: 1 click, 2 menu up, 3 menu down, 4 check box.
using SoundHook = std::function<void(int sound)>;
void SetInterfaceSoundHook(SoundHook hook);
void PlayInterfaceSound(int sound);

// The step that keeps the engine running behind a pop-up (installed by the
// main menu): returns what a modal loop's step hook returns.
using BackgroundStep = std::function<int()>;
void SetBackgroundStep(BackgroundStep step);
int RunBackgroundStep();

// Work run on every pass of every modal loop while no game is in front, at
// a point where it may open a prompt or a dialog (installed by a subsystem
// that works in the background, such as the server watch).
using LoopService = std::function<void()>;
void SetLoopService(LoopService service);
void RunLoopService();

// Animated transitions between dialogs ("-nofly" and slow machines turn them off).
void SetFlyEnabled(bool enabled);
bool FlyEnabled();
// Decides at the first transition instead (the processor's speed may still be
// being measured when the menu opens).
void SetFlyDecision(std::function<bool()> decide);

// The seconds clock used by hover and glow (the engine's clock when it runs).
using ClockHook = std::function<double()>;
void SetUiClock(ClockHook clock);
double UiClock();

}  // namespace kv
