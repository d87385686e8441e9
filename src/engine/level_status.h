// SPDX-License-Identifier: GPL-3.0-or-later
// How a level stands, asked of the game's own classes instead of by class or field names: every
// goal-floor family implements GoalFloor and every launcher BallLauncher, whatever its level data
// calls the win object or the panels. The window's banner and HUD, `difficulty`, the solver and the
// safety net all read a level through LevelStatus.
//
// Contract: a LevelStatus is built after a scene load and is valid until the next one; game thread
// only. It only reads, except missCheck, which runs a floor's own play-again check.
#pragma once

#include <vector>

#include "engine/level_roles.h"

namespace bc {

class Behaviour;
class Game;
class Scene;

class LevelStatus {
 public:
  struct Goal {
    Object* object;
    Behaviour* behaviour;
    GoalFloor* floor;
  };

  explicit LevelStatus(const Scene& scene);
  explicit LevelStatus(Game& game);

  bool hasGoal() const { return !goals_.empty(); }
  // A goal floor's win button is on.
  bool won() const;
  // A play-again panel of a goal floor is on.
  bool playAgainShown() const;
  // The object is a goal floor's play-again panel or lies under one.
  bool inPlayAgainPanel(const Object& o) const;
  // The floor's count nearest its win, never above what it needs, and that need; 0 of 0 without
  // a goal floor.
  int ballsCounted() const;
  int ballsNeeded() const;
  // The highest count of any goal floor, as the floors keep it.
  int highestCount() const;
  // The balls not shot yet.
  int ballsLeft() const;
  // A ball can be shot now.
  bool launcherReady() const;
  // The win button of the first goal floor that has one.
  Object* winButton() const;

  const std::vector<Goal>& goals() const { return goals_; }

 private:
  std::vector<Goal> goals_;
  std::vector<const BallLauncher*> launchers_;
  std::vector<const Object*> panels_;
};

}  // namespace bc
