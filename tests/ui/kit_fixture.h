// Fixture for the control kit's tests: a dialog that records what its
// controls report, and synthetic mouse, key and wheel input sent straight
// to it.
#pragma once
#include <utility>
#include <vector>

#include "ui_fixture.h"

namespace kv::test {

// A dialog that records what its controls report.
struct Host : CDialog {
  Host() : CDialog(0, nullptr) {}
  std::vector<std::pair<int, int>> notes;    // id, code
  std::vector<std::pair<int, int>> scrolls;  // code, position
  void OnNotify(int id, int code, Control*) override { notes.push_back({id, code}); }
  void OnScroll(Control*, int code, int pos) override { scrolls.push_back({code, pos}); }
};

class KitTest : public UiTest {
 protected:
  void Mouse(InputType t, int x, int y, int mods = 0, int clicks = 1, int button = 1) {
    InputEvent e;
    e.type = t;
    e.x = x;
    e.y = y;
    e.mods = mods;
    e.clicks = clicks;
    e.button = button;
    host_.Dispatch(e);
  }
  void Click(int x, int y, int mods = 0, int clicks = 1) {
    Mouse(InputType::kMouseMove, x, y, mods);
    Mouse(InputType::kMouseDown, x, y, mods, clicks);
    Mouse(InputType::kMouseUp, x, y, mods);
  }
  void Key(int key, int mods = 0) {
    InputEvent e;
    e.type = InputType::kKeyDown;
    e.key = key;
    e.mods = mods;
    host_.Dispatch(e);
  }
  void Wheel(int x, int y, int delta) {
    InputEvent e;
    e.type = InputType::kWheel;
    e.x = x;
    e.y = y;
    e.delta = delta;
    host_.Dispatch(e);
  }
  std::vector<int> Codes() const {
    std::vector<int> out;
    for (auto [id, code] : host_.notes) out.push_back(code);
    return out;
  }
  Host host_;
};

}  // namespace kv::test
