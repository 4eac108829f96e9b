// Shared set-up for the browser tests: a private config folder, a fresh
// parameter text and prompt answers recorded instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_clock.h"
#include "browser/login_dlg.h"
#include "browser/master_socket.h"
#include "content/messages.h"
#include "platform/settings_store.h"
#include "shell/launcher.h"
#include "shell/param_text.h"

namespace kv::test {

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kv_browser_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("KORVANE_CONFIG_DIR", dir_.c_str(), 1);
    ResetSettingsStore(dir_ / "settings");
    SetParamText("korvane");
    Launcher().base_dir = dir_.string();
    Launcher().ping_count = 1;
    Launcher().socket_budget = 1000;
    Launcher().run_updater = false;
    ResetOutOfDateHandled();
    CLoginDlg::ResetDirectoryStep();
    SetBrowserClock(nullptr);
    SetPromptHook([this](int kind, const std::string& text) {
      prompts.push_back(text);
      (void)kind;
      return answer;
    });
  }
  void TearDown() override {
    SetPromptHook(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::vector<std::string> prompts;
  int answer = kPromptNo;
};

}  // namespace kv::test
