// SPDX-License-Identifier: GPL-3.0-or-later
// What the solver and tests ask of a level in play (won? balls on the goal? a ball ready to
// shoot?), answered by the game's own classes instead of by class and field names.
// Contract: built after a scene load, valid until the next one; game thread only.
#pragma once

#include <utility>
#include <vector>

namespace bc {
class Behaviour;
class Game;
class Object;
}  // namespace bc

namespace bc::core {
class GoalFloorBase;
}

namespace bc::play {

class LevelQuery {
 public:
  explicit LevelQuery(Game& game);

  // A goal floor's win object (its next-level button) is on.
  bool won() const;
  // A goal floor's play-again panel (any of its panels) is on.
  bool retryShown() const;
  // The highest count of balls on any goal floor.
  int ballsOnGoal() const;
  // A ball can be shot now: its launcher is enabled, its object on and its body still waiting.
  bool launcherReady() const;
  // The objects carrying a goal floor, and the floors.
  const std::vector<Object*>& goalObjects() const { return goalObjects_; }
  const std::vector<core::GoalFloorBase*>& goals() const { return goals_; }

 private:
  std::vector<core::GoalFloorBase*> goals_;
  std::vector<Object*> goalObjects_;
  // The launchers on objects with a body, and their objects: behaviours are attached only when
  // a scene is built.
  std::vector<std::pair<Object*, const Behaviour*>> launchers_;
};

}  // namespace bc::play
