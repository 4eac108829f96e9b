/*
 * Prepares player data for display: one function formats a play time, the other sorts the players,
 * ranks them and cuts the list to the rows the board can show.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine_core.h"

namespace kv::eng {

// 125 gives "2:05" and 3725 gives "1:02:05"; negative times count as 0.
std::string PlayTime(int seconds) {
  seconds = std::max(seconds, 0);
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

// Sorts indices rather than players, because `own` is a position in the caller's list and must
// still be recognised after sorting. An `own` of -1 marks no row.
Scoreboard BuildScoreboard(const std::vector<ReplyPlayer>& players, int own) {
  std::vector<size_t> order(players.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const ReplyPlayer &pa = players[a], &pb = players[b];
    if (pa.frags != pb.frags) return pa.frags > pb.frags;
    if (pa.seconds != pb.seconds) return pa.seconds > pb.seconds;
    return pa.name < pb.name;
  });
  std::vector<ScoreRow> all;
  all.reserve(players.size());
  for (size_t i : order) {
    ScoreRow r;
    r.name = players[i].name;
    r.frags = players[i].frags;
    r.seconds = int(std::min(std::max(double(players[i].seconds), 0.0), 1e7));
    r.own = int(i) == own;
    all.push_back(std::move(r));
  }
  // Ranks are set before the cut, so a row moved later keeps its true place. Tied players still
  // get different ranks.
  for (size_t i = 0; i < all.size(); ++i) all[i].rank = int(i) + 1;
  Scoreboard board;
  const size_t shown = std::min(all.size(), Scoreboard::kScoreRows);
  board.rows.assign(all.begin(), all.begin() + long(shown));
  if (shown < all.size()) {
    board.more = all.size() - shown;
    auto mine = std::find_if(all.begin() + long(shown), all.end(), [](const ScoreRow& r) { return r.own; });
    // The player's own row replaces the last one shown when it falls below the cut; `more` stays
    // the same, since one row goes out for the one that comes in.
    if (mine != all.end()) board.rows.back() = *mine;
  }
  return board;
}

}  // namespace kv::eng
