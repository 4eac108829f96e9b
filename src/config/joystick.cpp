/*
 * Opens the first joystick SDL can open and turns changes of its buttons and first hat into engine
 * key names. Init reads the command line, sets the state and opens the stick; Poll then compares
 * the current state with the remembered one and gives out one change per call. Without a
 * successful Init, Poll returns "".
 */
#include "config/joystick.h"

#include <SDL.h>

#include <cstdlib>

#include "base/param_text.h"

namespace kv {

JoystickAxes ReadJoystickAxes() {
  JoystickAxes axes;
  // This switch wins over the per-axis ones, which are then not read.
  if (FindSwitch("-joy_advanced")) {
    axes.map[0] = 4;
    axes.map[1] = 1;
    return axes;
  }
  const char* const names[6] = {"-joyadvx", "-joyadvy", "-joyadvz", "-joyadvr", "-joyadvu", "-joyadvv"};
  for (int i = 0; i < 6; ++i) {
    int v = FindSwitch(names[i], true) ? std::atoi(SwitchValue().c_str()) : 0;
    // The low four bits are the axis map and bit 16 inverts it: 17 gives map 1, inverted.
    axes.map[i] = v & 15;
    axes.invert[i] = (v & 16) != 0;
  }
  return axes;
}

unsigned JoystickQueryFlags(const JoystickAxes& axes) {
  unsigned flags = kJoyReturnCentred | kJoyReturnButtons | kJoyReturnPov;
  const unsigned axis_flags[6] = {kJoyReturnX, kJoyReturnY, kJoyReturnZ, kJoyReturnR, kJoyReturnU, kJoyReturnV};
  for (int i = 0; i < 6; ++i)
    if (axes.map[i] != 0) flags |= axis_flags[i];
  return flags;
}

std::string JoystickButtonName(int n) { return (n <= 4 ? "JOY" : "AUX") + std::to_string(n); }
std::string JoystickHatName(int d) { return "AUX" + std::to_string(29 + d); }

CJoystick::~CJoystick() { Close(); }

// Can be called again at any time, since it closes the stick first. The state is set before each
// early return, so it tells why no stick is present.
bool CJoystick::Init(bool option_on) {
  Close();
  axes_ = ReadJoystickAxes();
  query_flags_ = JoystickQueryFlags(axes_);
  state_ = FindSwitch("-nojoy") ? JoystickState::kSwitchedOff : JoystickState::kOff;
  if (FindSwitch("-nojoy") || !option_on) return false;
  state_ = JoystickState::kNotFound;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  const int count = SDL_NumJoysticks();
  for (int id = 0; id < count && !stick_; ++id) stick_ = SDL_JoystickOpen(id);
  if (!stick_) return false;
  auto* js = static_cast<SDL_Joystick*>(stick_);
  const char* name = SDL_JoystickName(js);
  name_ = name ? name : "";
  state_ = JoystickState::kFound;
  buttons_ = SDL_JoystickNumButtons(js);
  if (buttons_ > 32) buttons_ = 32;
  hat_ = SDL_JoystickNumHats(js) > 0;
  // Starting from zero means a button already held down now counts as a change at the first Poll.
  previous_buttons_ = 0;
  previous_hat_ = 0;
  present_ = true;
  return true;
}

std::string CJoystick::Poll() {
  if (!present_) return {};
  auto* js = static_cast<SDL_Joystick*>(stick_);
  SDL_JoystickUpdate();
  unsigned long long bits = 0;
  for (int b = 0; b < buttons_; ++b)
    if (SDL_JoystickGetButton(js, b)) bits |= 1ull << b;
  // A release is a change too: pressing button 3 gives "JOY3", and letting go gives "JOY3" again
  // on a later poll.
  for (int b = 0; b < buttons_; ++b)
    if (((bits ^ previous_buttons_) >> b) & 1) {
      // Only the first change is reported; the others are seen on later polls.
      previous_buttons_ ^= 1ull << b;
      return JoystickButtonName(b + 1);
    }
  previous_buttons_ = bits;
  if (!hat_) return {};
  unsigned hat = 0;
  // Diagonals count as centred. Going from up straight to right gives "AUX29" first, for leaving
  // up, and "AUX30" on the next poll.
  switch (SDL_JoystickGetHat(js, 0)) {
    case SDL_HAT_UP: hat = 1; break;
    case SDL_HAT_RIGHT: hat = 2; break;
    case SDL_HAT_DOWN: hat = 4; break;
    case SDL_HAT_LEFT: hat = 8; break;
    default: hat = 0; break;
  }
  for (int d = 0; d < 4; ++d)
    if (((hat ^ previous_hat_) >> d) & 1) {
      previous_hat_ ^= 1u << d;
      return JoystickHatName(d);
    }
  previous_hat_ = hat;
  return {};
}

// Harmless to repeat. State, name and button count are left as they were; Init sets the state
// anew.
void CJoystick::Close() {
  if (stick_) SDL_JoystickClose(static_cast<SDL_Joystick*>(stick_));
  stick_ = nullptr;
  present_ = false;
}

}  // namespace kv
