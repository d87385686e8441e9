#include "play/level_query.h"

#include <algorithm>

#include "core/goal_floor.h"
#include "engine/game.h"
#include "play/launchers.h"

namespace bc::play {

LevelQuery::LevelQuery(Game& game) : game_(&game) {
  if (!game.scene()) return;
  for (auto& o : game.scene()->objects())
    for (auto& b : o->behaviours())
      if (auto* g = dynamic_cast<core::GoalFloorBase*>(b.get())) {
        goals_.push_back(g);
        goalObjects_.push_back(o.get());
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
  for (auto& o : game_->scene()->objects()) {
    if (!o->body || !o->body->isKinematic() || !o->activeInHierarchy()) continue;
    for (auto& b : o->behaviours())
      if (!b->removed() && b->enabled() && dynamic_cast<const Launcher*>(b.get())) return true;
  }
  return false;
}

}  // namespace bc::play
