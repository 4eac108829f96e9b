/*
 * Builds pack archive images and gives every content test its own base directory. SetUp points the
 * launcher at that directory and records prompts instead of showing them; TearDown undoes the hook
 * and the search path, then deletes the files.
 */
#include "content_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "content/byte_order.h"
#include "content/file_system.h"
#include "content/messages.h"
#include "base/launcher.h"

namespace kv::test {

// Lays out a 12-byte header, the file bytes, then one 64-byte entry per file. One file "ok.txt"
// holding "fine" gets offset 12 and length 4, with the directory at 16.
std::string MakePack(const PackFiles& files) {
  std::string data(12, '\0');
  std::string dir;
  for (const auto& [name, bytes] : files) {
    char entry[64] = {};
    // Copies at most 56 characters, so a longer name is cut and has no closing zero.
    name.copy(entry, 56);
    WriteLE32(entry + 56, static_cast<uint32_t>(data.size()));
    WriteLE32(entry + 60, static_cast<uint32_t>(bytes.size()));
    dir.append(entry, 64);
    data += bytes;
  }
  std::memcpy(data.data(), "PACK", 4);
  WriteLE32(data.data() + 4, static_cast<uint32_t>(data.size()));
  WriteLE32(data.data() + 8, static_cast<uint32_t>(dir.size()));
  return data + dir;
}

void ContentTest::SetUp() {
  base_ = std::filesystem::temp_directory_path() /
          ("kv_content_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(base_);
  std::filesystem::create_directories(base_);
  ::setenv("KORVANE_CONFIG_DIR", base_.c_str(), 1);
  // The search path outlives a test, so folders left by an earlier one are dropped first.
  ShutdownSearchPath();
  Launcher().base_dir = base_.string();
  Launcher().game_dir = kBaseGameDir;
  SetPromptHook([this](int, const std::string& text) {
    prompts_.push_back(text);
    return static_cast<int>(kPromptOk);
  });
}

void ContentTest::TearDown() {
  // The hook captures this fixture and must not outlive it.
  SetPromptHook(nullptr);
  ShutdownSearchPath();
  std::filesystem::remove_all(base_);
}

void ContentTest::Put(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = base_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace kv::test
