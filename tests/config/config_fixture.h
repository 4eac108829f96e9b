// A base directory with the two game directories, the search path over
// them and the key lists, for the configuration tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/launcher.h"
#include "base/param_text.h"
#include "config/key_lists.h"
#include "config/profile.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "platform/temp_dir.h"

namespace kv::test {

// Each line gives a slot, a key name, a display text and either "-" for the default colour or
// COLOR with three numbers. Slot numbers are used directly by the tests, so adding keys at the end
// is the change that disturbs least.
inline constexpr const char* kTestKeyList =
    "0 \"<UNKNOWN>\" \"<UNKNOWN>\" -\n"
    "1 \"TAB\" \"TAB\" -\n"
    "2 \"SPACE\" \"SPACE\" COLOR 10 20 30\n"
    "3 \"W\" \"W\" -\n"
    "4 \"S\" \"S\" -\n"
    "5 \"UPARROW\" \"UPARROW\" -\n"
    "6 \"MOUSE1\" \"MOUSE1\" -\n"
    "7 \"F1\" \"F1\" -\n"
    "8 \"X\" \"X\" -\n";
inline constexpr const char* kTestActions =
    "\"blank\" \"Movement\"\n\"+forward\" \"Forward\"\n\"+back\" \"Back\"\n\"+jump\" \"Jump\"\n\"+attack\" \"Fire\"\n";
// Two keys share "+forward" to fill both columns of a row, and "NOSUCH" is missing from the key
// list, so its pair must be skipped.
inline constexpr const char* kTestDefaults = "\"W\" \"+forward\"\n\"UPARROW\" \"+forward\"\n\"SPACE\" \"+jump\"\n"
                                             "\"NOSUCH\" \"+use\"\n\"MOUSE1\" \"+attack\"\n";

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetParamText("korvane -game opl");
    ShutdownSearchPath();
    Launcher().base_dir = dir.str();
    dir.Write("tessaly/gfx/shell/kb_keys.lst", kTestKeyList);
    dir.Write("tessaly/gfx/shell/kb_act.lst", kTestActions);
    dir.Write("tessaly/gfx/shell/kb_def.lst", kTestDefaults);
    std::filesystem::create_directories(dir.path() / "opl");
    AddGameDirectory(true, dir.str(), "tessaly");
    AddGameDirectory(false, dir.str(), "opl");
    // The hook answers OK at once and records the text. It captures this, so TearDown has to
    // remove it before the fixture is destroyed.
    SetPromptHook([this](int, const std::string& text) {
      prompts.push_back(text);
      return int(kPromptOk);
    });
  }
  // The profile and search path are global and would otherwise carry over into the next test.
  void TearDown() override {
    DestroyProfile();
    SetPromptHook(nullptr);
    ShutdownSearchPath();
  }
  std::string Config() const { return dir.Read("opl/config.cfg"); }

  TempDir dir;
  std::vector<std::string> prompts;
};

}  // namespace kv::test
