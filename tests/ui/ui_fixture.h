// Shared set-up for the control kit and dialog tests: a temporary base
// directory with its search path, captured prompts, no transitions, and
// helpers that drive dialogs with synthetic input.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/dialog.h"

namespace kv::test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file under the base directory.
  void Put(const std::string& rel, const std::string& bytes);
  // Loads the text table from strings written with Put.
  void UseTexts(const std::string& table);
  // Writes "gfx/shell/<name>.bmp" of one colour.
  void PutSkin(const std::string& name, int width, int height, Color color);

  std::filesystem::path base_;
  std::vector<std::string> prompts_;
  int prompt_answer_ = 1;
};

// A 24-bit bottom-up BMP file of one colour.
std::string SolidBmp(int width, int height, Color color);

void PostKey(int key, int mods = 0);
void PostText(const std::string& text);
// Press and release over the centre of a control of dialog d.
void PostClick(const CDialog& d, const Control& c);
// Runs `driver` on every dialog right after it opens.
void OnOpen(std::function<void(CDialog&)> driver);

}  // namespace kv::test
