// What a player sees of the substitute engine: a full-screen picture that
// fills the screen, the console, and failures said on screen.
#include <SDL.h>

#include <cstring>

#include "engine/engine_internal.h"
#include "engine_fixture.h"

namespace kv {
namespace {

using EnginePicture = EngineFixture;

Uint32 PixelAt(SDL_Surface* s, int x, int y) {
  const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
  Uint32 v = 0;
  std::memcpy(&v, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
  return v;
}

TEST_F(EnginePicture, FrameFillsAWindowLargerThanTheMode) {
  // A full-screen display gives the closest size it has, which can be
  // larger than the mode's frame.
  Launcher().video.windowed = 0;
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  VideoDescription v;
  Services().CopyVideoDescription(&v);
  const int fw = int(v.word[kVidWidth].num), fh = int(v.word[kVidHeight].num);
  SDL_SetWindowFullscreen(EngineWindow(), 0);
  SDL_SetWindowSize(EngineWindow(), fw * 3 / 2, fh * 3 / 2);
  std::fill_n(WindowFrameBuffer(), size_t(fw) * size_t(fh), uint16_t(0xF800));  // red
  HostFlags().app_active = true;
  Services().PresentFrame();
  SDL_Surface* shown = SDL_GetWindowSurface(EngineWindow());
  ASSERT_NE(shown, nullptr);
  ASSERT_GT(shown->w, fw);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(PixelAt(shown, shown->w - 1, shown->h - 1), shown->format, &r, &g, &b);
  EXPECT_EQ(r, 255) << "frame " << fw << "x" << fh << " in a window of " << shown->w << "x" << shown->h;
  EXPECT_EQ(g, 0);
}

// The engine's own picture of a frame: how much of it is not the idle
// background, as a rough measure of what was drawn.
int DrawnPixels() {
  const uint16_t* fb = WindowFrameBuffer();
  VideoDescription v;
  Services().CopyVideoDescription(&v);
  const size_t n = size_t(v.word[kVidWidth].num) * size_t(v.word[kVidHeight].num);
  const uint16_t background = fb[n - 1];
  int count = 0;
  for (size_t i = 0; i < n; ++i) count += fb[i] != background;
  return count;
}

TEST_F(EnginePicture, ConsoleOpensWithTildeRunsTypedCommandsAndCloses) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  RunEngineFrame(0);
  const int idle = DrawnPixels();
  Engine().KeyEvent('`', 1);
  Engine().KeyEvent('`', 0);
  RunEngineFrame(0);
  const int console = DrawnPixels();
  EXPECT_GT(console, idle);
  // Typed keys make a command line: shift gives capitals and quotes.
  auto press = [](int key) {
    Engine().KeyEvent(key, 1);
    Engine().KeyEvent(key, 0);
  };
  auto shifted = [&](std::initializer_list<int> keys) {
    Engine().KeyEvent(134, 1);
    for (int k : keys) press(k);
    Engine().KeyEvent(134, 0);
  };
  for (int k : {'e', 'c', 'h', 'o', ' '}) press(k);
  shifted({'\'', 'h', 'i'});
  press('x');
  shifted({'\''});
  press(13);
  RunEngineFrame(0);
  EXPECT_NE(Log().find("]echo \"HIx\"\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("\nHIx\n"), std::string::npos) << Log();
  // Escape closes the console rather than leaving the game.
  Engine().KeyEvent(27, 1);
  Engine().KeyEvent(27, 0);
  EXPECT_EQ(RunEngineFrame(0), kStateFront);
  EXPECT_LT(DrawnPixels(), console);
}

TEST_F(EnginePicture, ConsoleSwitchOpensItAtStartAndHideconsoleClosesIt) {
  SetParamText("korvane -condebug -console");
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  RunEngineFrame(0);
  const int open = DrawnPixels();
  Send("hideconsole\n");
  RunEngineFrame(0);
  EXPECT_LT(DrawnPixels(), open);
}

TEST_F(EnginePicture, FailedConnectIsSaidOnTheScreen) {
  ASSERT_EQ(SelectEngine("sw.dll", 1), 0);
  RunEngineFrame(0);
  const int idle = DrawnPixels();
  Send("connect 300.0.0.1\n");
  RunEngineFrame(0);
  EXPECT_GT(DrawnPixels(), idle + 500);
}

}  // namespace
}  // namespace kv
