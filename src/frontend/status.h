// SPDX-License-Identifier: GPL-3.0-or-later
// What the window reads from a scene to tell the player how play stands: the balls of a level
// still to shoot, whether it is won (its next-level button shows), its title, and which menu
// buttons open levels already completed. Read only; nothing here changes the scene.
// The names read are the level data's: the launchers "topkodu" and "sontop", the goal floors'
// field "nextlevbut", the level select "levelyonetimi" with its "buttonlarım", the label "title".
#pragma once

#include <string>
#include <unordered_set>

namespace bc {
class Scene;
class Object;
}  // namespace bc

namespace bc::frontend {

struct LevelStatus {
  int launchers = 0;  // balls of the level not yet shot (waiting or switched off)
  bool won = false;   // a goal floor's next-level button is on
  std::string title;
};

LevelStatus readLevel(const Scene& scene);

// The level buttons of the scene's level select whose level is completed: level k is, once the
// record `reached` (the highest level opened) is above k.
std::unordered_set<const Object*> completedLevelButtons(const Scene& scene, int reached);

}  // namespace bc::frontend
