/*
 * Translates SDL scan codes into the engine's key numbers in two steps. An SDL code first becomes
 * a PC scan code with an extended flag, and a constant table then turns that into a key. The flag
 * separates keys that share a scan code, such as the arrows and the keypad digits, so both values
 * must travel together. Nothing here keeps state, and 0 stands for a key the engine does not know.
 */
#include "engine/engine_keys.h"

#include <SDL.h>

#include <array>

namespace kv {

namespace {

// Engine key numbers: printable keys are their lower-case characters; the
// others follow the engine's own numbering.
enum : int {
  kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32, kBackspace = 127,
  kUp = 128, kDown = 129, kLeft = 130, kRight = 131, kAlt = 132, kCtrl = 133, kShift = 134,
  kF1 = 135, kF11 = 145, kF12 = 146, kIns = 147, kDel = 148, kPgDn = 149, kPgUp = 150, kHome = 151, kEnd = 152,
  kKp5 = 164, kKpMinus = 173, kKpPlus = 174, kPause = 255
};

// Built at compile time and indexed by scan code. Entries not set below stay 0, meaning no key.
constexpr std::array<int, 128> MakeScanTable() {
  std::array<int, 128> t{};
  const char* row1 = "1234567890-=";
  for (int i = 0; i < 12; ++i) t[size_t(0x02 + i)] = row1[i];
  const char* row2 = "qwertyuiop[]";
  for (int i = 0; i < 12; ++i) t[size_t(0x10 + i)] = row2[i];
  const char* row3 = "asdfghjkl;'`";
  for (int i = 0; i < 12; ++i) t[size_t(0x1E + i)] = row3[i];
  // Starts at 0x2B with the backslash, so z lands on 0x2C and the slash on 0x35. The keypad divide
  // key shares 0x35.
  const char* row4 = "\\zxcvbnm,./";
  for (int i = 0; i < 11; ++i) t[size_t(0x2B + i)] = row4[i];
  t[0x01] = kEscape;
  t[0x0E] = kBackspace;
  t[0x0F] = kTab;
  t[0x1C] = kEnter;
  t[0x1D] = kCtrl;
  t[0x2A] = kShift;
  t[0x36] = kShift;
  t[0x37] = '*';
  t[0x38] = kAlt;
  t[0x39] = kSpace;
  // Covers 0x3B to 0x44, giving 135 to 144. F11 and F12 lie outside this run of scan codes and are
  // set separately.
  for (int i = 0; i < 10; ++i) t[size_t(0x3B + i)] = kF1 + i;
  t[0x45] = kPause;
  // The codes 0x47 to 0x53 get the cursor-block meaning here; EngineKeyFromScan turns them into
  // keypad keys when the extended flag is missing.
  t[0x47] = kHome;
  t[0x48] = kUp;
  t[0x49] = kPgUp;
  t[0x4A] = kKpMinus;
  t[0x4B] = kLeft;
  t[0x4C] = kKp5;
  t[0x4D] = kRight;
  t[0x4E] = kKpPlus;
  t[0x4F] = kEnd;
  t[0x50] = kDown;
  t[0x51] = kPgDn;
  t[0x52] = kIns;
  t[0x53] = kDel;
  t[0x57] = kF11;
  t[0x58] = kF12;
  return t;
}

constexpr std::array<int, 128> kScanTable = MakeScanTable();

}  // namespace

int EngineKeyFromScan(int scan, bool extended) {
  // The table has 128 entries, so this check must come before the lookup.
  if (scan < 0 || scan >= 128) return 0;
  int key = kScanTable[size_t(scan)];
  if (extended) {
    switch (key) {
      // Extended Enter and slash are the keypad's. Scan 0x1C gives 13 from the table and 169 here,
      // while the main Enter key stays 13.
      case 13: return 169;
      case 47: return 172;
      case 175: return 174;
      default: return key;
    }
  }
  // Without the flag, cursor codes come from the keypad. Scan 0x48 gives 128 from the table:
  // keypad 8 becomes 161, while the extended arrow stays 128.
  switch (key) {
    case 128: return 161;
    case 129: return 167;
    case 130: return 163;
    case 131: return 165;
    case 147: return 170;
    case 148: return 171;
    case 149: return 168;
    case 150: return 162;
    case 151: return 160;
    case 152: return 166;
    default: return key;
  }
}

// On failure `extended` is false and `scan` keeps the caller's value, so the result must be
// checked first.
bool PcScanFromSdl(int sdl, int& scan, bool& extended) {
  extended = false;
  // Letters, digits and the main block follow SDL's USB order.
  static const char* kLetters = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";
  // The string is indexed by letter: C is the third, so it yields 0x2E.
  if (sdl >= SDL_SCANCODE_A && sdl <= SDL_SCANCODE_Z) {
    scan = static_cast<unsigned char>(kLetters[sdl - SDL_SCANCODE_A]);
    return true;
  }
  // SDL places 0 after 9, as the PC number row does, so 0 becomes 0x02 + 9 = 0x0B.
  if (sdl >= SDL_SCANCODE_1 && sdl <= SDL_SCANCODE_0) {
    scan = 0x02 + (sdl - SDL_SCANCODE_1);
    return true;
  }
  if (sdl >= SDL_SCANCODE_F1 && sdl <= SDL_SCANCODE_F10) {
    scan = 0x3B + (sdl - SDL_SCANCODE_F1);
    return true;
  }
  struct Entry { int sdl, scan; bool ext; };
  // The flag matters wherever two keys share a code: Home and keypad 7 are both 0x47 and differ
  // only in it.
  static const Entry kOthers[] = {
      {SDL_SCANCODE_RETURN, 0x1C, false}, {SDL_SCANCODE_ESCAPE, 0x01, false}, {SDL_SCANCODE_BACKSPACE, 0x0E, false},
      {SDL_SCANCODE_TAB, 0x0F, false}, {SDL_SCANCODE_SPACE, 0x39, false}, {SDL_SCANCODE_MINUS, 0x0C, false},
      {SDL_SCANCODE_EQUALS, 0x0D, false}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_BACKSLASH, 0x2B, false},
      {SDL_SCANCODE_SEMICOLON, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0x28, false},
      {SDL_SCANCODE_GRAVE, 0x29, false}, {SDL_SCANCODE_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, 0x34, false},
      {SDL_SCANCODE_SLASH, 0x35, false}, {SDL_SCANCODE_F11, 0x57, false}, {SDL_SCANCODE_F12, 0x58, false},
      {SDL_SCANCODE_PAUSE, 0x45, false}, {SDL_SCANCODE_INSERT, 0x52, true}, {SDL_SCANCODE_HOME, 0x47, true},
      {SDL_SCANCODE_PAGEUP, 0x49, true}, {SDL_SCANCODE_DELETE, 0x53, true}, {SDL_SCANCODE_END, 0x4F, true},
      {SDL_SCANCODE_PAGEDOWN, 0x51, true}, {SDL_SCANCODE_RIGHT, 0x4D, true}, {SDL_SCANCODE_LEFT, 0x4B, true},
      {SDL_SCANCODE_DOWN, 0x50, true}, {SDL_SCANCODE_UP, 0x48, true}, {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_KP_MINUS, 0x4A, false},
      {SDL_SCANCODE_KP_PLUS, 0x4E, false}, {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_KP_1, 0x4F, false},
      {SDL_SCANCODE_KP_2, 0x50, false}, {SDL_SCANCODE_KP_3, 0x51, false}, {SDL_SCANCODE_KP_4, 0x4B, false},
      {SDL_SCANCODE_KP_5, 0x4C, false}, {SDL_SCANCODE_KP_6, 0x4D, false}, {SDL_SCANCODE_KP_7, 0x47, false},
      {SDL_SCANCODE_KP_8, 0x48, false}, {SDL_SCANCODE_KP_9, 0x49, false}, {SDL_SCANCODE_KP_0, 0x52, false},
      {SDL_SCANCODE_KP_PERIOD, 0x53, false}, {SDL_SCANCODE_LCTRL, 0x1D, false}, {SDL_SCANCODE_LSHIFT, 0x2A, false},
      {SDL_SCANCODE_LALT, 0x38, false}, {SDL_SCANCODE_RCTRL, 0x1D, true}, {SDL_SCANCODE_RSHIFT, 0x36, false},
      {SDL_SCANCODE_RALT, 0x38, true},
  };
  for (const Entry& e : kOthers)
    if (e.sdl == sdl) {
      scan = e.scan;
      extended = e.ext;
      return true;
    }
  return false;
}

int EngineKeyFromSdl(int sdl) {
  int scan = 0;
  bool extended = false;
  // Keypad Enter, for example, passes as 0x1C with the flag set and comes out as 169.
  return PcScanFromSdl(sdl, scan, extended) ? EngineKeyFromScan(scan, extended) : 0;
}

}  // namespace kv
