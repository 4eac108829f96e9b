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

class CJoystick {
 public:
  ~CJoystick();
  // Nothing with "-nojoy", without a profile or with the `joystick` option
  // off; otherwise the first joystick that can be opened.
  bool Init(bool joystick_option_on);
  bool present() const { return present_; }
  int buttons() const { return buttons_; }
  // The name of the first button or hat direction whose state changed since
  // the last poll, or "".
  std::string Poll();
  void Close();

 private:
  void* stick_ = nullptr;  // SDL_Joystick
  bool present_ = false;
  int buttons_ = 0;
  bool hat_ = false;
  unsigned long long previous_buttons_ = 0;
  unsigned previous_hat_ = 0;
};

}  // namespace kv
