// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/level_status.h"

#include <algorithm>

#include "engine/behaviour.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace bc {

// Collects a scene's goal floors, play-again panels and ball launchers once, then answers every
// query by asking them for their present state. It keeps plain pointers, so the scene's objects
// must outlive it, and behaviours added later are not seen. The count and the target come from the
// same floor, the one nearest its win.
LevelStatus::LevelStatus(const Scene& scene) {
  for (auto& o : scene.objects())
    for (auto& b : o->behaviours()) {
      if (auto* g = dynamic_cast<GoalFloor*>(b.get())) {
        goals_.push_back({o.get(), b.get(), g});
        for (Object* p : g->playAgainPanels())
          if (p) panels_.push_back(p);
      }
      // Not an else: one behaviour may play both roles.
      if (auto* l = dynamic_cast<const BallLauncher*>(b.get())) launchers_.push_back(l);
    }
}

LevelStatus::LevelStatus(Game& game) {
  // Without a scene the lists stay empty, and the queries answer false, 0 or null.
  if (game.scene()) *this = LevelStatus(*game.scene());
}

bool LevelStatus::won() const {
  return std::any_of(goals_.begin(), goals_.end(), [](const Goal& g) {
    Object* button = g.floor->winButton();
    return button && button->activeInHierarchy();
  });
}

bool LevelStatus::playAgainShown() const {
  return std::any_of(panels_.begin(), panels_.end(),
                     [](const Object* p) { return p->activeInHierarchy(); });
}

bool LevelStatus::inPlayAgainPanel(const Object& o) const {
  // The climb starts at the object itself, so a panel counts as inside itself.
  for (const Object* at = &o; at; at = at->parent())
    if (std::find(panels_.begin(), panels_.end(), at) != panels_.end()) return true;
  return false;
}

namespace {

// The floor whose count is nearest its win; counts past the win (floors that count every
// bounce) are taken as the win.
const LevelStatus::Goal* nearest(const std::vector<LevelStatus::Goal>& goals) {
  const LevelStatus::Goal* best = nullptr;
  int bestLeft = 0;
  for (auto& g : goals) {
    // A floor at 7 of 5 has 0 left, not -2, so overshooting does not make it rank ahead of one
    // that has just won.
    int left = std::max(0, g.floor->ballsNeeded() - g.floor->ballsCounted());
    // Strictly less, so on a tie the earlier floor in the scene is kept.
    if (!best || left < bestLeft) best = &g, bestLeft = left;
  }
  return best;
}

}  // namespace

int LevelStatus::ballsCounted() const {
  const Goal* g = nearest(goals_);
  // Capped at the target, so 7 of 5 is given as 5.
  return g ? std::clamp(g->floor->ballsCounted(), 0, g->floor->ballsNeeded()) : 0;
}

int LevelStatus::ballsNeeded() const {
  const Goal* g = nearest(goals_);
  return g ? g->floor->ballsNeeded() : 0;
}

int LevelStatus::highestCount() const {
  int most = 0;
  // Taken over all floors and not capped at the target, unlike ballsCounted.
  for (auto& g : goals_) most = std::max(most, g.floor->ballsCounted());
  return most;
}

int LevelStatus::ballsLeft() const {
  return int(std::count_if(launchers_.begin(), launchers_.end(),
                           [](const BallLauncher* l) { return l->ballLeft(); }));
}

bool LevelStatus::launcherReady() const {
  return std::any_of(launchers_.begin(), launchers_.end(),
                     [](const BallLauncher* l) { return l->readyToShoot(); });
}

Object* LevelStatus::winButton() const {
  // The first button set is returned whether or not it is switched on yet; won() is what looks at
  // that.
  for (auto& g : goals_)
    if (Object* b = g.floor->winButton()) return b;
  return nullptr;
}

}  // namespace bc
