// SPDX-License-Identifier: GPL-3.0-or-later
// The window's rules over the game's scenes, apart from its input: what the platform adds to play
// and never lets change what a behaviour does.
//  - each level scene (build index 1..63) that loads is stored under "tut", so the menu's Resume
//    goes back to the last level played;
//  - the level's texts as the level data gives them are shown translated, until a behaviour
//    writes one;
//  - the balls still to shoot, the shots taken, the win banner and the ticks on completed levels
//    are read for the interface;
//  - the menu's Resume is shown locked while there is no level to resume (the scene's own button
//    is left as it is, so the game's trace does not change);
//  - a reset of progress leaves what a fresh install has.
// Contract: game thread only; what it hands out is valid until the next note().
#pragma once

#include <unordered_set>

#include "frontend/status.h"
#include "frontend/ui.h"

namespace bc {
class Game;
class Object;
}  // namespace bc

namespace bc::frontend {

// Level scenes, whose build index the window stores under "tut" when one loads, so the menu's
// Resume goes back to the last level played. No behaviour writes that key.
constexpr int kFirstLevel = 1, kLastLevel = 63;
constexpr const char* kResumeKey = "tut";
constexpr const char* kReachedKey = "gelinenLevel";

class PlatformRules {
 public:
  // After every frame and scene load. What became of the scene since the last note.
  struct Noted {
    bool changed = false;   // another scene index
    bool reloaded = false;  // a load, the same index again included (a restart)
  };
  Noted note(Game& game);

  const LevelStatus& level() const { return level_; }
  int shotsTaken() const { return shots_; }
  const std::unordered_set<const Object*>& completed() const { return completed_; }
  const std::unordered_set<const Object*>& locked() const { return locked_; }
  const SceneTexts& labelTexts() const { return labelTexts_; }
  const SceneTexts& buttonTexts() const { return buttonTexts_; }

  // As on a fresh install: only the first level open, nothing to resume.
  static void resetProgress(Game& game);

 private:
  int lastScene_ = -1;
  std::uint64_t lastLoad_ = 0;
  LevelStatus level_;
  int shots_ = 0, launchersSeen_ = 0;
  std::unordered_set<const Object*> completed_;
  SceneTexts labelTexts_, buttonTexts_;  // of this scene load, from the level data
  std::unordered_set<const Object*> locked_;
};

}  // namespace bc::frontend
