// Included by every test program that opens dialogs: the video subsystem is
// brought up once by the first dialog and goes down with the test program,
// so that its allocations are returned before the leak check runs.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window.h"

namespace kv::test {

class VideoEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    MainWindow().Destroy();
    SDL_Quit();
  }
};

inline ::testing::Environment* const g_video_environment =
    ::testing::AddGlobalTestEnvironment(new VideoEnvironment);

}  // namespace kv::test
