// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/level_query.h"

#include <algorithm>

#include "core/goal_floor.h"
#include "engine/game.h"
#include "play/launchers.h"

namespace bc::play {

// Sorts a scene's behaviours by class into goal floors and launchers in one pass, then answers
// each later question by reading the live state behind the stored pointers. Without a scene the
// lists stay empty, so the yes-or-no questions give false and the ball count is 0.
LevelQuery::LevelQuery(Game& game) {
  if (!game.scene()) return;
  for (auto& o : game.scene()->objects())
    for (auto& b : o->behaviours()) {
      if (auto* g = dynamic_cast<core::GoalFloorBase*>(b.get())) {
        goals_.push_back(g);
        goalObjects_.push_back(o.get());
      }
      // launcherReady() dereferences the body without a check, so a launcher on an object without
      // one must stay out of the list.
      if (o->body && dynamic_cast<const Launcher*>(b.get()))
        launchers_.emplace_back(o.get(), b.get());
    }
}

bool LevelQuery::won() const {
  return std::any_of(goals_.begin(), goals_.end(), [](const core::GoalFloorBase* g) {
    return g->nextlevbut && g->nextlevbut->activeInHierarchy();
  });
}

bool LevelQuery::retryShown() const {
  return std::any_of(goals_.begin(), goals_.end(),
                     [](const core::GoalFloorBase* g) { return g->panelShown(); });
}

int LevelQuery::ballsOnGoal() const {
  int most = 0;
  for (auto* g : goals_) most = std::max(most, g->die);
  return most;
}

bool LevelQuery::launcherReady() const {
  return std::any_of(launchers_.begin(), launchers_.end(), [](const auto& l) {
    auto [o, b] = l;
    return o->body->isKinematic() && o->activeInHierarchy() && !b->removed() && b->enabled();
  });
}

}  // namespace bc::play
