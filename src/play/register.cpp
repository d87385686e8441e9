#include "engine/registry.h"
#include "play/chain.h"
#include "play/goal_floors.h"
#include "play/launchers.h"

namespace bc::play {
void registerPlay(Registry& registry) {
  for (auto add : {registerLaunchers, registerGoalFloors, registerChainActivators}) add(registry);
}
}  // namespace bc::play
