// The joystick as the key-binding editor sees it: the first one that
// answers, polled for a button or hat direction that changed.
#pragma once
#include <string>

namespace kv {

struct JoystickAxes {
  int map[6] = {};        // X, Y, Z, R, U, V: 4-bit axis map
  bool invert[6] = {};
};

// "-joyadvx" .. "-joyadvv" and "-joy_advanced" from the command line.
JoystickAxes ReadJoystickAxes();

// Button n (from 1) "JOY1".."JOY4", then "AUX5" and up; hat directions
// "AUX29" up, "AUX30" right, "AUX31" down, "AUX32" left.
std::string JoystickButtonName(int button);
std::string JoystickHatName(int direction);  // 0 up, 1 right, 2 down, 3 left

// What a joystick query asks for: centred, buttons and hat always, and
// each axis the axis set-up maps.
inline constexpr unsigned kJoyReturnX = 1, kJoyReturnY = 2, kJoyReturnZ = 4, kJoyReturnR = 8, kJoyReturnU = 16,
                          kJoyReturnV = 32, kJoyReturnPov = 64, kJoyReturnButtons = 128, kJoyReturnCentred = 1024;
unsigned JoystickQueryFlags(const JoystickAxes& axes);

enum class JoystickState { kOff, kSwitchedOff, kNotFound, kFound };

class CJoystick {
 public:
  ~CJoystick();
  // Nothing with "-nojoy", without a profile or with the `joystick` option
  // off; otherwise the first joystick that can be opened. The axis set-up
  // of the command line is read either way.
  bool Init(bool joystick_option_on);
  bool present() const { return present_; }
  int buttons() const { return buttons_; }
  // Off (the option), switched off ("-nojoy"), none found, or found.
  JoystickState state() const { return state_; }
  const std::string& name() const { return name_; }
  const JoystickAxes& axes() const { return axes_; }
  unsigned query_flags() const { return query_flags_; }
  // The name of the first button or hat direction whose state changed since
  // the last poll, or "".
  std::string Poll();
  void Close();

 private:
  void* stick_ = nullptr;  // SDL_Joystick
  bool present_ = false;
  JoystickState state_ = JoystickState::kOff;
  std::string name_;
  JoystickAxes axes_;
  unsigned query_flags_ = 0;
  int buttons_ = 0;
  bool hat_ = false;
  unsigned long long previous_buttons_ = 0;
  unsigned previous_hat_ = 0;
};

}  // namespace kv
