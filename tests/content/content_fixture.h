// A throw-away base directory for content tests, with helpers to lay out
// game directories, loose files and pack archives.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

using PackFiles = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// A well-formed pack archive image holding `files`.
std::string MakePack(const PackFiles& files);

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes `bytes` to base/rel, creating folders.
  void Put(const std::string& rel, const std::string& bytes);
  std::string Base() const { return base_.string(); }

  std::filesystem::path base_;
  std::vector<std::string> prompts_;
};

}  // namespace kv::test
