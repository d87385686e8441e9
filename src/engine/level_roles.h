// SPDX-License-Identifier: GPL-3.0-or-later
// The roles a level's classes play for LevelStatus (level_status.h) and the window: a goal floor,
// a ball launcher and a chain board. Apart from LevelStatus so that the registry can tell them
// apart without the game.
#pragma once

#include <array>

#include "engine/math.h"

namespace bc {

class Object;

class GoalFloor {
 public:
  // The play-again panels a floor may show: at most an offer and a final one.
  using Panels = std::array<Object*, 2>;

  virtual ~GoalFloor() = default;
  // The floor's own count (`die`) and the count that wins.
  virtual int ballsCounted() const = 0;
  virtual int ballsNeeded() const = 0;
  // The object the win switches on (the next-level button), or null when unset.
  virtual Object* winButton() const = 0;
  // Its play-again panels, unset ones null.
  virtual Panels playAgainPanels() const = 0;
  // The level stands still with nothing left to shoot: the floor's own play-again check, as its
  // timer would run it after a miss.
  virtual void missCheck() = 0;
};

class BallLauncher {
 public:
  virtual ~BallLauncher() = default;
  // The ball has not been shot yet, waiting or switched off until a board calls it. An extra
  // ball that only an advert brings counts once it is on.
  virtual bool ballLeft() const = 0;
  // The ball can be shot now: the launcher enabled, its object on and its body still waiting.
  virtual bool readyToShoot() const = 0;
  // Where the ball is and the velocity a shot now would give it; false when none would.
  virtual bool launchNow(Vec3&, Vec3&) const { return false; }
};

// A board that calls the next ball when one lands on it. Read by the window only, to light it up.
class ChainBoard {
 public:
  virtual ~ChainBoard() = default;
  // How many times the board has dipped since the scene loaded.
  virtual int dips() const = 0;
};

}  // namespace bc
