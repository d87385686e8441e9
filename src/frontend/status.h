// SPDX-License-Identifier: GPL-3.0-or-later
// What the window reads from a scene to tell the player how play stands: the balls of a level
// still to shoot, whether it is won (a goal floor's win button shows), how many balls made it,
// whether a play-again panel is up, its title, and which menu buttons open levels already
// completed. Read only; nothing here changes the scene. The level's state comes from the goal
// floors and launchers themselves (LevelStatus); the names read are the level data's: the level
// select "levelyonetimi" with its "buttonlarım", the label "title".
#pragma once

#include <string>
#include <unordered_set>

namespace bc {
class Scene;
class Object;
}  // namespace bc

namespace bc::frontend {

struct LevelStatus {
  int launchers = 0;            // balls of the level not yet shot (waiting or switched off)
  bool won = false;             // a goal floor's win button is on
  bool playAgain = false;       // a goal floor's play-again panel is on (and the level not won)
  int counted = 0, needed = 0;  // balls the goal floor counted, of those it needs
  // The play-again panels' objects and all under them, hidden while the level is won.
  std::unordered_set<const Object*> panelObjects;
  std::string title;
};

LevelStatus readLevel(const Scene& scene);

// The line a play-again panel adds: "5 of 7 balls made it".
std::string madeItText(int counted, int needed);

// The level buttons of the scene's level select whose level is completed: level k is, once the
// record `reached` (the highest level opened) is above k.
std::unordered_set<const Object*> completedLevelButtons(const Scene& scene, int reached);

}  // namespace bc::frontend
