/*
 * Holds one process-wide slot per hook. Installing a hook replaces the last one, and an empty slot
 * means silence, no work, a step result of 0 or the monotonic clock.
 */
#include "ui/ui_hooks.h"

#include "platform/clock.h"

namespace kv {
namespace {
SoundHook g_sound;
BackgroundStep g_step;
LoopService g_loop_service;
ClockHook g_clock;
bool g_fly = true;
std::function<bool()> g_fly_decision;
}  // namespace

void SetInterfaceSoundHook(SoundHook hook) { g_sound = std::move(hook); }
void PlayInterfaceSound(int sound) {
  if (g_sound) g_sound(sound);
}
void SetBackgroundStep(BackgroundStep step) { g_step = std::move(step); }
void SetLoopService(LoopService service) { g_loop_service = std::move(service); }
void RunLoopService() {
  if (g_loop_service) g_loop_service();
}
int RunBackgroundStep() { return g_step ? g_step() : 0; }
void SetFlyEnabled(bool enabled) {
  g_fly = enabled;
  g_fly_decision = nullptr;
}
// A pending decision is taken out before it is called, so it runs once and a nested call returns
// the earlier setting. SetFlyEnabled discards a decision still waiting.
bool FlyEnabled() {
  if (g_fly_decision) {
    auto decide = std::move(g_fly_decision);
    g_fly_decision = nullptr;
    g_fly = decide();
  }
  return g_fly;
}
void SetFlyDecision(std::function<bool()> decide) { g_fly_decision = std::move(decide); }
void SetUiClock(ClockHook clock) { g_clock = std::move(clock); }
double UiClock() { return g_clock ? g_clock() : MonotonicSeconds(); }

}  // namespace kv
