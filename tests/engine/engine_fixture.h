// Fixture for tests that load the real engine modules: a temporary working
// directory (the engine writes its console log there), settings kept away
// from the real home, the software renderer in a window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/music.h"
#include "engine/video_modes.h"
#include "content/worker_queue.h"
#include "engine/engine.h"
#include "platform/settings_store.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

class EngineFixture : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    work_ = fs::path(testing::TempDir()) / ("kv_engine_" + std::to_string(getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work_);
    fs::create_directories(work_ / "config");
    setenv("KORVANE_CONFIG_DIR", (work_ / "config").c_str(), 1);
    // Headless: the hardware engine gets SDL's software renderer.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ResetSettingsStore(work_ / "config");
    old_cwd_ = fs::current_path();
    fs::current_path(work_);
    Launcher() = LauncherValues{};
    Launcher().base_dir = KV_GAME_DIR;
    Launcher().video.windowed = 1;
    Launcher().video.renderer = 1;
    Launcher().video.windowed_mouse = 0;
    SetParamText("korvane -condebug");
    ClearModeTable();
    InstallEngineSoundServices();
    FillEngineServices();
    ASSERT_TRUE(SetupEngineHeap());
  }

  void TearDown() override {
    ResetEngineHost();
    FreeEngineHeap();
    StopWorkerThread();
    ClearModeTable();
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(work_);
  }

  std::string Log() const {
    std::ifstream in(work_ / "tessaly" / "console.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // A map the engine can start (it only looks for the file).
  void AddMap(const std::string& name) {
    std::filesystem::create_directories(work_ / "tessaly" / "maps");
    std::ofstream(work_ / "tessaly" / "maps" / (name + ".bsp")) << "map";
  }

  // Sends text and runs one forced frame.
  static int Send(const std::string& text) {
    ExecuteCommand(text);
    return RunEngineFrame(1);
  }

  static ClientStatus Status() {
    ClientStatus s;
    QueryClientStatus(s);
    return s;
  }

  std::filesystem::path work_, old_cwd_;
};

}  // namespace kv
