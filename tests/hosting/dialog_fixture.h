// Set-up for the hosting dialogs' tests: a temporary base directory with
// its search path and text table, captured prompts, no transitions, and
// synthetic input sent straight to a dialog.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace kv::test {

class HostingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file under the base directory.
  void Put(const std::string& rel, const std::string& bytes);
  std::string Read(const std::string& rel) const;
  bool Exists(const std::string& rel) const { return std::filesystem::exists(base_ / rel); }
  // What was said to the player, apart from the skin pictures these tests
  // leave out.
  std::vector<std::string> Messages() const;

  std::filesystem::path base_;
  std::vector<std::string> prompts_;
};

// A press and release over the centre of a control, dispatched at once.
void Click(CDialog& d, const Control& c);
// Typed text for the focused control.
void Type(CDialog& d, const std::string& text);
// Runs `driver` on the first dialog of type T that opens.
template <class T>
void OnOpenOf(std::function<void(T&)> driver) {
  CDialog::SetOpenObserver([driver](CDialog& d) {
    if (auto* t = dynamic_cast<T*>(&d)) driver(*t);
  });
}

}  // namespace kv::test
