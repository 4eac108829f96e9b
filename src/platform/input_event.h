// Input reaching the launcher's dialogs, independent of SDL.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

enum class InputType { kNone, kMouseMove, kMouseDown, kMouseUp, kKeyDown, kKeyUp, kText, kQuit, kExpose, kActivate, kDeactivate, kClose, kWheel };

// Key numbers of the keys the dialogs handle; printable keys use their character.
enum Key : int {
  kKeyNone = 0,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyDelete = 127,
  kKeyLeft = 0x100, kKeyRight, kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyHome, kKeyEnd,
  kKeyOther = 0x1FF,
};

enum KeyMod : int { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

struct InputEvent {
  InputType type = InputType::kNone;
  int x = 0, y = 0;   // launcher window coordinates (mouse and wheel; -1,-1: outside)
  int button = 1;     // 1 left, 2 middle, 3 right
  int clicks = 1;     // 2 on the second press of a double click
  int key = kKeyNone;
  int sym = 0;        // the platform's own key code (SDL_Keycode), for key capture
  int mods = 0;
  int delta = 0;      // wheel
  std::string text;   // typed characters (UTF-8)
};

}  // namespace kv
