// What every substitute engine shares: the console, the client and the
// interface table entries. A module adds its renderer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "client.h"
#include "console.h"
#include "engine/engine_api.h"

struct SDL_Window;

namespace kv::eng {

// The scoreboard over the game while +showscores is held: the players,
// best first, at most kScoreRows of them.
struct ScoreRow {
  int rank = 0;
  std::string name;  // cleaned outside text; drawn cut to its column
  int frags = 0;
  int seconds = 0;
  bool own = false;
};
struct Scoreboard {
  static constexpr size_t kScoreRows = 16;
  std::string heading;
  std::vector<ScoreRow> rows;
  size_t more = 0;   // players not drawn
  std::string note;  // instead of or under the rows: no list (yet)
};

// What a frame shows.
struct Screen {
  enum Kind { kIdle, kLoading, kGame } kind = kIdle;
  std::string title;
  std::string lines[3];
  bool scores = false;
  Scoreboard board;
  // Idle: why the last connection or map failed.
  std::string notice;
  // The console over the picture: its last lines (oldest first) and the
  // command line being typed.
  bool console = false;
  std::vector<std::string> console_lines;
  std::string input;
  uint32_t frame = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual const char* name() const = 0;
  // The test module refuses to start.
  virtual bool AllowInitialise() const { return true; }
  virtual void Draw(const Screen& screen, EngineServices* services) = 0;
  virtual int HardwareInit(SDL_Window*, intptr_t*, intptr_t*) { return 0; }
  virtual void HardwareShutdown() {}
  virtual void HardwarePresent() {}
};

// The board for `players` (the server's order) with row `own` the
// player's: sorted by frags, then time on, then name; when the player is
// below the rows drawn, their row takes the last place.
Scoreboard BuildScoreboard(const std::vector<ReplyPlayer>& players, int own);
// "m:ss", or "h:mm:ss" from an hour.
std::string PlayTime(int seconds);

// Each module defines this.
Renderer* CreateRenderer();

// Fills every entry the launcher calls.
void FillInterface(EngineInterface* table);

}  // namespace kv::eng
