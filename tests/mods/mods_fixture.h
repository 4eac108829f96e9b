// A throw-away launcher folder for the custom games tests: the base game and
// the edition with their descriptions, the real text table, the registry
// read from it, and every prompt the player would see collected.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/launcher.h"
#include "base/param_text.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "content/text_table.h"
#include "mods/mod_registry.h"
#include "platform/temp_dir.h"

namespace kv::test {

class ModsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("tessaly/liblist.gam", "game \"Korvane\"\ngamedll \"dlls/mp.so\"\n");
    Put("opl/liblist.gam", "game \"Outpost Legion\"\ngamedir \"opl\"\ngamedll \"dlls/mp.so\"\nversion 1\n");
    std::ifstream texts(KV_SOURCE_DIR "/data/game/tessaly/gfx/shell/strings.lst", std::ios::binary);
    std::stringstream ss;
    ss << texts.rdbuf();
    Put("tessaly/gfx/shell/strings.lst", ss.str());
    ShutdownSearchPath();
    Launcher() = LauncherValues{};
    Launcher().base_dir = Base();
    SetParamText("korvane -game opl");
    InitSearchPath();
    LoadTextTable();
    LoadModRegistry(Base());
    ModActivationHooks hooks;
    hooks.reset_search_path = [](const ModRecord*) {};
    SetModActivationHooks(hooks);
    SetPromptHook([this](int, const std::string& text) {
      prompts.push_back(text);
      return kPromptOk;
    });
  }
  void TearDown() override {
    SetPromptHook(nullptr);
    SetModActivationHooks({});
    FreeModRegistry();
    FreeTextTables();
    ShutdownSearchPath();
    SetParamText({});
  }
  std::string Base() const { return dir.str(); }
  void Put(const std::string& rel, const std::string& bytes) { dir.Write(rel, bytes); }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(dir.path() / rel); }
  // Names in the launcher folder other than the two games and the config.
  std::vector<std::string> Extras() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      std::string n = e.path().filename().string();
      if (n != "tessaly" && n != "opl" && n != "config") out.push_back(n);
    }
    return out;
  }

  TempDir dir;
  std::vector<std::string> prompts;
};

}  // namespace kv::test
