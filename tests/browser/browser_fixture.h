// Shared set-up for the browser tests: a private config folder, a fresh
// parameter text and prompt answers recorded instead of shown.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_clock.h"
#include "browser/login_dlg.h"
#include "browser/master_socket.h"
#include "content/messages.h"
#include "platform/async_socket.h"
#include "platform/settings_store.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv::test {

// Lowers the open-file limit until exactly `free` descriptors can still be
// opened (numbers in use above the limit, inherited ones, do not count).
inline bool LimitFreeDescriptorsTo(int free) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  // The count is taken again after each change because lowering the limit can drop open numbers
  // out of it. From limit 1024 with 1000 free, asking for 20 sets 44; if 22 are then free, the
  // next pass sets 42.
  for (int tries = 0; tries < 64; ++tries) {
    const int now = FreeDescriptors();
    if (now == free) return true;
    if (now < 0) return false;
    // Only the soft limit moves, so a caller that saved the old values can put them back. The
    // wanted count is added before the unsigned subtraction, and a wrap-around in between still
    // ends at the right sum.
    rl.rlim_cur = rl.rlim_cur + static_cast<rlim_t>(free) - static_cast<rlim_t>(now);
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
  }
  return false;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kv_browser_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id and test name would bring old settings
    // into this test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("KORVANE_CONFIG_DIR", dir_.c_str(), 1);
    ResetSettingsStore(dir_ / "settings");
    SetParamText("korvane");
    Launcher().base_dir = dir_.string();
    Launcher().user_dir.clear();
    Launcher().ping_count = 1;
    Launcher().socket_budget = 1000;
    Launcher().run_updater = false;
    // This and the directory step outlive a single test, so they are reset here to keep the order
    // of tests from mattering.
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
    // The hook holds a pointer to this fixture and must be gone before the fixture is destroyed.
    SetPromptHook(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::vector<std::string> prompts;
  int answer = kPromptNo;
};

}  // namespace kv::test

#include "browser/master_source.h"

namespace kv::test {

// Masters and directory lists held in vectors.
class ListMasters : public MasterSource {
 public:
  struct Entry {
    std::string host;
    int port;
    bool operator==(const Entry&) const = default;
  };
  void ResetMasters() override { cursor = -1; }
  bool NextMaster(std::string* host, int* port) override {
    // The cursor stays on the last master handed out. With two masters it goes from -1 to 0 to 1,
    // and the third call returns false and leaves it at 1.
    if (cursor + 1 >= static_cast<int>(masters.size())) return false;
    ++cursor;
    *host = masters[cursor].host;
    *port = masters[cursor].port;
    return true;
  }
  void AddLodestarServer(const std::string& host, int port) override { Add(lodestar, host, port); }
  void AddMaster(const std::string& host, int port) override { Add(masters, host, port); }
  static void Add(std::vector<Entry>& list, const std::string& host, int port) {
    for (const Entry& e : list)
      if (e.host == host && e.port == port) return;
    list.push_back({host, port});
  }
  std::vector<Entry> masters, lodestar;
  int cursor = -1;
};

}  // namespace kv::test
