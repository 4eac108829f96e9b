#include <gtest/gtest.h>

#include <cstdlib>

namespace kv {
namespace {

// CTest runs every test with SDL's offscreen video and dummy sound drivers,
// so no test opens a real window or sound device.
TEST(TestEnvironment, CtestGivesEveryTestBothSdlDrivers) {
  const char* video = std::getenv("SDL_VIDEODRIVER");
  if (!video) GTEST_SKIP() << "not started by CTest";
  EXPECT_STREQ(video, "offscreen");
  const char* audio = std::getenv("SDL_AUDIODRIVER");
  ASSERT_NE(audio, nullptr);
  EXPECT_STREQ(audio, "dummy");
}

}  // namespace
}  // namespace kv
