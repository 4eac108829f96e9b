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

#include <SDL.h>

namespace kv::test {

namespace {
// The video subsystem is brought up once by the first dialog; it goes down
// with the test program so that its allocations are returned.
class VideoEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    MainWindow().Destroy();
    SDL_Quit();
  }
};
[[maybe_unused]] ::testing::Environment* const g_video = ::testing::AddGlobalTestEnvironment(new VideoEnvironment);
}  // namespace

void UiTest::SetUp() {
  base_ = std::filesystem::temp_directory_path() /
          ("kv_ui_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(base_);
  std::filesystem::create_directories(base_ / "tessaly");
  ::setenv("KORVANE_CONFIG_DIR", base_.c_str(), 1);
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
  e.x = d.rect().x + c.rect().x + c.rect().w / 2;
  e.y = d.rect().y + c.rect().y + c.rect().h / 2;
  for (InputType t : {InputType::kMouseMove, InputType::kMouseDown, InputType::kMouseUp}) {
    e.type = t;
    PostInputEvent(e);
  }
}

void OnOpen(std::function<void(CDialog&)> driver) { CDialog::SetOpenObserver(std::move(driver)); }

}  // namespace kv::test
