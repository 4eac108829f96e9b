// The joystick's command-line axis set-up and what the Controls dialog can
// say about it.
#include "config/joystick.h"

#include <gtest/gtest.h>

#include "base/param_text.h"

namespace kv {
namespace {

// Init(false) reports false in each row, yet the axis map and flags must still be filled in. Each
// non-zero map entry adds its own flag to kAlways: x 4 and y 1 give X and Y, while z 0 adds none.
// The -nojoy row shows that switching off changes the state but not the axis parsing.
TEST(Joystick, AxisSwitchesAreReadByInitAndSetTheQueryFlags) {
  constexpr unsigned kAlways = kJoyReturnCentred | kJoyReturnButtons | kJoyReturnPov;
  struct Case {
    const char* params;
    int x, y, z;
    bool z_inverted;
    unsigned flags;
    JoystickState state;
  } cases[] = {
      {"korvane", 0, 0, 0, false, kAlways, JoystickState::kOff},
      {"korvane -joy_advanced -joyadvz 3", 4, 1, 0, false, kAlways | kJoyReturnX | kJoyReturnY, JoystickState::kOff},
      {"korvane -joyadvz 21", 0, 0, 5, true, kAlways | kJoyReturnZ, JoystickState::kOff},
      {"korvane -nojoy -joyadvx 2", 2, 0, 0, false, kAlways | kJoyReturnX, JoystickState::kSwitchedOff},
  };
  for (const Case& c : cases) {
    // Init takes the switches from this shared text, so it has to be set before each call.
    SetParamText(c.params);
    CJoystick stick;
    EXPECT_FALSE(stick.Init(false)) << c.params;
    EXPECT_EQ(stick.axes().map[0], c.x) << c.params;
    EXPECT_EQ(stick.axes().map[1], c.y) << c.params;
    EXPECT_EQ(stick.axes().map[2], c.z) << c.params;
    EXPECT_EQ(stick.axes().invert[2], c.z_inverted) << c.params;
    EXPECT_EQ(stick.query_flags(), c.flags) << c.params;
    EXPECT_EQ(stick.state(), c.state) << c.params;
  }
  // On, with no device attached: none found.
  SetParamText("korvane");
  CJoystick stick;
  EXPECT_FALSE(stick.Init(true));
  EXPECT_EQ(stick.state(), JoystickState::kNotFound);
}

}  // namespace
}  // namespace kv
