/*
 * Gives each UI test a clean launcher: SetUp rebuilds the global launcher state around a temporary
 * directory, and TearDown undoes the hooks and cached content before deleting it. The helpers
 * write fixture files there or queue input events for a dialog to consume later.
 */
#include "ui_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "content/file_system.h"
#include "content/messages.h"
#include "content/skin.h"
#include "content/text_table.h"
#include "platform/event_loop.h"
#include "base/launcher.h"
#include "base/param_text.h"
#include "ui/ui_hooks.h"
#include "platform/window.h"
#include "support/video_environment.h"

#include <SDL.h>

namespace kv::test {

void UiTest::SetUp() {
  // Process id and test name together make the path, so tests running in parallel processes don't
  // share files. A leftover from an earlier run is removed first.
  base_ = std::filesystem::temp_directory_path() /
          ("kv_ui_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(base_);
  std::filesystem::create_directories(base_ / "tessaly");
  ::setenv("KORVANE_CONFIG_DIR", base_.c_str(), 1);
  // The old search path goes before the launcher values are reset, and InitSearchPath runs only
  // once base_dir and the game name point at the new directory.
  ShutdownSearchPath();
  Launcher() = LauncherValues{};
  Launcher().base_dir = base_.string();
  Launcher().video.windowed = 1;
  SetParamText("korvane");
  InitSearchPath();
  SetPromptHook([this](int, const std::string& text) {
    prompts_.push_back(text);
    return prompt_answer_;
  });
  SetFlyEnabled(false);
  ClearPostedEvents();
}

void UiTest::TearDown() {
  // Observers and hooks may capture the test object, as the prompt hook from SetUp does, so they
  // are dropped before it dies.
  CDialog::SetOpenObserver(nullptr);
  ClearPostedEvents();
  SetUiClock(nullptr);
  SetBackgroundStep(nullptr);
  SetPromptHook(nullptr);
  MainButtonStrip().Free();
  FreeBackground();
  FreeTextTables();
  ShutdownSearchPath();
  std::filesystem::remove_all(base_);
}

void UiTest::Put(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = base_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void UiTest::UseTexts(const std::string& table) {
  Put("tessaly/gfx/shell/strings.lst", table);
  LoadTextTable();
}

std::string SolidBmp(int width, int height, Color color) {
  auto put32 = [](std::string& s, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[o + size_t(i)] = char((v >> (8 * i)) & 255);
  };
  // BMP rows are padded to a multiple of four bytes: width 3 gives 9 bytes of pixels and a stride
  // of 12.
  size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, uint32_t(54 + stride * size_t(height)));
  put32(s, 10, 54);
  put32(s, 14, 40);
  put32(s, 18, uint32_t(width));
  put32(s, 22, uint32_t(height));
  s[26] = 1;
  s[28] = 24;
  std::string row(stride, '\0');
  for (int x = 0; x < width; ++x) {
    // Pixels are stored blue, green, red, so the low byte of the colour is blue.
    row[size_t(x) * 3] = char(color & 255);
    row[size_t(x) * 3 + 1] = char((color >> 8) & 255);
    row[size_t(x) * 3 + 2] = char((color >> 16) & 255);
  }
  for (int y = 0; y < height; ++y) s += row;
  return s;
}

void UiTest::PutSkin(const std::string& name, int width, int height, Color color) {
  Put("tessaly/gfx/shell/" + name + ".bmp", SolidBmp(width, height, color));
}

void PostKey(int key, int mods) {
  InputEvent e;
  e.type = InputType::kKeyDown;
  e.key = key;
  e.mods = mods;
  PostInputEvent(e);
}

void PostText(const std::string& text) {
  InputEvent e;
  e.type = InputType::kText;
  e.text = text;
  PostInputEvent(e);
}

void PostClick(const CDialog& d, const Control& c) {
  InputEvent e;
  // Control positions are relative to the dialog: a dialog at x 100 with a control at 20, 50 wide,
  // is clicked at 145.
  e.x = d.rect().x + c.rect().x + c.rect().w / 2;
  e.y = d.rect().y + c.rect().y + c.rect().h / 2;
  for (InputType t : {InputType::kMouseMove, InputType::kMouseDown, InputType::kMouseUp}) {
    e.type = t;
    PostInputEvent(e);
  }
}

void OnOpen(std::function<void(CDialog&)> driver) { CDialog::SetOpenObserver(std::move(driver)); }

}  // namespace kv::test
