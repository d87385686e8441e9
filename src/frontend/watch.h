// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a recorded attempt or a level's shipped solution in the window. The recording plays in
// a game of its own, with a store of its own, so nothing of the player's game or progress moves
// while it plays; the window draws that game instead of the player's, with a bar of Pause, 2x and
// Exit under it. Game thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/game.h"
#include "engine/replay.h"
#include "engine/store.h"
#include "frontend/view.h"

struct ImFont;

namespace bc::frontend {

// The shipped solution of a level as a replay (the script's frames, then some for the balls to
// land), or none when the level has none.
std::optional<Replay> shippedSolution(const std::filesystem::path& assetsDir, int level);

class Watch {
 public:
  enum class Action { None, Pause, Speed, Again, Exit };

  // `like`: the player's game, whose classes, assets, scene table and advertising settings the
  // watched game takes. `solution`: the level's solution rather than the player's attempt.
  Watch(Game& like, Replay replay, bool solution);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  Game& game() { return *game_; }
  bool solution() const { return solution_; }
  bool paused() const { return paused_; }
  int speed() const { return speed_; }
  bool over() const { return player_.done(); }
  std::uint64_t played() const { return player_.played(); }
  std::uint64_t frames() const { return player_.replay().frames; }

  // Plays the frames that `realSeconds` of the window's time make at the chosen speed, as the
  // recording paced them; none while paused or once over.
  void advance(double realSeconds);
  void act(Action a);
  // Inside the interface's frame: the bar along the bottom of the view.
  Action drawBar(const PointerMap& map, ImFont* font);
  // In reference coordinates: where the bar takes taps.
  static UiRect barRect();

 private:
  void start();

  Replay replay_;
  bool solution_;
  MemoryStore store_;
  std::unique_ptr<Game> game_;
  Game* like_;
  ReplayPlayer player_;
  std::string error_;
  bool paused_ = false;
  int speed_ = 1;
  double owed_ = 0;  // recorded seconds due but not yet played
};

}  // namespace bc::frontend
